#pragma once

#include <functional>

#include <QObject>
#include <QString>

class AlertSender;
class ComparisonView;
class DataModule;
class DebugLog;
class JobPanels;
class PipelineEngine;
class PlanRunner;
class Prompter;
class QLabel;
class QMainWindow;
class QToolButton;
class SyncJournalWindow;
class SyncPlan;
class SyncPlanDialog;
class SyncTrayView;
struct SessionSettings;
struct WindowCommands;

// The scheduled sync plan in the main window: its commands, its settings dialog and journal,
// and how the window follows it (to the tray and back, or its state in the caption and the
// status bar where the desktop has no tray). The plan's cycle itself is the PlanRunner's.
class SyncPlanPresenter final : public QObject
{
    Q_OBJECT

public:
    // What the plan works with; all of it outlives the presenter.
    struct Context
    {
        QMainWindow *window = nullptr;
        DataModule *data = nullptr;
        SessionSettings *settings = nullptr;
        Prompter *prompter = nullptr;
        DebugLog *log = nullptr;
        PipelineEngine *engine = nullptr;
        JobPanels *panels = nullptr;
        const WindowCommands *commands = nullptr;
        ComparisonView *comparison = nullptr;
        std::function<bool()> isBusy;
    };

    explicit SyncPlanPresenter(Context context, QObject *parent = nullptr);

    SyncPlan &plan() { return *m_plan; }
    bool isActive() const;
    SyncTrayView *tray() const { return m_tray; }
    SyncJournalWindow *journal() const { return m_journal; }
    QLabel *stateLabel() const { return m_planState; }
    QToolButton *cancelButton() const { return m_planCancel; }
    // Reads the journal again when it is open.
    void reloadJournal();

signals:
    // The plan's source download ended: the window shows the new source data.
    void sourceDownloadEnded();
    // One of the plan's uploads ended: the marketplace's allowance was spent.
    void uploadEnded();
    // The journal asks to undo a run.
    void undoRequested(const QString &runId);

private:
    void openSettings();
    void start();
    void follow();
    void openJournal();

    Context m_context;
    // A seller away from the desk hears of a cycle that needs a person through the alerts.
    AlertSender *m_alertSender = nullptr;
    PlanRunner *m_runner = nullptr;
    SyncPlan *m_plan = nullptr; // the runner's
    SyncTrayView *m_tray = nullptr;
    SyncPlanDialog *m_dialog = nullptr;
    SyncJournalWindow *m_journal = nullptr;
    QLabel *m_planState = nullptr;
    QToolButton *m_planCancel = nullptr;
    // The window's caption before the plan started writing its state into it.
    QString m_titleWithoutPlan;
};
