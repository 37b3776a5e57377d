/*
 * Steers the embedded browser through a shop's search result pages, parses each one with the
 * parser for the request's layout, and emits each item line not seen before. start loads the first
 * page. A document is taken once the browser completes it and any slow delay has run out, or when
 * the load limit fires; its HTML then arrives through a callback and is parsed, and the page timer
 * loads the next page. The search ends with the add question or a cancellation, and m_generation,
 * raised on each load and stop, makes late HTML callbacks drop out.
 */
#include "source/ShopSearch.h"

#include "api/DebugLog.h"
#include "api/ProgressState.h"
#include "session/Prompter.h"
#include "source/Browser.h"

#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace ShopSearchParser;

ShopSearch::ShopSearch(Browser &browser, Prompter &prompter, ProgressState &panel, DebugLog *log,
                       Hosts hosts, QObject *parent)
    : QObject(parent)
    , m_browser(browser)
    , m_prompter(prompter)
    , m_panel(panel)
    , m_log(log)
    , m_hosts(std::move(hosts))
{
    // All three timers are single-shot; each load starts them again.
    for (QTimer *timer : {&m_pageTimer, &m_delayTimer, &m_limitTimer})
        timer->setSingleShot(true);
    connect(&m_pageTimer, &QTimer::timeout, this, &ShopSearch::loadNextPage);
    connect(&m_delayTimer, &QTimer::timeout, this, &ShopSearch::handleDelayElapsed);
    connect(&m_limitTimer, &QTimer::timeout, this, &ShopSearch::handleLoadLimit);
    connect(&m_browser, &Browser::documentCompleted, this, &ShopSearch::handleDocumentCompleted);
    connect(&m_panel, &ProgressState::cancelled, this, &ShopSearch::handleCancelled);
}

void ShopSearch::start(const Request &request)
{
    m_request = request;
    m_cancelled = false;
    m_running = true;
    m_page = 0;
    m_pagesRead = 0;
    m_totalFound = 0;
    m_pages = 0;
    m_lines.clear();
    emit linesCleared();
    m_panel.clearCancelRequest();
    m_panel.show(u"正在搜索中..."_s);
    load(firstPage(request.type, request.address, request.keyword));
}

void ShopSearch::stop()
{
    if (!m_running)
        return;
    m_cancelled = true;
    m_pageTimer.stop();
    m_delayTimer.stop();
    m_limitTimer.stop();
    // The browser is stopped only while a load is still awaited; raising the generation discards
    // any HTML callback already requested.
    if (m_waiting)
        m_browser.stop();
    m_waiting = false;
    m_running = false;
    ++m_generation;
}

void ShopSearch::handleCancelled()
{
    if (!m_running)
        return;
    stop();
    emit finished(Outcome::Cancelled);
}

void ShopSearch::load(const PageRequest &page)
{
    const QString url = page.url();
    if (m_log)
        m_log->append(url);
    ++m_generation;
    m_waiting = true;
    m_complete = false;
    // With a slow delay, the load limit is extended by the delay: a 30000 ms limit and a 5000 ms
    // delay give 35000 ms.
    const bool delay = m_request.slowDelay && m_timing.slowDelayMs > 0;
    m_browser.navigate(QUrl(url));
    if (delay)
        m_delayTimer.start(m_timing.slowDelayMs);
    m_limitTimer.start(m_timing.loadLimitMs + (delay ? m_timing.slowDelayMs : 0));
}

void ShopSearch::handleDocumentCompleted()
{
    if (!m_waiting)
        return;
    m_complete = true;
    // While the delay is still running, handleDelayElapsed takes the document when it fires; if
    // the delay has already run out, the document is taken now.
    if (!m_delayTimer.isActive())
        takeDocument();
}

void ShopSearch::handleDelayElapsed()
{
    if (m_waiting && m_complete)
        takeDocument();
}

void ShopSearch::handleLoadLimit()
{
    if (!m_waiting)
        return;
    // Whatever arrived of the page is parsed; the rest of the load is given up.
    m_waiting = false;
    m_browser.stop();
    takeDocument();
}

