#include "cli/UploadCommand.h"

#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "cli/CommandHints.h"
#include "cli/CliContext.h"
#include "cli/Confirmation.h"
#include "cli/JobProgress.h"
#include "cli/SessionCommand.h"
#include "cli/TerminalText.h"
#include "session/DataModule.h"
#include "store/Formulas.h"
#include "sync/ComparisonUploadRows.h"
#include "sync/ListingJob.h"
#include "sync/PriceUploadJob.h"
#include "sync/RunSummary.h"
#include "sync/StockUploadJob.h"
#include "sync/SyncBrake.h"
#include "target/ComparisonModel.h"

#include <optional>

#include <QEventLoop>

namespace {

enum class Action { Stock, Price, List, Delist };

std::optional<Action> actionOf(const QString &name)
{
    if (name == QLatin1String("stock"))
        return Action::Stock;
    if (name == QLatin1String("price"))
        return Action::Price;
    if (name == QLatin1String("list"))
        return Action::List;
    if (name == QLatin1String("delist"))
        return Action::Delist;
    return std::nullopt;
}

// The list as the window shows it for this upload: the stored association mode, stock
// update mode, unique-only choice and formulas, with the upload's display choice.
ComparisonCriteria criteriaFor(Action action, DataModule &data, const QString &account)
{
    ComparisonCriteria criteria;
    criteria.mode = ComparisonParameters::loadMode(data.db());
    criteria.stockMode = ComparisonParameters::loadStockMode(data.db());
    criteria.uniqueOnly = ComparisonParameters::loadUniqueOnly(data.db());
    Formulas::load(data.db(), &criteria.formulas);
    criteria.account = account;
    if (action == Action::Price) {
        criteria.display = ComparisonDisplay::PriceList;
        criteria.priceListDifference = ListDifference::Differs;
    } else {
        criteria.display = ComparisonDisplay::QuantityDiffers;
    }
    return criteria;
}

std::unique_ptr<CheckedRowsJob> jobFor(Action action, CheckedRowsJob::Context context,
                                       StockMode stockMode, StockWriteOptions writeOptions)
{
    switch (action) {
    case Action::Stock:
        return std::make_unique<StockUploadJob>(std::move(context), stockMode, writeOptions);
    case Action::Price:
        return std::make_unique<PriceUploadJob>(std::move(context), false);
    case Action::List:
        return std::make_unique<ListingJob>(std::move(context), ListingJob::Action::List, false);
    case Action::Delist:
        return std::make_unique<ListingJob>(std::move(context), ListingJob::Action::Delist, false);
    }
    Q_UNREACHABLE();
}

} // namespace

QString UploadCommand::usage() const
{
    return QStringLiteral("usage: stocksync [--data-dir DIR] upload stock|price|list|delist "
                          "[--dry-run] [--yes] [--force]\n"
                          "       (--force: a stock upload goes past the brake on mass changes)\n");
}

