#pragma once

#include "api/PipelineEngine.h"

#include <functional>
#include <memory>

#include <QObject>

class ComparisonModel;
class ComparisonUploadRows;
class DataModule;
class DebugLog;
class JobPanels;
class Prompter;
class QWidget;
struct RunSummary;
struct SessionSettings;

// The writes the user starts from the main window over the comparison list shown: the stock,
// price, listing and delisting uploads, each past the brake, and the undo of a run from the
// journal. A run the user started ends with its summary; problems go to the prompter.
class WindowUploads final : public QObject
{
    Q_OBJECT

public:
    enum class Action { Stock, Price, List, Delist };

    // What the uploads work with; all of it outlives them.
    struct Context
    {
        DataModule *data = nullptr;
        SessionSettings *settings = nullptr;
        Prompter *prompter = nullptr;
        DebugLog *log = nullptr;
        PipelineEngine *engine = nullptr;
        JobPanels *panels = nullptr;
        // The comparison page's list (null without one).
        std::function<ComparisonModel *()> shownList;
        // "执行失败时,跳过错误".
        std::function<bool()> skipErrors;
        // While a plan is active the uploads ask nothing, as when the plan runs them.
        std::function<bool()> planActive;
        // The parent of the run summaries.
        QWidget *window = nullptr;
    };

    explicit WindowUploads(Context context, QObject *parent = nullptr);
    ~WindowUploads() override;

    // A command of the window: checks the list and the brake, then starts the job.
    void start(Action action);
    // Puts back what a run wrote, after the brake and the user's yes.
    void undoRun(const QString &runId);

signals:
    // A run or an undo ended: the marketplace's allowance was spent.
    void runEnded();
    // An undo ended: the journal has new lines.
    void undoEnded();

private:
    bool isBusy() const;
    // The brake's reasons, and whether to go on anyway.
    bool passesBrake(Action action, ComparisonModel &list);
    PipelineEngine::StartResult launch(Action action, ComparisonModel &list, bool inPlan);
    void showRunSummary(const RunSummary &summary);

    Context m_context;
    // The upload jobs' view of the list they run over, made again for another list.
    std::unique_ptr<ComparisonUploadRows> m_uploadRows;
    ComparisonModel *m_uploadRowsList = nullptr;
};
