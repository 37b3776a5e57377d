#pragma once

#include <QFrame>
#include <QSqlDatabase>

class QPushButton;

// The first start's welcome, shown in the middle of the main window's empty list while the
// data folder is new: where to begin, as four buttons that open the right place. It hides
// itself once the folder holds anything of the user's (see isNewFolder()).
class WelcomePanel final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WelcomePanel)

public:
    // Over `list` (a scroll area's viewport is best), centred and following its size.
    explicit WelcomePanel(QWidget *list);

    // No shop account, no App Key of the user's own and no configured item on either side.
    static bool isNewFolder(QSqlDatabase db);
    // Shown while `db` is a new folder, hidden otherwise.
    void follow(QSqlDatabase db);

    QPushButton *demoButton() const { return m_demo; }
    QPushButton *appKeyButton() const { return m_appKey; }
    QPushButton *accountButton() const { return m_account; }
    QPushButton *supplierItemsButton() const { return m_supplierItems; }

signals:
    void demoRequested();
    void appKeyRequested();
    void accountRequested();
    void supplierItemsRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPushButton *m_demo = nullptr;
    QPushButton *m_appKey = nullptr;
    QPushButton *m_account = nullptr;
    QPushButton *m_supplierItems = nullptr;
};
