#pragma once

#include "source/ShopSearchParser.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

class Browser;
class DebugLog;
class ProgressState;
class Prompter;

// A shop search as a chain: load a search page in the browser, wait for it, parse it, and
// after a short pause load the next page, until the parser ends the search or the user
// cancels. The wait for a page has a time limit: a page still loading then is stopped and
// parsed as far as it came, so a page that never completes cannot hold the search up.
// Cancel ends the wait at once; the page is then not parsed.
class ShopSearch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShopSearch)

public:
    struct Timing
    {
        int pageStepMs = 200;    // pause before the next page
        int slowDelayMs = 6000;  // extra wait after navigating when the slow option is on
        int loadLimitMs = 60000; // longest wait for a page to complete
    };

    struct Request
    {
        ShopSearchParser::ShopType type = ShopSearchParser::ShopType::Ordinary;
        QString address; // as checkAddress() cut it
        QString keyword; // trimmed, not encoded
        bool slowDelay = false;
        bool httpsMallLinks = true;
    };

    enum class Outcome {
        AddRequested, // the user chose to add the lines found at once
        Kept,         // the user said No: the lines stay for review
        NothingFound, // old layout: no result at all (a message was shown)
        Cancelled,
    };
    Q_ENUM(Outcome)

    // `panel` is the dialog's progress panel; its Cancel ends the search. `log` may be null.
    // All references must outlive the search.
    ShopSearch(Browser &browser, Prompter &prompter, ProgressState &panel, DebugLog *log,
               ShopSearchParser::Hosts hosts, QObject *parent = nullptr);

    // The page decides whether another follows: a search never reads more pages than this,
    // and a page whose number is not the one asked for ends it.
    static constexpr int kMaxPages = 200;

    void setTiming(const Timing &timing) { m_timing = timing; }
    void setHosts(const ShopSearchParser::Hosts &hosts) { m_hosts = hosts; }

    void start(const Request &request);
    bool isRunning() const { return m_running; }
    // Stops the search without a message (the dialog closes).
    void stop();

    QStringList lines() const { return m_lines; }

signals:
    void linesCleared();
    void lineAdded(const QString &line);
    // The search is over; on AddRequested the panel is still shown for the adding.
    void finished(ShopSearch::Outcome outcome);

private:
    void load(const ShopSearchParser::PageRequest &page);
    void handleDocumentCompleted();
    void handleDelayElapsed();
    void handleLoadLimit();
    void takeDocument();
    void handlePage(const QString &page);
    void handleCurrentLayout(const QString &page);
    void handleOldLayout(const QString &page);
    void addLines(const QStringList &lines);
    void loadNextPage();
    void askToAdd(int found);
    void end(Outcome outcome);
    void handleCancelled();

    Browser &m_browser;
    Prompter &m_prompter;
    ProgressState &m_panel;
    DebugLog *m_log;
    ShopSearchParser::Hosts m_hosts;
    Timing m_timing;
    Request m_request;

    QTimer m_pageTimer;
    QTimer m_delayTimer;
    QTimer m_limitTimer;

    QStringList m_lines;
    int m_page = 0;
    int m_pagesRead = 0;
    int m_totalFound = 0;
    int m_pages = 0;
    bool m_running = false;
    bool m_cancelled = false;
    bool m_waiting = false;
    bool m_complete = false;
    // Counts the pages asked for, so a document that arrives for an earlier one is dropped.
    quint64 m_generation = 0;
};
