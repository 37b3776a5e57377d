#pragma once

// What every benchmark needs: a prompter that prints messages and answers Yes, and a median;
// the download benchmarks also share a job wrapper that times the client's own work and the
// report that sets it against the prepared-insert floor.
#include "api/PipelineEngine.h"
#include "api/PipelineJob.h"
#include "session/Prompter.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QEventLoop>

class PrintingPrompter final : public Prompter
{
public:
    void message(Icon, const QString &, const QString &text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    bool question(const QString &, const QString &, Icon) override { return true; }
    bool textInput(const QString &, const QString &, QString *) override { return false; }
    QString openFile(const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
};

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Where a download's time went, in nanoseconds.
struct DownloadTimes
{
    qint64 wall = 0;   // the whole job, client and in-process sandbox
    qint64 client = 0; // reply handling and the end of the job
    qint64 end = 0;    // the end of the job alone: overrides and the swap of the staged rows
};

// Forwards to the real job and adds up the time spent handling replies and finishing.
class TimedJob final : public PipelineJob
{
public:
    TimedJob(std::unique_ptr<PipelineJob> job, DownloadTimes &times)
        : m_job(std::move(job))
        , m_times(times)
    {
    }
    PipelineKind kind() const override { return m_job->kind(); }
    bool prepare() override { return m_job->prepare(); }
    qsizetype unitsLeft() const override { return m_job->unitsLeft(); }
    QVariant firstUnit() const override { return m_job->firstUnit(); }
    ApiCall callFor(const QVariant &unit) const override { return m_job->callFor(unit); }
    void writeReply(const QVariant &unit, const QString &replyText) override
    {
        QElapsedTimer clock;
        clock.start();
        m_job->writeReply(unit, replyText);
        m_times.client += clock.nsecsElapsed();
    }
    bool refusesToGoOn() const override { return m_job->refusesToGoOn(); }
    void removeUnit(const QVariant &unit) override { m_job->removeUnit(unit); }
    bool skipFailedUnit(const QVariant &unit, const QString &replyText) override
    {
        return m_job->skipFailedUnit(unit, replyText);
    }
    QString progressCaption(int percent) const override { return m_job->progressCaption(percent); }
    void finish(ProgressState &panel) override
    {
        QElapsedTimer clock;
        clock.start();
        m_job->finish(panel);
        m_times.end = clock.nsecsElapsed();
        m_times.client += m_times.end;
    }
    int progressPercent(int unitsDone) const override { return m_job->progressPercent(unitsDone); }
    QString failureNote() const override { return m_job->failureNote(); }
    void ended(JobOutcome outcome) override { m_job->ended(outcome); }

private:
    std::unique_ptr<PipelineJob> m_job;
    DownloadTimes &m_times;
};

// Runs the job to its end and returns its times.
inline DownloadTimes runTimed(PipelineEngine &engine, std::unique_ptr<PipelineJob> job)
{
    DownloadTimes times;
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    bool ended = false;
    const auto connection = QObject::connect(&engine, &PipelineEngine::jobEnded, &loop, [&] {
        ended = true;
        loop.quit();
    });
    if (engine.start(std::make_unique<TimedJob>(std::move(job), times)) ==
            PipelineEngine::StartResult::Started &&
        !ended)
        loop.exec();
    QObject::disconnect(connection);
    times.wall = wall.nsecsElapsed();
    return times;
}

// One run set against the floor: the same rows inserted with one prepared statement in one
// transaction, measured in the same process.
inline void printDownloadFigures(const char *label, int rows, const DownloadTimes &times,
                                 double floorMs, int floorRows)
{
    const double clientMs = times.client / 1e6;
    const double per10k = rows > 0 ? clientMs * 10000.0 / rows : 0.0;
    const double floorPer10k = floorMs * 10000.0 / floorRows;
    std::printf("%s\n", label);
    std::printf("  rows written:                 %d\n", rows);
    std::printf("  whole job (client + in-process sandbox, pacing 0): %.0f ms\n", times.wall / 1e6);
    std::printf(
        "  client parse + write:         %.0f ms = %.0f ms per 10,000 rows (target < 1000)\n",
        clientMs, per10k);
    std::printf("    of which the end (overrides, swap of the staged rows): %.0f ms\n",
                times.end / 1e6);
    std::printf("  prepared insert, one transaction (floor): %.0f ms = %.0f ms per 10,000 rows\n",
                floorMs, floorPer10k);
    std::printf("  ratio: %.2fx\n", per10k / floorPer10k);
}
