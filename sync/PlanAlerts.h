#pragma once

#include "sync/AlertSender.h"
#include "sync/SyncPlan.h"

#include <QHash>
#include <QSqlDatabase>

// The alerts of a sync plan: what happened in a cycle is gathered as it happens and sent when
// the cycle ends, one message per kind of event and account, through the sender. The plan's
// host (the window or the command line) tells it what it sees; nothing here waits.
class PlanAlerts final
{
public:
    PlanAlerts(QSqlDatabase db, AlertSender &sender);

    // Before the source download: the supplier's quantities of the last download, to find the
    // items that sell out in this one.
    void noteSourceBefore();
    // The source download completed: items with stock before and none now.
    void noteSourceAfter(const QString &account);
    // The marketplace refused the account's session key.
    void noteSessionRefused(const QString &account);
    // The account has no session key kept to write with.
    void noteNoSessionKey(const QString &account);
    // Writes whose outcome no read could settle (the upload's count).
    void noteUnknownWrites(const QString &account, int count);
    // Lines of the account's upload left unsent for a reason of their own.
    void noteLinesNotSent(const QString &account, int count);
    // The marketplace banned the account's calls until `until`, longer than a run waits.
    void noteLimited(const QString &account, const QDateTime &until);
    // An account the plan was to write to no longer exists.
    void noteMissingAccount(const QString &account);
    // Any other event, with its text; `first` puts it before the kind's other texts.
    void note(AlertKind kind, const QString &account, const QString &text, bool first = false);

    // The cycle's held and failed steps join what was noted; then everything is sent.
    void cycleEnded(const SyncPlanCycle &cycle, const QString &account);

    // The text of each kind for the first few titles of sold-out items.
    static constexpr int kTitlesNamed = 3;

private:
    struct Key
    {
        AlertKind kind;
        QString account;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, int(key.kind), key.account);
        }
    };

    QSqlDatabase m_db;
    AlertSender &m_sender;
    QHash<QString, int> m_stockBefore; // item ID -> total quantity of the last download
    QList<Key> m_order;
    QHash<Key, QStringList> m_texts;
};
