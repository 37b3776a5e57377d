/*
 * Collects item page addresses in a list, typed by the user or streamed in by a ShopSearch driving
 * a Browser, and stores them through ItemUrlList for the side and group that prepare set. prepare
 * must run before each showing: it fixes m_side and m_groupId and reloads the shop address,
 * keyword and type from that side's parameter rows. A search checks and saves those fields,
 * creates the browser and the ShopSearch on first use, and fills the list. A finished search that
 * asks to add and the add button both store the lines through addLines. ProgressState and DebugLog
 * drive the progress panel and the hidden debug view through signals connected in the constructor.
 */
#include "source/AddUrlDialog.h"

#include "session/Prompter.h"
#include "source/ItemUrlList.h"
#include "source/WebEngineBrowser.h"
#include "store/AppConfig.h"
#include "store/ParameterStore.h"
#include "store/TextHelpers.h"
#include "ui/ProgressPanel.h"
#include "ui/WindowPlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ShopSearchParser::ShopType;

namespace {
// Parameter codes of the shop address, keyword and shop type, per side.
struct SearchCodes
{
    int address;
    int keyword;
    int type;
};
SearchCodes searchCodes(int side)
{
    // Side 1 keeps its search fields in rows 20 to 22; any other side uses rows 10 to 12.
    return side == 1 ? SearchCodes{20, 21, 22} : SearchCodes{10, 11, 12};
}
} // namespace

AddUrlDialog::AddUrlDialog(QSqlDatabase db, const AppConfig &config, Prompter &prompter,
                           QWidget *parent)
    : QDialog(parent)
    , m_db(std::move(db))
    , m_config(config)
    , m_prompter(prompter)
{
    WindowPlacement::centreOnShow(this);
    setObjectName(u"TfrmFormAddURL"_s);
    buildLayout();
    // The progress panel is laid over the URL list while it is visible, so the list cannot be
    // edited during a search or an add.
    connect(&m_progress, &ProgressState::visibleChanged, m_panel, [this](bool visible) {
        if (visible)
            m_panel->showOver(m_url);
        else
            m_panel->hide();
    });
    connect(&m_progress, &ProgressState::captionChanged, m_panel, &ProgressPanel::setCaption);
    connect(m_panel, &ProgressPanel::cancelClicked, &m_progress, &ProgressState::cancel);
    connect(&m_log, &DebugLog::visibleChanged, m_debug, &QWidget::setVisible);
    connect(&m_log, &DebugLog::lineAppended, m_debug, &QPlainTextEdit::appendPlainText);
    connect(&m_log, &DebugLog::cleared, m_debug, &QPlainTextEdit::clear);
}

AddUrlDialog::~AddUrlDialog()
{
    // The search refers to the browser; it goes first.
    m_search.reset();
}

void AddUrlDialog::buildLayout()
{
    setWindowTitle(u"添加单个宝贝链接(URL)"_s);
    resize(760, 480);

    m_searchBar = new QWidget(this);
    m_searchBar->setObjectName(u"_PanelSearch"_s);
    auto *bar = new QHBoxLayout(m_searchBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_type = new QComboBox(m_searchBar);
    m_type->setObjectName(u"_Type"_s);
    m_type->addItems(ShopSearchParser::shopTypeCaptions());
    m_taobaoUrl = new QLineEdit(m_searchBar);
    m_taobaoUrl->setObjectName(u"_TaobaoURL"_s);
    m_keyword = new QLineEdit(m_searchBar);
    m_keyword->setObjectName(u"_Keyword"_s);
    m_searchButton = new QPushButton(u"搜索"_s, m_searchBar);
    m_searchButton->setObjectName(u"_Search"_s);
    bar->addWidget(new QLabel(u"店铺类型:"_s, m_searchBar));
    bar->addWidget(m_type);
    bar->addWidget(new QLabel(u" 淘宝店铺地址:"_s, m_searchBar));
    bar->addWidget(m_taobaoUrl, 2);
    bar->addWidget(new QLabel(u"关键字: "_s, m_searchBar));
    bar->addWidget(m_keyword, 1);
    bar->addWidget(m_searchButton);

    m_url = new QPlainTextEdit(this);
    m_url->setObjectName(u"_URL"_s);
    m_url->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_debug = new QPlainTextEdit(this);
    m_debug->setObjectName(u"_Debug"_s);
    m_debug->setReadOnly(true);
    m_debug->setMaximumBlockCount(2000);
    m_debug->hide();

    m_check = new QCheckBox(u"使用自动校正宝贝地址功能"_s, this);
    m_check->setObjectName(u"_check"_s);
    m_delay = new QCheckBox(u"访问淘宝较慢，启用延迟搜索"_s, this);
    m_delay->setObjectName(u"_delay"_s);
    m_chkhttps = new QCheckBox(u"HTTPS加密"_s, this);
    m_chkhttps->setObjectName(u"_chkhttps"_s);
    for (QCheckBox *box : {m_check, m_delay, m_chkhttps})
        box->setChecked(true);
    m_startDownload = new QPushButton(u"添加至下载源"_s, this);
    m_startDownload->setObjectName(u"_StartDownload"_s);
    auto *cancel = new QPushButton(u"取消"_s, this);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_check);
    bottom->addWidget(m_delay);
    bottom->addWidget(m_chkhttps);
    bottom->addStretch();
    bottom->addWidget(m_startDownload);
    bottom->addWidget(cancel);

    m_status = new QLabel(this);
    m_status->setObjectName(u"_StatusBar"_s);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_searchBar);
    layout->addWidget(new QLabel(u"请输入要下载的宝贝地址(一行一个宝贝地址):"_s, this));
    layout->addWidget(m_url, 3);
    layout->addWidget(m_debug, 1);
    layout->addLayout(bottom);
    layout->addWidget(m_status);

    m_panel = new ProgressPanel(this);
    m_panel->setObjectName(u"_ProcessPanel"_s);
    m_panel->setCaption(u"正在搜索中"_s);

    connect(m_url, &QPlainTextEdit::textChanged, this, &AddUrlDialog::updateCount);
    connect(m_searchButton, &QPushButton::clicked, this, &AddUrlDialog::search);
    connect(m_startDownload, &QPushButton::clicked, this, &AddUrlDialog::addUrlList);
    connect(cancel, &QPushButton::clicked, this, &AddUrlDialog::reject);
    auto *debugKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I), this);
    connect(debugKey, &QShortcut::activated, &m_log, &DebugLog::toggleVisible);
    updateCount();
}