void ShopSearch::takeDocument()
{
    m_waiting = false;
    m_delayTimer.stop();
    m_limitTimer.stop();
    const quint64 generation = m_generation;
    QPointer<ShopSearch> self(this);
    // The HTML arrives later; the QPointer and the generation check drop it if the object is gone,
    // the search has stopped, or another load has begun.
    m_browser.requestDocumentHtml([self, generation](const QString &html) {
        if (self && self->m_running && !self->m_cancelled && self->m_generation == generation)
            self->handlePage(html);
    });
}

void ShopSearch::handlePage(const QString &page)
{
    if (m_log && m_log->isVisible())
        m_log->append(page);
    if (m_request.type == ShopType::OldLayout)
        handleOldLayout(page);
    else
        handleCurrentLayout(page);
}

void ShopSearch::addLines(const QStringList &lines)
{
    for (const QString &line : lines) {
        // Lines already collected in this search are not emitted again.
        if (m_lines.contains(line))
            continue;
        m_lines.append(line);
        emit lineAdded(line);
    }
}

void ShopSearch::handleCurrentLayout(const QString &page)
{
    const CurrentLayoutPage parsed =
        parseCurrentLayout(page, m_request.type, m_hosts, m_request.httpsMallLinks);
    // The first page names where the search starts; every later one must be the page asked
    // for, or a page that keeps naming itself would be read for ever.
    const bool expected = m_page == 0 || parsed.pageNumber == m_page;
    ++m_pagesRead;
    m_page = parsed.pageNumber;
    addLines(parsed.lines);
    m_panel.setCaption(u"正在搜索中...(第"_s + QString::number(m_page) + u"页) 找到:"_s +
                       QString::number(m_lines.size()));
    // A page number below 1 ends the search.
    if (m_page >= 1 && expected && m_pagesRead < kMaxPages) {
        ++m_page;
        m_pageTimer.start(m_timing.pageStepMs);
        return;
    }
    askToAdd(int(m_lines.size()));
}

void ShopSearch::handleOldLayout(const QString &page)
{
    const OldLayoutPage parsed = parseOldLayout(page, m_hosts);
    const QString nothing =
        u"完成搜索,共搜索到 0 个符合条件的商品.\r\n（友情提示：请注意检查选择店铺类型是否正确）"_s;
    // Only the first page, while nothing has been found yet, supplies the page count and the
    // total; later pages keep them.
    if (m_totalFound == 0) {
        m_pages = parsed.pageCount();
        m_totalFound = parsed.total();
        m_page = 1;
        if (m_totalFound == 0) {
            m_prompter.information(nothing);
            end(Outcome::NothingFound);
            return;
        }
    }
    if (!parsed.hasLinks) {
        m_prompter.information(u"[1]"_s + nothing);
        end(Outcome::NothingFound);
        return;
    }
    addLines(parsed.lines);
    m_panel.setCaption(u"正在搜索中...("_s + QString::number(m_lines.size()) + u"/"_s +
                       QString::number(m_totalFound) + u")"_s);
    // Example: with 3 pages, m_page becomes 4 after page 3, which is above m_pages, so the user is
    // asked; the reported total is offered, not the number of lines collected.
    ++m_page;
    // A page count that cannot be read ends the search as well, rather than leaving the
    // panel up with nothing to wait for.
    if (m_totalFound > 0 && m_pages > 0 && m_pages >= m_page && m_page <= kMaxPages)
        m_pageTimer.start(m_timing.pageStepMs);
    else
        askToAdd(m_totalFound);
}

void ShopSearch::loadNextPage()
{
    // A page timer that fires after a stop or a cancellation loads nothing.
    if (m_cancelled || !m_running)
        return;
    load(nextPage(m_request.type, m_request.address, m_request.keyword, m_page));
}

void ShopSearch::askToAdd(int found)
{
    const bool add = m_prompter.question(Prompter::defaultCaption(),
                                         u"完成搜索,共搜索到 "_s + QString::number(found) +
                                             u" 个符合条件的商品.是否马上加入下载源?"_s);
    // Adding leaves the panel shown; only end() hides it.
    if (add) {
        m_running = false;
        emit finished(Outcome::AddRequested);
        return;
    }
    end(Outcome::Kept);
}

void ShopSearch::end(Outcome outcome)
{
    m_running = false;
    m_panel.hide();
    emit finished(outcome);
}
