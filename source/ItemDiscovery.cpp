/*
 * Wires a configuration window's two discovery commands to the add-URL dialog and to a shop list
 * download that runs on an engine owned by this object. The constructor connects the window's
 * signals, gives the engine its timing, cancels a running download when the window closes, and
 * links the engine's dialog progress state to the window's progress panel in both directions.
 * openSearchDialog turns the first ticked group's name into its key and prepares the dialog, which
 * is created once. downloadShopList builds a request from the window's current choices and hands a
 * ShopItemListJob to the engine. Both commands return at once while the window reports itself
 * busy.
 */
#include "source/ItemDiscovery.h"

#include "api/PipelineEngine.h"
#include "session/Prompter.h"
#include "session/SessionSettings.h"
#include "source/AddUrlDialog.h"
#include "source/ConfigurationWindow.h"
#include "source/ConfiguredItems.h"
#include "source/ItemUrlList.h"
#include "source/ShopItemListJob.h"
#include "store/TextHelpers.h"
#include "ui/ProgressPanel.h"

#include <QTreeView>

using namespace Qt::StringLiterals;

ItemDiscovery::ItemDiscovery(ConfigurationWindow &window, QSqlDatabase db, const AppConfig &config,
                             const SessionSettings &settings, DebugLog &log, Prompter &prompter,
                             QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_db(std::move(db))
    , m_config(config)
    , m_settings(settings)
    , m_engine(std::make_unique<PipelineEngine>(settings, log, prompter))
    , m_log(log)
    , m_prompter(prompter)
{
    // The lambda supplies the default exec true, so the dialog opens modally; a pointer to the
    // member could not carry the default argument.
    connect(&m_window, &ConfigurationWindow::searchUrlRequested, this,
            [this] { openSearchDialog(); });
    connect(&m_window, &ConfigurationWindow::downloadShopListRequested, this,
            &ItemDiscovery::downloadShopList);
    m_engine->setTiming(Timing::fromConfig(config));
    // A download must not go on out of sight; a page already on its way is still written.
    connect(&m_window, &QDialog::finished, this, [this] {
        // finished fires for any close result, so every way of closing the window stops a running
        // download.
        if (m_engine->isRunning())
            m_engine->cancel();
    });

    // The shop list download shows the window's own progress panel.
    ProgressState &state = m_engine->dialogPanel();
    ProgressPanel *panel = m_window.progressPanel();
    // With the panel as context object, the connection ends if the panel is destroyed; the panel
    // is placed over the window's list each time it is shown.
    connect(&state, &ProgressState::visibleChanged, panel, [this, panel](bool visible) {
        if (visible)
            panel->showOver(m_window.list());
        else
            panel->hide();
    });
    connect(&state, &ProgressState::captionChanged, panel, &ProgressPanel::setCaption);
    // A click that arrives while the state is hidden is ignored, so it cannot cancel a later
    // download.
    connect(panel, &ProgressPanel::cancelClicked, &state, [&state] {
        if (state.isVisible())
            state.cancel();
    });
}

ItemDiscovery::~ItemDiscovery() = default;

AddUrlDialog *ItemDiscovery::dialog()
{
    // The window is the parent, so the dialog is deleted with the window; m_dialog does not own
    // it.
    if (!m_dialog)
        m_dialog = new AddUrlDialog(m_db, m_config, m_prompter, &m_window);
    return m_dialog;
}

void ItemDiscovery::openSearchDialog(bool exec)
{
    if (m_window.isBusy())
        return;
    const QStringList groups = m_window.checkedGroupNames();
    if (groups.isEmpty()) {
        m_prompter.warning(
            u"使用搜索添加宝贝链接地址(URL)前,请先选择组.(如果选择多组,将以第一个组为准)"_s);
        return;
    }
    const QString name = Text::trimmed(groups.first());
    // Stays 0 when no group of the side has exactly the trimmed name.
    qint64 groupId = 0;
    for (const ItemGroup &group : ConfiguredItems(m_db, m_window.side()).groups()) {
        if (group.name == name) {
            groupId = group.uniqid;
            break;
        }
    }
    AddUrlDialog *urlDialog = dialog();
    urlDialog->prepare(m_window.side(), groupId, u"搜索添加宝贝链接(URL)-"_s + name, true);
    // Without exec the dialog stays open and the list is not reloaded here.
    if (!exec) {
        urlDialog->show();
        return;
    }
    // Only an accepted dialog reloads the list.
    if (urlDialog->exec() == QDialog::Accepted)
        m_window.reloadList();
}

void ItemDiscovery::downloadShopList(int listKind)
{
    if (m_window.isBusy())
        return;
    ShopItemListJob::Request request;
    request.listKind = listKind;
    request.checkedGroups = m_window.checkedGroupNames();
    request.condition = m_window.downloadCondition();
    request.currentAccount = m_settings.CurrentAccount;
    request.itemPrefix = ItemUrlList::fromConfig(m_config).itemPrefix();
    ShopItemListJob::Hooks hooks;
    // m_refreshQuota is looked up when the hook runs, so a refresher set after the start still
    // runs; an empty one does nothing.
    hooks.refreshQuota = [this] {
        if (m_refreshQuota)
            m_refreshQuota();
    };
    hooks.reloadList = [this] {
        m_window.reloadList();
    };
    // The engine takes ownership of the job; while an earlier download is still running, a warning
    // is shown instead.
    const auto started = m_engine->start(std::make_unique<ShopItemListJob>(
        m_db, m_prompter, &m_log, m_engine->dialogPanel(), request, hooks));
    // The panel is hidden, yet a cancelled download still waits for its last page.
    if (started == PipelineEngine::StartResult::Busy)
        m_prompter.warning(PipelineEngine::busyMessage());
}
