#pragma once

#include "api/ApiMethod.h"
#include "api/PipelineKind.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cmath>
#include <optional>

class ProgressState;

enum class JobOutcome {
    Completed, // every unit done and the end step run
    Cancelled, // Cancel pressed; the reply on its way when it was pressed was still written
    Failed,    // a failure message was shown
};

// One API job as the pipeline engine runs it: a queue of work units (item batches, list
// pages, comparison rows), the request for a unit and what a good reply writes. The engine
// does the rest: pacing, sending, error replies, retries, cancel and progress.
//
// A unit is whatever value identifies it to the job (a batch text, a row key). The engine
// remembers the unit a request was sent for and hands that same value back with its reply,
// whatever the queue holds by then.
// The account a job writes for and the session its requests carry, handed to the job as values
// where they are not the engine's own session's (a sync plan goes from account to account).
struct JobCredentials
{
    QString account;
    QString sessionKey; // empty: the requests go without one
    QString towerSuffix;
};

class PipelineJob
{
public:
    virtual ~PipelineJob() = default;

    void useCredentials(JobCredentials credentials) { m_credentials = std::move(credentials); }
    const std::optional<JobCredentials> &credentials() const { return m_credentials; }

    virtual PipelineKind kind() const = 0;

    // Called once, when the panels are free: build the queue and do the job's start work.
    // Return false not to run; the job tells the user why (an empty queue, say).
    virtual bool prepare() { return true; }

    // Units not yet finished, the one in flight included.
    virtual qsizetype unitsLeft() const = 0;
    // The unit to send next. It stays first until its reply is written, so a retry resends it.
    virtual QVariant firstUnit() const = 0;
    virtual ApiCall callFor(const QVariant &unit) const = 0;

    // A write that adds to what the shop holds (an incremental quantity) adds twice when it is
    // executed twice. Such a unit goes out on a connection of its own that Qt never resends
    // on, and after a transport failure the engine sends checkCallFor() before sending it
    // again: when tookEffect() reads from the check's good reply that the failed write was
    // executed, the unit is written as done (writeReply gets the check's reply text);
    // otherwise the write is sent again.
    virtual bool isRepeatUnsafe(const QVariant &unit) const
    {
        Q_UNUSED(unit);
        return false;
    }
    virtual ApiCall checkCallFor(const QVariant &unit) const { return callFor(unit); }
    virtual bool tookEffect(const QVariant &unit, const QString &checkReplyText) const
    {
        Q_UNUSED(unit);
        Q_UNUSED(checkReplyText);
        return false;
    }
    // The job ends (cancelled or failed) before such a unit was read back: whether the shop
    // took the write is unknown, and the job says so for the unit.
    virtual void unitLeftUnresolved(const QVariant &unit) { Q_UNUSED(unit); }

    // A good reply for `unit`: write its rows. Processing errors go to the debug log; the
    // job goes on.
    virtual void writeReply(const QVariant &unit, const QString &replyText) = 0;
    // True when the reply just written made the job refuse to go on (it has told the user
    // why): the job ends as failed, without the engine's failure message.
    virtual bool refusesToGoOn() const { return false; }
    // Take `unit` out of the queue; called after writeReply.
    virtual void removeUnit(const QVariant &unit) = 0;
    // An error reply for `unit` that the job can do without: it has put other units in its
    // place (a batch write split into single writes, say) and returns true; the engine then
    // goes on with firstUnit() as after a good reply, without counting a retry or noting a
    // refusal. Not asked for the read-back of a write that failed in transit.
    virtual bool replacedRefusedUnit(const QVariant &unit, const QString &replyText)
    {
        Q_UNUSED(unit);
        Q_UNUSED(replyText);
        return false;
    }
    // An error reply for `unit` arrived (whatever follows: a retry, a skip or the end).
    virtual void noteRefused(const QVariant &unit, const QString &errorText)
    {
        Q_UNUSED(unit);
        Q_UNUSED(errorText);
    }
    // An error reply for `unit` in a job that does not retry. Return true to pass the unit
    // over (after taking it out of the queue unmarked) and go on; false ends the job with the
    // failure message.
    virtual bool skipFailedUnit(const QVariant &unit, const QString &replyText)
    {
        Q_UNUSED(unit);
        Q_UNUSED(replyText);
        return false;
    }

    // The marketplace banned the calls until `until`, longer than the engine waits: the job
    // ends as failed and may keep the time (a plan starts no cycle before it).
    virtual void noteCallLimit(const QDateTime &until) { Q_UNUSED(until); }

    // The panel caption for a percentage, "正在下载源宝贝库存数据...(33%)" for example.
    virtual QString progressCaption(int percent) const = 0;
    // Units done against all units, rounded to the nearest integer (ties to even).
    virtual int progressPercent(int unitsDone) const
    {
        const qsizetype total = unitsLeft() + unitsDone;
        return total > 0 ? int(std::nearbyint(100.0 * unitsDone / double(total))) : 0;
    }

    // A line added to the engine's failure message, saying what the failure means for the
    // job's data ("the previous data is kept", say); empty for none.
    virtual QString failureNote() const { return {}; }

    // The queue is exhausted: the end work, with the panel still shown for its captions.
    // A Cancel pressed meanwhile shows in panel.isCancelRequested().
    virtual void finish(ProgressState &panel) { Q_UNUSED(panel); }
    // The job is over and its panel hidden: completion message, list reloads, hand-over to
    // the next job of a sync plan (the engine is free again here).
    virtual void ended(JobOutcome outcome) { Q_UNUSED(outcome); }

private:
    std::optional<JobCredentials> m_credentials;
};
