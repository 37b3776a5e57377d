#pragma once

#include <functional>
#include <optional>

#include <QSqlDatabase>
#include <QStringList>

class AppConfig;

// The list of item page addresses a user pastes (one per line, optionally followed by ","
// and a title), its auto-correction, its validation and its adding as configured items.
//
// An address is taken when it starts with one of the accepted item page prefixes (letter
// case ignored) and carries exactly one query parameter named `id` whose value is 1 to 20
// decimal digits, not all zeros. The item ID is that value without its leading zeros. An
// address with two `id` parameters (`item.htm?id=1&id=2`) is refused: which item was meant
// cannot be told.
class ItemUrlList final
{
public:
    struct Line
    {
        QString numIid;
        QString url;
        QString title;
    };

    // The host's scheme + "://" + host + "/item.htm?id=" for ordinary and mall item pages;
    // these two are named in the warnings. `alsoAccepted` are further prefixes taken the same
    // way. A prefix is accepted with either scheme; "http://" is kept only on this machine.
    ItemUrlList(QString itemPrefix, QString mallItemPrefix, QStringList alsoAccepted = {});
    // The hosts of the settings; when this run points them elsewhere (the sandbox), the
    // marketplace's own item pages of the settings file are accepted as well.
    static ItemUrlList fromConfig(const AppConfig &config);

    QString itemPrefix() const { return m_itemPrefix; }
    QString mallItemPrefix() const { return m_mallPrefix; }

    // Reduces an item address to base + "?id=" + ID (a title after "," stays) and turns an
    // "http://" not on this machine into "https://". Lines it cannot read are returned
    // unchanged.
    static QString autoCorrect(const QString &line);

    // The item ID of an address: its one `id` parameter, see above; nothing when it has none.
    static std::optional<QString> itemIdOf(const QString &address);

    // The warning for an empty list; and for invalid lines (empty when every line is valid).
    QString emptyListWarning() const;
    QString invalidLinesWarning(const QStringList &lines) const;

    // The item of a valid line; nothing for an empty or invalid one.
    std::optional<Line> parse(const QString &line) const;

    // Adds the lines as configured items of `side` in group `groupId`, skipping IDs the side
    // already holds, in one transaction. `progress(i, count)` is called before each line.
    // Returns the number of items added, or -1 on a database error (nothing is added then).
    int add(QSqlDatabase db, int side, qint64 groupId, const QStringList &lines,
            const std::function<void(int, int)> &progress = {}, QString *error = nullptr) const;

private:
    bool hasAcceptedPrefix(const QString &address) const;

    QString m_itemPrefix;
    QString m_mallPrefix;
    QStringList m_accepted;
};