void AddUrlDialog::setBrowser(Browser *browser)
{
    // The search refers to the old browser, so it is dropped before the owned browser it might
    // point at is destroyed; the next search builds a new one on the given browser.
    m_search.reset();
    m_ownBrowser.reset();
    m_browser = browser;
}

void AddUrlDialog::setSearchTiming(const ShopSearch::Timing &timing)
{
    // Kept so that a search created later starts with the same timing.
    m_timing = timing;
    if (m_search)
        m_search->setTiming(timing);
}

ItemUrlList AddUrlDialog::urlList() const
{
    return ItemUrlList::fromConfig(m_config);
}

// Example: "a\r\nb\n" becomes "a\nb\n", splits into "a", "b", "", and the trailing empty piece is
// dropped, giving 2 lines. A lone "\n" gives one empty line, and empty text gives none; blank
// lines in the middle still count.
QStringList AddUrlDialog::linesOf(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString normalised = text;
    normalised.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    QStringList lines = normalised.split(u'\n');
    // A line break at the very end starts no new line.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void AddUrlDialog::updateCount()
{
    m_status->setText(u"共 "_s + QString::number(linesOf(m_url->toPlainText()).size()) + u" 项"_s);
}

void AddUrlDialog::prepare(int side, qint64 groupId, const QString &caption, bool withSearch)
{
    if (m_search)
        m_search->stop();
    m_progress.hide();
    // Any side other than 1 is treated as 0, so searchCodes always receives 0 or 1.
    m_side = side == 1 ? 1 : 0;
    m_groupId = groupId;
    setWindowTitle(caption.isEmpty() ? u"添加单个宝贝链接(URL)"_s : caption);
    m_searchBar->setVisible(withSearch);

    ParameterStore parameters(m_db);
    // Row 12 is seeded on every opening, while rows 20 to 22 are seeded together only when row 20
    // does not yet exist.
    parameters.seed(12, u"0"_s, u"添加淘宝店铺地址-店铺类型"_s);
    if (!parameters.exists(20)) {
        parameters.seed(20, u""_s, u"添加淘宝店铺地址"_s);
        parameters.seed(21, u""_s, u"添加淘宝店铺地址-关键字"_s);
        parameters.seed(22, u"0"_s, u"添加淘宝店铺地址-店铺类型"_s);
    }
    const SearchCodes codes = searchCodes(m_side);
    m_taobaoUrl->setText(Text::trimmed(parameters.read(codes.address)));
    m_keyword->setText(Text::trimmed(parameters.read(codes.keyword)));
    // A stored type that is not a number reads as 0 through toInt before shopTypeOf maps it.
    m_type->setCurrentIndex(int(ShopSearchParser::shopTypeOf(parameters.read(codes.type).toInt())));
    m_url->clear();
    updateCount();
}

bool AddUrlDialog::addLines(const QStringList &lines)
{
    // The callback's processEvents lets the caption repaint, and lets the panel's cancel button be
    // clicked, between lines; with i = 2 and count = 10 the caption ends in "(3/10)".
    m_progress.show(u"正在添加至下载源..."_s);
    QString error;
    const int added = urlList().add(
        m_db, m_side, m_groupId, lines,
        [this](int i, int count) {
            m_progress.setCaption(u"正在添加至下载源...("_s + QString::number(i + 1) + u"/"_s +
                                  QString::number(count) + u")"_s);
            QCoreApplication::processEvents();
        },
        &error);
    m_progress.hide();
    // ItemUrlList::add reports a database failure as a negative count, and the dialog then stays
    // open.
    if (added < 0) {
        m_prompter.error(error);
        return false;
    }
    return true;
}

void AddUrlDialog::addUrlList()
{
    // The user takes the list as it stands: a search under way must not change it any more.
    stopSearch();
    const ItemUrlList list = urlList();
    // A list of only blanks and line breaks counts as empty, even though linesOf would count its
    // lines.
    if (Text::trimmed(m_url->toPlainText()).isEmpty()) {
        m_prompter.warning(list.emptyListWarning());
        m_url->setFocus();
        return;
    }
    QStringList lines = linesOf(m_url->toPlainText());
    // Correction runs before validation, so the warning judges the lines as they would be stored.
    if (m_check->isChecked()) {
        for (QString &line : lines)
            line = ItemUrlList::autoCorrect(line);
    }
    const QString invalid = list.invalidLinesWarning(lines);
    if (!invalid.isEmpty()) {
        // The user's own text stays, so the named line can be found and mended.
        m_prompter.warning(invalid);
        m_url->setFocus();
        return;
    }
    // The corrected lines are shown only once all are valid, so the user confirms exactly what
    // will be added.
    if (m_check->isChecked())
        m_url->setPlainText(lines.join(u'\n'));
    // Answering no leaves the dialog open with the list as shown.
    if (!m_prompter.question(Prompter::defaultCaption(), u"是否确认添加至下载源?"_s))
        return;
    if (addLines(lines))
        accept();
}

void AddUrlDialog::search()
{
    if (m_search && m_search->isRunning())
        m_search->stop();
    const ShopType type = ShopSearchParser::shopTypeOf(m_type->currentIndex());
    const ShopSearchParser::Hosts hosts = ShopSearchParser::Hosts::fromConfig(m_config);
    const ShopSearchParser::AddressCheck check =
        ShopSearchParser::checkAddress(m_taobaoUrl->text(), type, hosts);
    // The typed text is written back even on failure, so the field shows what checkAddress made of
    // it.
    m_taobaoUrl->setText(check.typed);
    if (!check.ok()) {
        m_prompter.warning(check.warning);
        m_taobaoUrl->setFocus();
        if (check.selectField)
            m_taobaoUrl->selectAll();
        return;
    }
    m_taobaoUrl->setText(check.address);

    const QString keyword = Text::trimmed(m_keyword->text());
    const SearchCodes codes = searchCodes(m_side);
    ParameterStore parameters(m_db);
    // The fields are saved before the search starts, so the next prepare for this side refills
    // them even if the search fails.
    parameters.write(codes.address, check.address);
    // A null text would be bound as NULL, which the column refuses.
    parameters.write(codes.keyword, keyword.isNull() ? u""_s : keyword);
    parameters.write(codes.type, QString::number(int(type)));

    // With no browser given, the dialog creates and owns one on the first search and keeps it for
    // later searches.
    if (!m_browser) {
        auto browser = std::make_unique<WebEngineBrowser>();
        browser->setNavigationHosts(NavigationHosts::fromConfig(m_config));
        m_ownBrowser = std::move(browser);
        m_browser = m_ownBrowser.get();
        const QString notice = WebEngineBrowser::sandboxNotice();
        if (!notice.isEmpty())
            m_log.append(notice);
    }
    // The ShopSearch and its signal connections are made once; later searches reuse it, and the
    // hosts are re-read from the configuration and handed over on each search.
    if (!m_search) {
        m_search = std::make_unique<ShopSearch>(*m_browser, m_prompter, m_progress, &m_log, hosts);
        m_search->setTiming(m_timing);
        connect(m_search.get(), &ShopSearch::linesCleared, m_url, &QPlainTextEdit::clear);
        connect(m_search.get(), &ShopSearch::lineAdded, m_url, &QPlainTextEdit::appendPlainText);
        connect(m_search.get(), &ShopSearch::finished, this, &AddUrlDialog::handleSearchFinished);
    }
    m_search->setHosts(hosts);
    ShopSearch::Request request;
    request.type = type;
    request.address = check.address;
    request.keyword = keyword;
    request.slowDelay = m_delay->isChecked();
    request.httpsMallLinks = m_chkhttps->isChecked();
    m_search->start(request);
}

void AddUrlDialog::handleSearchFinished(ShopSearch::Outcome outcome)
{
    // Any other outcome leaves the dialog open with whatever lines the search added.
    if (outcome != ShopSearch::Outcome::AddRequested)
        return;
    // The lines come from the search itself, not from the edit, so manual edits to the list made
    // after the search are not used here.
    if (addLines(m_search->lines()))
        accept();
}

void AddUrlDialog::stopSearch()
{
    if (m_search && m_search->isRunning()) {
        m_search->stop();
        // The panel is hidden here because a stopped search may leave it visible.
        m_progress.hide();
    }
}

void AddUrlDialog::done(int result)
{
    stopSearch();
    // Hidden again in case an add left the panel visible without a search running.
    m_progress.hide();
    QDialog::done(result);
}