int UploadCommand::execute(const QStringList &arguments, CliContext &context)
{
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        context.out() << usage();
        return CliOk;
    }
    const std::optional<Action> action = actionOf(arguments.value(0));
    if (!action)
        return usageError(context, QStringLiteral("expected 'stock', 'price', 'list' or 'delist'"));
    bool dryRun = false;
    bool assumeYes = false;
    bool force = false;
    for (const QString &flag : arguments.mid(1)) {
        if (flag == QLatin1String("--dry-run"))
            dryRun = true;
        else if (flag == QLatin1String("--yes"))
            assumeYes = true;
        else if (flag == QLatin1String("--force"))
            force = true;
        else
            return usageError(context, QStringLiteral("unknown option '%1'").arg(flag));
    }
    if (!dryRun && !Confirmation::mayProceed(
                       context, name(), QStringLiteral("this changes the own shop"), assumeYes))
        return CliFailed;
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    SessionSettings &settings = context.settings();
    fillSession(*data, settings);
    if (settings.CurrentAccount.isEmpty()) {
        context.err() << CommandHints::noAccount() << Qt::endl;
        return CliFailed;
    }
    // Without a key every call would be refused; nothing is sent.
    if (!dryRun && settings.SessionKey.isEmpty()) {
        context.err() << QStringLiteral("帐号 %1 没有会话密钥(SessionKey), 没有上传任何数据.\n"
                                        "  -> stocksync session set   (the key on standard "
                                        "input) or stocksync login")
                             .arg(settings.CurrentAccount)
                      << Qt::endl;
        return CliFailed;
    }

    ComparisonModel model;
    const ComparisonCriteria criteria = criteriaFor(*action, *data, settings.CurrentAccount);
    if (const auto built = model.refresh(data->db(), criteria); !built.ok()) {
        context.err() << CommandHints::withCommands(TerminalText::lines(built.message)) << Qt::endl;
        return CliFailed;
    }
    ComparisonUploadRows rows(model, data->db());
    ConfirmingPrompter prompter(context, assumeYes);
    DebugLog log(&settings);
    std::optional<UploadSummary> summary;
    CheckedRowsJob::Context jobContext;
    jobContext.db = data->db();
    jobContext.rows = &rows;
    jobContext.prompter = &prompter;
    jobContext.log = &log;
    jobContext.ended = [&summary](const UploadSummary &result) {
        summary = result;
    };
    std::unique_ptr<CheckedRowsJob> job = jobFor(*action, jobContext, criteria.stockMode,
                                                 StockWriteOptions::fromConfig(data->config()));

    const auto printSummary = [&context](const UploadSummary &s) {
        context.out() << "sent: " << s.sent << ", succeeded: " << s.succeeded
                      << ", failed: " << s.failed << Qt::endl;
    };
    // The brake looks at stock uploads only: prices and listing never empty a shop.
    if (*action == Action::Stock) {
        const BrakeVerdict verdict = SyncBrake::check(data->db(), rows, criteria.stockMode);
        if (verdict.held()) {
            context.err() << TerminalText::lines(verdict.text()) << Qt::endl;
            if (!dryRun)
                SyncBrake::noteDecision(data->db(), verdict, force);
            if (!dryRun && !force) {
                context.err() << "stocksync upload: held; look at the source, or send it anyway "
                                 "with --force"
                              << Qt::endl;
                return CliFailed;
            }
        }
    }
    if (dryRun) {
        // What a run would send, and nothing sent or journalled.
        for (const UploadLine &line : job->dryRun()) {
            context.out() << TerminalText::oneLine(line.numIid) << '\t'
                          << TerminalText::oneLine(line.skuId) << '\t'
                          << TerminalText::oneLine(line.title) << '\t'
                          << TerminalText::oneLine(line.color) << '\t'
                          << TerminalText::oneLine(line.size) << '\t'
                          << TerminalText::oneLine(line.oldValue) << " -> "
                          << TerminalText::oneLine(line.newValue) << Qt::endl;
        }
        printSummary({});
        return CliOk;
    }

    JobPanels panels;
    PipelineEngine engine(settings, panels, log, prompter);
    engine.setTiming(Timing::fromConfig(data->config()));
    reportJobProgress(panels.target(), log, settings, &engine, context);

    const PipelineEngine::StartResult started = engine.start(std::move(job));
    if (started == PipelineEngine::StartResult::Started && !summary) {
        QEventLoop loop;
        QObject::connect(&engine, &PipelineEngine::jobEnded, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!summary) // declined
        return CliFailed;
    printSummary(*summary);
    // Row by row from the journal: what was updated, and why a row failed.
    RunSummary rowSummary = RunSummary::fromJournal(data->db(), summary->runId);
    rowSummary.notReached = qMax(0, summary->checked - int(rowSummary.rows.size()));
    context.out() << TerminalText::lines(rowSummary.text()) << Qt::endl;
    return summary->outcome == JobOutcome::Completed ? CliOk : CliFailed;
}
