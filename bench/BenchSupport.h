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

#include <time.h>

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

// The processor time of the calling thread in nanoseconds: on a busy machine it moves far
// less than the elapsed time, so it is reported beside it.
inline qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Elapsed and processor time of one span, in nanoseconds.
struct Span
{
    qint64 elapsed = 0;
    qint64 cpu = 0;

    Span &operator+=(const Span &other)
    {
        elapsed += other.elapsed;
        cpu += other.cpu;
        return *this;
    }
};

class SpanClock
{
public:
    SpanClock()
        : m_cpu(threadCpuNanoseconds())
    {
        m_elapsed.start();
    }
    Span read() const { return {m_elapsed.nsecsElapsed(), threadCpuNanoseconds() - m_cpu}; }

private:
    QElapsedTimer m_elapsed;
    qint64 m_cpu;
};

// Where a download's time went.
struct DownloadTimes
{
    Span wall;   // the whole job, client and in-process sandbox
    Span client; // reply handling and the end of the job
    Span end;    // the end of the job alone: overrides and the swap of the staged rows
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
        const SpanClock clock;
        m_job->writeReply(unit, replyText);
        m_times.client += clock.read();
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
        const SpanClock clock;
        m_job->finish(panel);
        m_times.end = clock.read();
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
    const SpanClock wall;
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
    times.wall = wall.read();
    return times;
}

// One run set against the floor: the same rows inserted with one prepared statement in one
// transaction, measured in the same process. Ratios of elapsed time and of processor time.
inline void printDownloadFigures(const char *label, int rows, const DownloadTimes &times,
                                 const Span &floor, int floorRows)
{
    const auto per10k = [](qint64 nanoseconds, int count) {
        return count > 0 ? nanoseconds / 1e6 * 10000.0 / count : 0.0;
    };
    std::printf("%s\n", label);
    std::printf("  rows written:                 %d\n", rows);
    std::printf("  whole job (client + in-process sandbox, pacing 0): %.0f ms\n",
                times.wall.elapsed / 1e6);
    std::printf("  client parse + write:         %.0f ms = %.0f ms per 10,000 rows (target < 1000)"
                "; processor %.0f ms per 10,000 rows\n",
                times.client.elapsed / 1e6, per10k(times.client.elapsed, rows),
                per10k(times.client.cpu, rows));
    std::printf("    of which the end (overrides, swap of the staged rows): %.0f ms (processor "
                "%.0f ms)\n",
                times.end.elapsed / 1e6, times.end.cpu / 1e6);
    std::printf("  prepared insert, one transaction (floor): %.0f ms = %.0f ms per 10,000 rows"
                "; processor %.0f ms per 10,000 rows\n",
                floor.elapsed / 1e6, per10k(floor.elapsed, floorRows),
                per10k(floor.cpu, floorRows));
    std::printf("  ratio: %.2fx elapsed, %.2fx processor\n",
                per10k(times.client.elapsed, rows) / per10k(floor.elapsed, floorRows),
                per10k(times.client.cpu, rows) / per10k(floor.cpu, floorRows));
}
