/*
 * Builds the PlanRunner from the presenter's context, then keeps the main window in step with the
 * runner's SyncPlan. Each stateChanged or hintChanged runs follow, which either hides the window
 * for the tray or writes the plan's state into the caption and status bar, and undoes both when
 * the plan stops. The settings dialog and the journal window are made on first use and then kept.
 * The runner's download and upload endings and the journal's undo requests are passed on as the
 * presenter's own signals.
 */
#include "app/SyncPlanPresenter.h"

#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "app/WindowCommands.h"
#include "session/DataModule.h"
#include "session/Prompter.h"
#include "session/SessionSettings.h"
#include "source/SourceDownloadJob.h"
#include "sync/AlertSender.h"
#include "sync/PlanRunner.h"
#include "sync/StockWriteRules.h"
#include "sync/SyncJournalWindow.h"
#include "sync/SyncPlan.h"
#include "sync/SyncPlanDialog.h"
#include "sync/SyncTrayView.h"
#include "target/ComparisonCriteria.h"
#include "target/ComparisonView.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolButton>

SyncPlanPresenter::SyncPlanPresenter(Context context, QObject *parent)
    : QObject(parent)
    , m_context(std::move(context))
{
    QMainWindow *window = m_context.window;
    m_alertSender = new AlertSender(m_context.log, window);
    PlanRunner::Context runner;
    runner.db = m_context.data->db();
    runner.cipher = &m_context.data->cipher();
    runner.engine = m_context.engine;
    runner.session = m_context.settings;
    // The key is read when the runner asks for it, not now, so a login made after construction is
    // seen.
    runner.loginKey = [settings = m_context.settings] {
        return settings->SessionKey;
    };
    runner.prompter = m_context.prompter;
    runner.log = m_context.log;
    runner.alertSender = m_alertSender;
    runner.writeOptions = StockWriteOptions::fromConfig(m_context.data->config());
    PlanRunner::Face face;
    face.busy = m_context.isBusy;
    // Both functions are evaluated when the runner calls them, so they act on the comparison list
    // as it is at that moment.
    face.showOnlyStockDifferences = [comparison = m_context.comparison] {
        comparison->chooseDisplay(ComparisonDisplay::QuantityDiffers);
    };
    face.shownList = [comparison = m_context.comparison] {
        return comparison->model();
    };
    m_runner = new PlanRunner(std::move(runner), std::move(face), window);
    // The plan is owned by the runner; the tray view and the connections below only use it.
    m_plan = &m_runner->plan();
    m_tray = new SyncTrayView(*m_plan, window);
    connect(m_runner, &PlanRunner::sourceDownloadEnded, this,
            [this](const SourceDownloadSummary &summary) {
                // After this signal, a warning is shown only when the download ended normally but
                // incomplete; any other outcome stays quiet here. summary.replaced picks the
                // completion message over the generic incomplete one.
                emit sourceDownloadEnded();
                // Quiet for the plan, yet a download the plan cannot go on with must be told:
                // the plan stops here until the user cancels it.
                if (!summary.isComplete() && summary.outcome == JobOutcome::Completed)
                    m_context.prompter->warning(summary.replaced
                                                    ? SourceDownloadJob::completionMessage(summary)
                                                    : SourceDownloadJob::incompleteMessage());
            });
    connect(m_runner, &PlanRunner::uploadEnded, this, &SyncPlanPresenter::uploadEnded);
    // The upload goes from the list shown: it shows the quantities just read.
    connect(m_runner, &PlanRunner::targetRefreshed, this,
            [this] { m_context.comparison->reload(); });

    // The plan is the context object, so these connections end when the plan goes. Each panel's
    // caption goes to the plan's matching step.
    connect(&m_context.panels->source(), &ProgressState::captionChanged, m_plan,
            [this](const QString &caption) {
                m_plan->showProgress(SyncPlan::Step::Download, caption);
            });
    connect(
        &m_context.panels->target(), &ProgressState::captionChanged, m_plan,
        [this](const QString &caption) { m_plan->showProgress(SyncPlan::Step::Upload, caption); });
    // Hint changes redraw as well as state changes, because the status label shows the hint.
    connect(m_plan, &SyncPlan::stateChanged, this, &SyncPlanPresenter::follow);
    connect(m_plan, &SyncPlan::hintChanged, this, &SyncPlanPresenter::follow);

    // Where the desktop has no tray, the plan's state and its cancel stay in the window.
    m_planState = new QLabel(window);
    m_planState->setObjectName(QStringLiteral("_SyncPlanState"));
    m_planCancel = new QToolButton(window);
    m_planCancel->setObjectName(QStringLiteral("_SyncPlanCancel"));
    // Uses the tray's cancel caption, trimmed, so the window button and the tray menu read the
    // same.
    m_planCancel->setText(SyncTrayView::cancelCaption().trimmed());
    connect(m_planCancel, &QToolButton::clicked, m_plan, &SyncPlan::cancel);
    window->statusBar()->addPermanentWidget(m_planState);
    window->statusBar()->addPermanentWidget(m_planCancel);
    // Both widgets stay hidden until follow finds an active plan on a desktop without a tray.
    m_planState->hide();
    m_planCancel->hide();

    const WindowCommands &commands = *m_context.commands;
    // The settings and run commands each exist as a menu item and a toolbar button. All five
    // actions are enabled here and tied to their slots.
    const std::pair<QAction *, void (SyncPlanPresenter::*)()> actions[] = {
        {commands.planSettingsMenu, &SyncPlanPresenter::openSettings},
        {commands.planSettingsButton, &SyncPlanPresenter::openSettings},
        {commands.runPlanMenu, &SyncPlanPresenter::start},
        {commands.runPlanButton, &SyncPlanPresenter::start},
        {commands.journal, &SyncPlanPresenter::openJournal}};
    for (const auto &[action, slot] : actions) {
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, slot);
    }
}

