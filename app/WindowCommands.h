#pragma once

#include <QHash>
#include <QString>

class QAction;
class QObject;

// The main window's commands, each made once as a named action. The menus, the toolbars and
// the lists' popup menus add these actions and the window connects them by name, so a caption
// can change without anything losing its command. Where the menu and a toolbar show one
// command under two captions there are two actions, the menu's and the button's.
// A command whose feature is not there yet is present and disabled.
struct WindowCommands
{
    // The actions are children of `owner`.
    explicit WindowCommands(QObject *owner);

    // File menu
    QAction *runPlanMenu;
    QAction *planSettingsMenu;
    QAction *credentials;
    QAction *exit;
    // View menu
    QAction *sourceListMenu;
    // Operations menu
    QAction *accountsMenu;
    QAction *sourceConfigMenu;
    QAction *sourceDownloadMenu;
    QAction *targetConfigMenu;
    QAction *targetDownloadMenu;
    QAction *stockUploadMenu;
    QAction *journal;
    // Tools menu
    QAction *statisticsMenu;
    QAction *uniquenessMenu;
    QAction *calculator;
    QAction *optimiseDatabase;
    QAction *checkDatabaseDriver;
    // Help menu
    QAction *onlineHelp;
    QAction *webSite;
    QAction *upgradeMenu;
    QAction *feedback;
    QAction *about;

    // The source toolbar and its checks button
    QAction *sourceListButton;
    QAction *sourceConfigButton;
    QAction *sourceDownloadButton;
    QAction *sourceRefresh;
    QAction *statisticsButton;
    QAction *uniquenessButton;
    QAction *targetDataMenu;
    QAction *upgradeButton;

    // The target pane's first row and its price button
    QAction *accountsButton;
    QAction *login;
    QAction *targetConfigButton;
    QAction *targetDownloadButton;
    QAction *stockUploadButton;
    QAction *comparisonRefresh;
    QAction *list;
    QAction *delist;
    QAction *shortAuthorisation;
    QAction *priceUpload;
    // The target pane's second row
    QAction *targetDataButton;
    QAction *planSettingsButton;
    QAction *runPlanButton;

    // A command by the caption it was made with (a button's text may differ, as may a
    // toggle's after its first use). For tests and scripts that press what the user sees;
    // the window itself uses the members. Null for an unknown caption.
    QAction *byCaption(const QString &caption) const { return m_byCaption.value(caption); }

private:
    QAction *make(QObject *owner, const char *caption, bool enabled = false);

    QHash<QString, QAction *> m_byCaption;
};
