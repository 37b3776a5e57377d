/*
 * Builds the target side of the main window. Two toolbars come first: one for accounts and
 * commands, one for association mode, stock mode, plan buttons and the quota box. Below them sits
 * a tab widget holding the comparison list, the formula page and the advanced options.
 * bindComparison ties the comparison view to the target progress panel, the drop-downs, the
 * refresh and viewer commands and the formula tab. restoreOptions loads the stored modes into the
 * drop-downs and the view with signals blocked. Downloads, account choice and quota refresh read
 * the account when they run.
 */
#include "app/TargetPane.h"

#include "api/DebugLog.h"
#include "api/JobPanels.h"
#include "api/PipelineEngine.h"
#include "app/QuotaBox.h"
#include "app/ServiceCommands.h"
#include "app/WindowCommands.h"
#include "session/DataModule.h"
#include "session/Prompter.h"
#include "session/SessionSettings.h"
#include "source/ItemLevelRows.h"
#include "store/ParameterStore.h"
#include "store/TextHelpers.h"
#include "target/AccountChoice.h"
#include "store/AssociationModes.h"
#include "target/ComparisonCriteria.h"
#include "target/ComparisonView.h"
#include "target/FormulaTabView.h"
#include "session/SimpleSkuMode.h"
#include "target/TargetDataViewerDialog.h"
#include "target/TargetDownloadJob.h"
#include "session/ReadBatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// kModeZero is the background of a mode drop-down at index 0; kModeOther is used for every other
// index.
const QColor kModeZero(237, 128, 128);
const QColor kModeOther(252, 247, 186);
} // namespace