bool SyncPlanPresenter::isActive() const
{
    return m_plan->isActive();
}

void SyncPlanPresenter::openSettings()
{
    // While another job runs, the dialog does not open.
    if (m_context.isBusy())
        return;
    // Made on first use and kept, as the plan's other state is.
    if (!m_dialog)
        m_dialog = new SyncPlanDialog(m_context.data->db(), *m_context.prompter, m_context.window,
                                      &m_context.data->cipher());
    // The account is set on every opening, because it may have changed since the dialog was made.
    m_dialog->setCurrentAccount(m_context.settings->CurrentAccount);
    m_dialog->exec();
}

void SyncPlanPresenter::start()
{
    // Cancels left on either panel by an earlier job are cleared before the plan starts using the
    // panels.
    m_context.panels->source().clearCancelRequest();
    m_context.panels->target().clearCancelRequest();
    // The alert settings are read at the start, as the plan's own are.
    if (const QString error = m_runner->reloadAlertSettings(); !error.isEmpty())
        m_context.log->append(error);
    // A failed alert reload only goes to the log; the plan starts regardless.
    m_plan->start();
}

void SyncPlanPresenter::follow()
{
    QMainWindow *window = m_context.window;
    const bool active = m_plan->isActive();
    const bool inTray = active && SyncTrayView::isAvailable();
    // The title is captured only on the first active call, so later calls build on the clean title
    // instead of stacking "[state]" suffixes.
    if (active && m_titleWithoutPlan.isEmpty())
        m_titleWithoutPlan = window->windowTitle();
    // A running plan cannot be started again from the menu or the toolbar.
    m_context.commands->runPlanMenu->setEnabled(!active);
    m_context.commands->runPlanButton->setEnabled(!active);

    if (!active) {
        if (!m_titleWithoutPlan.isEmpty())
            window->setWindowTitle(m_titleWithoutPlan);
        // Cleared so the next start captures the title afresh.
        m_titleWithoutPlan.clear();
        m_planState->hide();
        m_planCancel->hide();
        // Back from the tray: shown and in front.
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    // In the tray case, the caption and the status widgets are left untouched.
    if (inTray) {
        // The main window and its taskbar button go; the tray menu brings them back.
        window->hide();
        return;
    }
    QString hint = m_plan->hint();
    if (const QString results = m_plan->accountResultsText(); !results.isEmpty())
        hint += QStringLiteral("\r\n") + results;
    // CRLF is replaced before a lone LF, so each line break becomes exactly two spaces:
    // "Waiting\r\nA: ok" gives "Waiting  A: ok". The other order would leave a stray CR.
    hint.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
    hint.replace(u'\n', QStringLiteral("  "));
    // For example, the title "Shop" with the state text "Running" becomes "Shop  [Running]".
    window->setWindowTitle(m_titleWithoutPlan + QStringLiteral("  [") +
                           SyncPlan::stateText(m_plan->state()) + u']');
    m_planState->setText(hint);
    m_planState->show();
    m_planCancel->show();
}

void SyncPlanPresenter::openJournal()
{
    // Made once with the main window as parent and then kept. reload runs on every opening, so the
    // journal always shows the current rows.
    if (!m_journal) {
        m_journal =
            new SyncJournalWindow(m_context.data->db(), *m_context.prompter, m_context.window);
        connect(m_journal, &SyncJournalWindow::undoRequested, this,
                &SyncPlanPresenter::undoRequested);
    }
    m_journal->reload();
    m_journal->show();
    m_journal->raise();
    m_journal->activateWindow();
}

void SyncPlanPresenter::reloadJournal()
{
    // Nothing is done before the journal is first opened; it reloads itself when it opens.
    if (m_journal)
        m_journal->reload();
}
