/*
 * Handles `download source` and `download target`. It checks the arguments, fills the session
 * settings, builds a pipeline engine, and starts a source or target download job whose ended hook
 * stores its summary in a local optional. A local event loop runs until the engine's jobEnded
 * signal, unless the summary was already set before the loop started. The stored summary is then
 * printed on standard output, and its completeness decides the exit status. After an incomplete
 * target download caused by a session error, the refused session key is dropped from the store.
 */
#include "cli/DownloadCommand.h"

#include "api/DebugLog.h"
#include "api/ErrorReply.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "session/DataModule.h"
#include "session/ReadBatch.h"
#include "cli/NearestWord.h"
#include "cli/CommandOptions.h"
#include "cli/CliContext.h"
#include "cli/JobProgress.h"
#include "cli/SessionCommand.h"
#include "source/SourceDownloadJob.h"
#include "target/TargetDownloadJob.h"
#include "target/StoredSessionKey.h"

#include <algorithm>
#include <optional>

#include <QEventLoop>

QString DownloadCommand::usage() const
{
    return QStringLiteral("usage: stocksync [--data-dir DIR] download source\n"
                          "       stocksync [--data-dir DIR] download target [--full|--simple] "
                          "[--no-outer-id]\n");
}

int DownloadCommand::execute(const QStringList &arguments, CliContext &context)
{
    if (CommandOptions::wantsHelp(arguments)) {
        context.out() << usage();
        return CliOk;
    }
    // The first argument names the side. For "target", every later argument must be one of the
    // target flags. For "source", nothing may follow.
    const QString side = arguments.value(0);
    TargetDownloadJob::Options targetOptions;
    if (side == QLatin1String("target")) {
        for (const QString &flag : arguments.mid(1)) {
            if (flag == QLatin1String("--no-outer-id")) {
                targetOptions.noOuterId = true;
            } else if (flag == QLatin1String("--full") || flag == QLatin1String("--simple")) {
                const auto mode = flag == QLatin1String("--full") ? TargetDownloadJob::Mode::Full
                                                                  : TargetDownloadJob::Mode::Simple;
                // The mode is an optional that is set once, so repeating the same flag is accepted
                // and only mixing them fails. For example, `--full --simple` sets Full first, then
                // Simple differs from it, which gives a usage error.
                if (targetOptions.mode && *targetOptions.mode != mode)
                    return usageError(context,
                                      QStringLiteral("--full and --simple exclude each other"));
                targetOptions.mode = mode;
            } else {
                return usageError(context, QStringLiteral("unknown option '%1'").arg(flag));
            }
        }
    } else if (arguments != QStringList{QStringLiteral("source")}) {
        // Every argument list other than `target ...` or exactly `source` lands here. After a
        // leading "source", any dashed argument is reported as an unknown option; for example,
        // `source --x` names "--x". Otherwise the message offers the nearest of the two side
        // words, so `sorce` points at "source".
        for (const QString &argument : arguments.mid(side == QLatin1String("source") ? 1 : 0)) {
            if (argument.startsWith(u'-'))
                return usageError(context, QStringLiteral("unknown option '%1'").arg(argument));
        }
        return usageError(context, NearestWord::expected(
                                       side, {QStringLiteral("source"), QStringLiteral("target")}));
    }
    DataModule *data = context.data();
    if (!data)
        return CliFailed;

    SessionSettings &settings = context.settings();
    // The settings are filled from the data module before the engine, the log and the job are
    // built from them.
    fillSession(*data, settings);
    JobPanels panels;
    DebugLog log(&settings);
    PipelineEngine engine(settings, panels, log, context.prompter());
    engine.setTiming(Timing::fromConfig(data->config()));
    // Progress is reported through the panel of the side being downloaded.
    reportJobProgress(side == QLatin1String("target") ? panels.target() : panels.source(), log,
                      settings, &engine, context);

    bool complete = false;
    std::unique_ptr<PipelineJob> job;
    std::optional<SourceDownloadSummary> sourceSummary;
    std::optional<TargetDownloadSummary> targetSummary;
    if (side == QLatin1String("target")) {
        targetOptions.readBatch = ReadBatch::fromConfig(data->config());
        TargetDownloadJob::Hooks hooks;
        // The hook captures the optional by reference. The engine calls it while execute is still
        // waiting below, so the reference stays valid.
        hooks.ended = [&](const TargetDownloadSummary &result) {
            targetSummary = result;
        };
        job = std::make_unique<TargetDownloadJob>(data->db(), settings.CurrentAccount,
                                                  context.prompter(), &log, targetOptions, hooks);
    } else {
        SourceDownloadJob::Hooks hooks;
        hooks.ended = [&](const SourceDownloadSummary &result) {
            sourceSummary = result;
        };
        auto source =
            std::make_unique<SourceDownloadJob>(data->db(), context.prompter(), &log, hooks);
        source->setReadBatch(ReadBatch::fromConfig(data->config()));
        job = std::move(source);
    }
    // The job has ended once either hook has stored a summary.
    const auto ended = [&] {
        return sourceSummary.has_value() || targetSummary.has_value();
    };
    // The job's ownership moves into the engine. If the engine does not report Started, the
    // command fails and prints no summary.
    if (engine.start(std::move(job)) != PipelineEngine::StartResult::Started)
        return CliFailed;
    QEventLoop loop;
    QObject::connect(&engine, &PipelineEngine::jobEnded, &loop, &QEventLoop::quit);
    // If the job already ended inside start, jobEnded was emitted before this connection existed.
    // In that case exec would wait with nothing to quit it, so the loop is skipped.
    if (!ended())
        loop.exec();
    // If the loop returns with neither summary set, nothing is printed and complete stays false,
    // so the command fails.
    if (sourceSummary) {
        const SourceDownloadSummary &summary = *sourceSummary;
        context.out() << "source rows written: " << summary.rows
                      << ", SKUs skipped: " << summary.skippedSkus
                      << ", item rows: " << summary.itemRows
                      << ", items not returned: " << summary.itemsWithoutSkus.size();
        if (!summary.itemsWithoutSkus.isEmpty())
            context.out() << " (" << summary.itemsWithoutSkus.join(u',') << ')';
        // ", nothing replaced" is added only when the job left the stored rows as they were.
        context.out() << (summary.replaced ? "" : ", nothing replaced") << Qt::endl;
        complete = summary.isComplete();
    } else if (targetSummary) {
        const TargetDownloadSummary &summary = *targetSummary;
        context.out() << "target rows written: " << summary.rows << " ("
                      << (summary.fullMode ? "full" : "simple")
                      << " mode), SKUs skipped: " << summary.skippedSkus;
        if (!summary.otherSellerItems.isEmpty())
            context.out() << ", other sellers' items left out: " << summary.otherSellerItems.size()
                          << " (" << summary.otherSellerItems.join(u',') << ')';
        context.out() << (summary.replaced ? "" : ", nothing replaced") << Qt::endl;
        complete = summary.isComplete();
        // A key the marketplace refuses is of no further use: the next run must not send it.
        if (!complete && ErrorReply::isSessionError(engine.replyText()) &&
            StoredSessionKey(data->db(), data->cipher())
                .dropRefused(settings.CurrentAccount, settings.SessionKey))
            context.err() << StoredSessionKey::droppedText() << Qt::endl;
    }
    // Incomplete data must stop an unattended sync.
    return complete ? CliOk : CliFailed;
}