TargetPane::TargetPane(Context context, QWidget *parent)
    : QWidget(parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("_TargetPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Both rows create members that bindComparison connects to, such as the mode drop-downs and
    // the quota box, so they are built before it.
    m_row1 = buildAccountRow();
    m_row2 = buildModeRow();
    layout->addWidget(m_row1);
    layout->addWidget(m_row2);

    m_targetTabs = new QTabWidget(this);
    m_targetTabs->setObjectName(QStringLiteral("_ObjectPage"));
    m_comparison = new ComparisonView(m_context.data->db(), *m_context.prompter, m_context.isBusy,
                                      m_targetTabs);
    // The comparison page must stay the first tab: applyOtherFunctionState tests for index 0, and
    // applyStockModeLook styles tab:first.
    m_targetTabs->addTab(m_comparison, ComparisonView::tabCaption(StockMode::Full));
    m_formulas = new FormulaTabView(m_context.data->db(), *m_context.prompter, m_targetTabs);
    m_targetTabs->addTab(m_formulas, m_formulas->tabCaption());
    // The advanced page creates m_noOuterId and m_ignoreCheck, which the criteria source reads, so
    // it is built before bindComparison runs.
    m_targetTabs->addTab(buildAdvancedPage(), QStringLiteral("高级选项"));
    layout->addWidget(m_targetTabs, 1);
    bindComparison();
}

QToolBar *TargetPane::buildAccountRow()
{
    const WindowCommands &commands = *m_context.commands;
    auto *row1 = new QToolBar(this);
    row1->setObjectName(QStringLiteral("_TargetToolbar1"));
    row1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row1->addAction(commands.accountsButton);
    row1->addWidget(new QLabel(QStringLiteral(" 帐号:"), row1));
    m_users = new QComboBox(row1);
    m_users->setObjectName(QStringLiteral("_users"));
    m_users->setMinimumWidth(140);
    row1->addWidget(m_users);
    // activated fires only when the user picks an entry, so reloadAccountChoices can refill the
    // list without choosing an account.
    connect(m_users, &QComboBox::activated, this, &TargetPane::chooseAccount);
    row1->addAction(commands.login);
    row1->addSeparator();
    row1->addAction(commands.targetConfigButton);
    row1->addAction(commands.targetDownloadButton);
    row1->addAction(commands.stockUploadButton);
    row1->addAction(commands.comparisonRefresh);
    row1->addSeparator();
    row1->addAction(commands.list);
    row1->addAction(commands.delist);
    m_otherFunction = new QToolButton(row1);
    m_otherFunction->setObjectName(QStringLiteral("_OtherFunction"));
    // The button starts disabled; applyOtherFunctionState enables it only when there is a session
    // and the comparison page is showing.
    m_otherFunction->setEnabled(false);
    m_otherFunction->setText(QStringLiteral("价格处理功能"));
    // InstantPopup opens the price menu on any click; the button itself triggers nothing.
    m_otherFunction->setPopupMode(QToolButton::InstantPopup);
    auto *priceMenu = new QMenu(m_otherFunction);
    priceMenu->addAction(commands.shortAuthorisation);
    priceMenu->addAction(commands.priceUpload);
    m_otherFunction->setMenu(priceMenu);
    row1->addWidget(m_otherFunction);
    return row1;
}

QToolBar *TargetPane::buildModeRow()
{
    const WindowCommands &commands = *m_context.commands;
    auto *row2 = new QToolBar(this);
    row2->setObjectName(QStringLiteral("_TargetToolbar2"));
    row2->addWidget(new QLabel(QStringLiteral(" 关联值:"), row2));
    m_uniqid = new QComboBox(row2);
    m_uniqid->setObjectName(QStringLiteral("_Uniqid"));
    m_uniqid->setToolTip(
        QStringLiteral("唯一值是作为同步的唯一识别标志,如源与目标不一致,将不能同步到数据."));
    // There is one item per association mode, in mode order, so a drop-down index is the mode
    // number that changeMode takes and mode() returns.
    for (int mode = 0; mode < AssociationModes::kCount; ++mode)
        m_uniqid->addItem(AssociationModes::caption(mode));
    row2->addWidget(m_uniqid);
    row2->addWidget(new QLabel(QStringLiteral(" 库存更新:"), row2));
    m_upgradeStock = new QComboBox(row2);
    m_upgradeStock->setObjectName(QStringLiteral("_UpgradeStock"));
    // Index 0 is StockMode::Full and index 1 is Incremental; the handlers in bindComparison and
    // restoreOptions rely on this order.
    m_upgradeStock->addItems({QStringLiteral("1.全量"), QStringLiteral("2.增量")});
    row2->addWidget(m_upgradeStock);
    m_ignoreError = new QCheckBox(QStringLiteral("执行失败时,跳过错误"), row2);
    m_ignoreError->setObjectName(QStringLiteral("_IgnoreError"));
    m_ignoreError->setToolTip(QStringLiteral("涉及的功能：上架、下架、上传价格"));
    row2->addWidget(m_ignoreError);

    row2->addAction(commands.targetDataButton);
    row2->addSeparator();
    // The plan's two buttons beside the comparison, as on the File menu.
    const std::pair<QAction *, const char *> planButtons[] = {
        {commands.planSettingsButton, "RzBitBtn5"}, {commands.runPlanButton, "RzBitBtn4"}};
    // widgetForAction returns the button the toolbar just made for the action, and that button
    // gets the object name.
    for (const auto &[action, name] : planButtons) {
        row2->addAction(action);
        row2->widgetForAction(action)->setObjectName(QString::fromLatin1(name));
    }

    // The expanding spacer pushes the quota holder to the right end of the row.
    auto *spacer = new QWidget(row2);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row2->addWidget(spacer);
    // A toolbar places only widgets whose action is visible; the box shows and hides itself,
    // so it sits in a holder that the toolbar always places.
    auto *quotaHolder = new QWidget(row2);
    auto *quotaLayout = new QHBoxLayout(quotaHolder);
    quotaLayout->setContentsMargins(0, 0, 0, 0);
    m_quotaBox = new QuotaBox(m_context.log, quotaHolder);
    quotaLayout->addWidget(m_quotaBox);
    // A click on the box fetches the quota again for the account shown in the drop-down.
    connect(m_quotaBox, &QuotaBox::clicked, this, &TargetPane::refreshQuota);
    row2->addWidget(quotaHolder);
    return row2;
}

QWidget *TargetPane::buildAdvancedPage()
{
    auto *advanced = new QWidget(m_targetTabs);
    auto *advancedLayout = new QVBoxLayout(advanced);
    m_noAlias = new QCheckBox(QStringLiteral("下载时不使用别名属性"), advanced);
    m_noAlias->setObjectName(QStringLiteral("_chkEasy"));
    // Each toggle writes parameter 6 at once as "1" or "0" and shows any write error.
    // restoreOptions sets this box with signals blocked, so loading a value does not write it
    // back.
    connect(m_noAlias, &QCheckBox::toggled, this, [this](bool checked) {
        QString error;
        if (!m_context.parameters->write(6, checked ? QStringLiteral("1") : QStringLiteral("0"),
                                         &error))
            m_context.prompter->error(error);
    });
    auto *checkLogin = new QCheckBox(QStringLiteral("登录时检查 淘宝证书 Appkey  权限"), advanced);
    checkLogin->setObjectName(QStringLiteral("chkLogin"));
    // This box holds no state here; it only passes its toggles on as appKeyCheckToggled.
    connect(checkLogin, &QCheckBox::toggled, this, &TargetPane::appKeyCheckToggled);
    m_noOuterId = new QCheckBox(QStringLiteral("下载目标宝贝时，不下载主商家编码"), advanced);
    m_noOuterId->setObjectName(QStringLiteral("_chkNoOuter_id"));
    m_ignoreCheck = new QCheckBox(QStringLiteral("忽略关联值检查"), advanced);
    m_ignoreCheck->setObjectName(QStringLiteral("_chkIgore"));
    // Single-variant products: read as items when the SKU read returns nothing for them.
    auto *itemRows = new QCheckBox(QStringLiteral("下载没有SKU的宝贝(按宝贝同步库存)"), advanced);
    itemRows->setObjectName(QStringLiteral("itemRows"));
    // The stored value is set before the toggled connection exists, so showing it does not store
    // it again.
    itemRows->setChecked(ItemLevelRows::enabled(m_context.data->db()));
    connect(itemRows, &QCheckBox::toggled, this, [this](bool on) {
        QString error;
        if (!ItemLevelRows::store(m_context.data->db(), on, &error))
            m_context.prompter->error(error);
    });
    for (QWidget *w : std::initializer_list<QWidget *>{m_noAlias, checkLogin, m_noOuterId,
                                                       m_ignoreCheck, itemRows})
        advancedLayout->addWidget(w);
    // The stretch keeps the check boxes at the top of the page.
    advancedLayout->addStretch();
    return advanced;
}

bool TargetPane::skipsErrors() const
{
    return m_ignoreError->isChecked();
}

void TargetPane::bindComparison()
{
    // The view calls this on each load to fill in the criteria. The check boxes and formula
    // settings therefore take effect from the next load without further wiring.
    m_comparison->setCriteriaSource([this](ComparisonCriteria &criteria) {
        criteria.account = m_context.settings->CurrentAccount;
        criteria.ignoreCheck = m_ignoreCheck->isChecked();
        criteria.groupWithoutOuterId = m_noOuterId->isChecked();
        criteria.formulas = m_formulas->settings();
    });
    ProgressState &progress = m_context.panels->target();
    // listLoading(true) is emitted before the target panel shows, and listLoading(false) after it
    // hides.
    connect(m_comparison, &ComparisonView::loadingStarted, this, [this](const QString &caption) {
        emit listLoading(true);
        m_context.panels->target().show(caption);
    });
    connect(m_comparison, &ComparisonView::loadingProgress, &progress, &ProgressState::setCaption);
    connect(m_comparison, &ComparisonView::loadingFinished, this, [this] {
        m_context.panels->target().hide();
        emit listLoading(false);
    });
    connect(m_comparison, &ComparisonView::quotaRefreshRequested, this, &TargetPane::refreshQuota);
    // The formulas apply only while the list compares with the source shop.
    connect(m_comparison, &ComparisonView::displayChanged, this, [this](ComparisonDisplay display) {
        // PriceList and StockList are the custom lists; any other display keeps the formula tab
        // enabled.
        const bool customList =
            display == ComparisonDisplay::PriceList || display == ComparisonDisplay::StockList;
        m_targetTabs->setTabEnabled(m_targetTabs->indexOf(m_formulas), !customList);
    });
    connect(m_comparison, &ComparisonView::stockModeChanged, this, &TargetPane::applyStockModeLook);
    // The tab is found with indexOf, so the right tab is renamed whatever its position.
    connect(m_formulas, &FormulaTabView::captionChanged, this, [this](const QString &caption) {
        m_targetTabs->setTabText(m_targetTabs->indexOf(m_formulas), caption);
    });
    // Every tab change goes through handlePageChanged, which may ask about unsaved formulas.
    connect(m_targetTabs, &QTabWidget::currentChanged, this, &TargetPane::handlePageChanged);

    QAction *refresh = m_context.commands->comparisonRefresh;
    // The refresh command is enabled here, together with its connection to reload.
    refresh->setEnabled(true);
    connect(refresh, &QAction::triggered, m_comparison, &ComparisonView::reload);

    // The market host is read from the configuration once, when the binding is made.
    m_comparison->setMarketHost(m_context.data->config().value(AppConfig::Key::MarketHost));
    connect(m_comparison, &ComparisonView::downloadedDataRequested, this,
            &TargetPane::showDownloadedTargetData);
    // The menu item and the toolbar button open the same viewer.
    for (QAction *viewer :
         {m_context.commands->targetDataMenu, m_context.commands->targetDataButton}) {
        viewer->setEnabled(true);
        connect(viewer, &QAction::triggered, this, &TargetPane::showDownloadedTargetData);
    }
    // Cancel on the target panel unlocks the window and shows the list again; Cancel on the
    // source panel reloads it too, once the source side's own handling is done.
    connect(&progress, &ProgressState::cancelled, this, [this] {
        emit listLoading(false);
        m_comparison->reload();
    });
    // The connection is queued, so the reload runs after every directly connected cancel handler
    // on the source panel has returned.
    connect(&m_context.panels->source(), &ProgressState::cancelled, m_comparison,
            &ComparisonView::reload, Qt::QueuedConnection);

    connect(m_uniqid, &QComboBox::activated, this, [this](int index) {
        // A cancel left on the target panel is cleared before the mode change.
        m_context.panels->target().clearCancelRequest();
        // When the view refuses the change, the drop-down goes back to the view's current mode.
        // The blocker keeps that reset from emitting index-change signals.
        if (!m_comparison->changeMode(index)) {
            const QSignalBlocker blocker(m_uniqid);
            m_uniqid->setCurrentIndex(m_comparison->mode());
        }
        // The drop-down is coloured after either outcome, so its colour matches the index now
        // shown.
        colourModeCombo(m_uniqid);
    });
    connect(m_upgradeStock, &QComboBox::activated, this, [this](int index) {
        // Index 1 means Incremental and any other index means Full. On a refusal,
        // setCurrentIndex(bool) maps Incremental back to 1 and Full to 0.
        if (!m_comparison->changeStockMode(index == 1 ? StockMode::Incremental : StockMode::Full)) {
            const QSignalBlocker blocker(m_upgradeStock);
            m_upgradeStock->setCurrentIndex(m_comparison->stockMode() == StockMode::Incremental);
        }
        colourModeCombo(m_upgradeStock);
    });
}

void TargetPane::restoreOptions()
{
    const QSqlDatabase db = m_context.data->db();
    // Parameter 6 is seeded with "1" and its caption before SimpleSkuMode reads it.
    m_context.parameters->seed(6, QStringLiteral("1"), QStringLiteral("使用简易sku(尺码)"));
    {
        // Blocked so that setting the stored value does not run the toggled handler, which would
        // write the value back.
        const QSignalBlocker blocker(m_noAlias);
        m_noAlias->setChecked(SimpleSkuMode::load(db));
    }
    const int mode = ComparisonParameters::loadMode(db);
    const StockMode stockMode = ComparisonParameters::loadStockMode(db);
    const bool uniqueOnly = ComparisonParameters::loadUniqueOnly(db);
    {
        // Both drop-downs are set silently; the view gets the same values through restoreOptions
        // below.
        const QSignalBlocker modeBlocker(m_uniqid);
        const QSignalBlocker stockBlocker(m_upgradeStock);
        m_uniqid->setCurrentIndex(mode);
        m_upgradeStock->setCurrentIndex(stockMode == StockMode::Incremental ? 1 : 0);
    }
    // No handler ran while signals were blocked, so the drop-downs are coloured here.
    colourModeCombo(m_uniqid);
    colourModeCombo(m_upgradeStock);
    // mode serves as both the drop-down index and the view's mode, which is the numbering the mode
    // row was built with.
    m_comparison->restoreOptions(mode, stockMode, uniqueOnly);
    m_formulas->load();
}

void TargetPane::colourModeCombo(QComboBox *combo)
{
    // For example, the stock drop-down on Incremental (index 1) gets kModeOther, while any
    // drop-down at index 0 gets kModeZero.
    const QColor colour = combo->currentIndex() != 0 ? kModeOther : kModeZero;
    // The style sheet is set on this drop-down alone and replaces any earlier one.
    combo->setStyleSheet(QStringLiteral("QComboBox { background: %1; }").arg(colour.name()));
}

void TargetPane::applyStockModeLook(StockMode mode)
{
    const int page = m_targetTabs->indexOf(m_comparison);
    m_targetTabs->setTabText(page, ComparisonView::tabCaption(mode));
    // The page's tab wears the stock drop-down's colour in incremental mode.
    m_targetTabs->tabBar()->setStyleSheet(
        mode == StockMode::Incremental ? QStringLiteral("QTabBar::tab:first { background: %1; }")
                                             .arg(ComparisonView::modeColour(1).name())
                                       : QString());
}

void TargetPane::handlePageChanged(int)
{
    // currentChanged arrives after the switch, so the new page is already showing when the
    // question is asked.
    if (m_formulas->isChanged()) {
        if (m_context.prompter->question(Prompter::defaultCaption(),
                                         FormulaTabView::leaveQuestion())) {
            // On yes, the formulas are stored first, and then the list is refreshed with them
            // while keeping the typed keyword.
            m_formulas->store();
            m_comparison->refreshWithKeyword();
        } else {
            // The changes are dropped and the list shows what is stored; nothing else of the
            // page change happens.
            m_formulas->load();
            m_comparison->refreshWithKeyword();
            return;
        }
    }
    // This is reached when no changes were pending or the changes were stored.
    applyOtherFunctionState();
}

void TargetPane::setSessionCommandsEnabled(bool enabled)
{
    // The flag is remembered because the button also depends on the current page, which changes
    // separately.
    m_sessionCommands = enabled;
    applyOtherFunctionState();
}

void TargetPane::applyOtherFunctionState()
{
    // The price functions belong to the comparison page, and need a session.
    m_otherFunction->setEnabled(m_sessionCommands && m_targetTabs->currentIndex() == 0);
}

void TargetPane::refreshQuota()
{
    // The account comes from the drop-down's text; when quotaUrl returns empty, the box hides
    // instead of fetching.
    m_quotaBox->refresh(ServiceCommands::quotaUrl(*m_context.settings, m_context.data->config(),
                                                  m_users->currentText()));
}

void TargetPane::reloadAccountChoices()
{
    // The choices are reloaded with the no-alias setting, and the drop-down is rebuilt from the
    // choice's names and its current index.
    m_context.accountChoice->reload(m_noAlias->isChecked());
    // Blocked so clearing and refilling the drop-down emits nothing.
    const QSignalBlocker blocker(m_users);
    m_users->clear();
    m_users->addItems(m_context.accountChoice->names());
    m_users->setCurrentIndex(m_context.accountChoice->currentIndex());
}

void TargetPane::chooseAccount(int index)
{
    // Called only from the drop-down's activated signal, so the drop-down text already names the
    // new account when refreshQuota reads it.
    m_context.accountChoice->choose(index);
    refreshQuota();
    // The new account's rows, still filtered by what the user typed.
    m_comparison->refreshWithKeyword();
}

QString TargetPane::loginNeededMessage(const QString &account)
{
    // The account is trimmed first, so " shop01 " appears in the message as shop01.
    return QStringLiteral("帐号 %1 尚未登录,请先点击\"登录\".").arg(Text::trimmed(account));
}

void TargetPane::startTargetDownload()
{
    // The checks run in order and stop at the first failure: busy (silently), then no account,
    // then no session key. All of them come before the job's own confirmation question.
    if (m_context.isBusy())
        return;
    const SessionSettings &settings = *m_context.settings;
    Prompter &prompter = *m_context.prompter;
    if (Text::trimmed(settings.CurrentAccount).isEmpty()) {
        prompter.warning(QStringLiteral("请选择登录帐号."));
        return;
    }
    // The own shop's items are read with the session of a login.
    if (settings.SessionKey.isEmpty()) {
        prompter.warning(loginNeededMessage(settings.CurrentAccount));
        return;
    }
    TargetDownloadJob::Options options;
    // A checked no-alias box selects Simple mode; otherwise the mode is Full.
    options.mode =
        m_noAlias->isChecked() ? TargetDownloadJob::Mode::Simple : TargetDownloadJob::Mode::Full;
    options.noOuterId = m_noOuterId->isChecked();
    options.readBatch = ReadBatch::fromConfig(m_context.data->config());
    TargetDownloadJob::Hooks hooks;
    hooks.confirm = [&prompter] {
        return prompter.question(Prompter::defaultCaption(),
                                 QStringLiteral("是否 “使用[目标店铺配置]下载目标店铺宝贝列表”?"));
    };
    // When the job ends, both the quota box and the list are refreshed.
    hooks.ended = [this](const TargetDownloadSummary &) {
        refreshQuota();
        m_comparison->reload();
    };
    const auto started = m_context.engine->start(
        std::make_unique<TargetDownloadJob>(m_context.data->db(), settings.CurrentAccount, prompter,
                                            m_context.log, options, std::move(hooks)));
    // Only a Busy result is reported here.
    if (started == PipelineEngine::StartResult::Busy)
        prompter.warning(PipelineEngine::busyMessage());
}

void TargetPane::showDownloadedTargetData()
{
    if (m_context.isBusy())
        return;
    m_context.panels->target().clearCancelRequest();
    // The viewer is made once, with the main window as parent, and then kept. Its account getter
    // reads the current account each time it is called.
    if (!m_targetDataViewer) {
        m_targetDataViewer = new TargetDataViewerDialog(
            m_context.data->db(), *m_context.prompter,
            [settings = m_context.settings] { return settings->CurrentAccount; },
            m_context.data->config().value(AppConfig::Key::MarketHost), window());
        // Application modal: while the viewer is shown, it blocks input to the other windows.
        m_targetDataViewer->setWindowModality(Qt::ApplicationModal);
    }
    m_targetDataViewer->show();
    m_targetDataViewer->raise();
}
