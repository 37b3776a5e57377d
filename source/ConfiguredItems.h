#pragma once

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// One row of TB_URL as the configuration window shows it.
struct ConfiguredItem
{
    qint64 uniqid = 0;
    bool checked = false;
    QString numIid;
    QString title;
    QString detailUrl;
    QString approveStatus;
    QString nick;
    QString outerId;
    QString outerId2;

    // The code shown in the first column: empty for the empty-code marker, otherwise the
    // trimmed override when set, else the trimmed downloaded code.
    QString mainCode() const;
};

struct ItemGroup
{
    qint64 uniqid = 0;
    QString name; // trimmed, as listed
};

// The configured items and groups of one side (0 source shop, 1 own shop). Every value is a
// bound parameter. Commands return false on a database error; lastError() then has the text.
class ConfiguredItems final
{
public:
    // The override that means "this item has no merchant code".
    static QString emptyCodeMarker() { return QStringLiteral("null"); }
    // "QN" and the row key with leading zeros to 10 digits.
    static QString generatedCode(qint64 uniqid);
    // Parameter code under which the side's ticked group names are kept.
    static int groupSelectionCode(int side) { return side == 0 ? 4 : 5; }

    struct Filter
    {
        QStringList groupNames; // ticked groups; empty = every group of the side
        QString keyword;        // a LIKE pattern fragment: the user's % and _ stay wildcards
        bool otherSideLacks = false;
    };

    ConfiguredItems(QSqlDatabase db, int side);

    int side() const { return m_side; }
    QString lastError() const { return m_lastError; }

    // Listing, ordered by the downloaded merchant code.
    QList<ConfiguredItem> load(const Filter &filter) const;
    // Number of configured items of the side.
    int total() const;

    // Check marks of listed rows, written in one transaction.
    bool saveChecks(const QList<QPair<qint64, bool>> &marks);
    bool remove(const QList<qint64> &ids);
    bool clearCodes(const QList<qint64> &ids);
    bool setEmptyCodeMarker(const QList<qint64> &ids);
    bool generateCodes(const QList<qint64> &ids);
    // Writes each item's code override, in one transaction.
    bool setOverrides(const QList<QPair<qint64, QString>> &codes);
    // For each (id, title): the trimmed override of the first source item bearing exactly that
    // title (empty when none) becomes the item's override.
    bool copyCodesFromSourceTitles(const QList<QPair<qint64, QString>> &titles);
    bool moveToGroup(const QList<qint64> &ids, qint64 groupId);

    enum class CustomCodeResult { Saved, Empty, AlreadyUsed, Failed };
    // Trims the code; refuses an empty one and one that another item of the side already has
    // as its override. Sets both codes of the item.
    CustomCodeResult setCustomCode(qint64 id, const QString &code, QString *trimmedCode);

    // Groups of the side, in table order.
    QList<ItemGroup> groups() const;
    // Exact, untrimmed name comparison within the side.
    bool groupExists(const QString &name) const;
    bool addGroup(const QString &name);
    bool renameGroup(const QString &oldName, const QString &newName);
    // Deletes the items of the named groups of the side, then the groups.
    bool deleteGroups(const QStringList &names);

    // The ticked group names kept in the parameter store.
    QStringList groupSelection() const;
    bool setGroupSelection(const QStringList &names);

private:
    bool runForEach(const QString &sql, const QList<qint64> &ids);
    bool begin();
    bool finish(bool ok);
    QList<qint64> groupIds(const QStringList &names) const;

    QSqlDatabase m_db;
    int m_side;
    mutable QString m_lastError;
};
