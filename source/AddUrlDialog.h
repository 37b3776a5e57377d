#pragma once

#include "api/DebugLog.h"
#include "api/ProgressState.h"
#include "source/ShopSearch.h"

#include <memory>

#include <QDialog>
#include <QSqlDatabase>

class AppConfig;
class Browser;
class ItemUrlList;
class ProgressPanel;
class Prompter;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The add-URL dialog (TfrmFormAddURL): item page addresses pasted one a line, or found by a
// search of a shop's own search pages in the embedded browser, are added as configured items
// of one side and group. Created once and kept; each opening reloads the search fields from
// the parameters and empties the list. Closes with Accepted when items were added.
class AddUrlDialog final : public QDialog
{
    Q_OBJECT

public:
    // `config` supplies the item hosts and shop domains; it must outlive the dialog.
    AddUrlDialog(QSqlDatabase db, const AppConfig &config, Prompter &prompter,
                 QWidget *parent = nullptr);
    ~AddUrlDialog() override;

    // The browser of the shop search; by default a Qt WebEngine page created on the first
    // search. Not owned.
    void setBrowser(Browser *browser);
    void setSearchTiming(const ShopSearch::Timing &timing);

    // Opening steps: the side, the target group and the caption; creates the parameter rows
    // the dialog needs, fills the search fields and empties the list. `withSearch` shows the
    // search bar.
    void prepare(int side, qint64 groupId, const QString &caption, bool withSearch);

    // "添加至下载源" and "搜索", public for the tests.
    void addUrlList();
    void search();

    int side() const { return m_side; }
    qint64 groupId() const { return m_groupId; }
    QComboBox *typeBox() const { return m_type; }
    QLineEdit *shopAddressEdit() const { return m_taobaoUrl; }
    QLineEdit *keywordEdit() const { return m_keyword; }
    QPlainTextEdit *urlEdit() const { return m_url; }
    QCheckBox *autoCorrectBox() const { return m_check; }
    QCheckBox *slowSearchBox() const { return m_delay; }
    QCheckBox *httpsBox() const { return m_chkhttps; }
    QLabel *statusLabel() const { return m_status; }
    QPlainTextEdit *debugView() const { return m_debug; }
    ProgressState &progress() { return m_progress; }
    ShopSearch *shopSearch() const { return m_search.get(); }

    // Lines of the URL list as counted in the status bar (empty lines included).
    static QStringList linesOf(const QString &text);

public slots:
    // Every way of closing (the add button, Cancel, Esc, the window's close button) ends a
    // shop search under way: its pages and its question belong to this dialog.
    void done(int result) override;

private:
    void stopSearch();
    void buildLayout();
    void updateCount();
    // Adds the lines with the progress caption per line; false on a database error.
    bool addLines(const QStringList &lines);
    void handleSearchFinished(ShopSearch::Outcome outcome);
    ItemUrlList urlList() const;

    QSqlDatabase m_db;
    const AppConfig &m_config;
    Prompter &m_prompter;
    int m_side = 0;
    qint64 m_groupId = 0;

    DebugLog m_log;
    ProgressState m_progress;
    Browser *m_browser = nullptr;
    std::unique_ptr<Browser> m_ownBrowser;
    std::unique_ptr<ShopSearch> m_search;
    ShopSearch::Timing m_timing;

    QWidget *m_searchBar = nullptr;
    QComboBox *m_type = nullptr;
    QLineEdit *m_taobaoUrl = nullptr;
    QLineEdit *m_keyword = nullptr;
    QPushButton *m_searchButton = nullptr;
    QPlainTextEdit *m_url = nullptr;
    QPlainTextEdit *m_debug = nullptr;
    QCheckBox *m_check = nullptr;
    QCheckBox *m_delay = nullptr;
    QCheckBox *m_chkhttps = nullptr;
    QPushButton *m_startDownload = nullptr;
    QLabel *m_status = nullptr;
    ProgressPanel *m_panel = nullptr;
};
