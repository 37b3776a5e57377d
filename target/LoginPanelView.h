#pragma once

#include <QWidget>

class LoginFlow;
class QCheckBox;
class QPushButton;
class QWebEnginePage;
class QWebEngineView;

// The browser panel of the main window: the login and authorisation pages the user has to
// act on, a close label at the top right and the "force authorisation" button at the top
// left. It follows the login flow: shown, hidden, resized and centred on its parent.
class LoginPanelView final : public QWidget
{
    Q_OBJECT

public:
    LoginPanelView(LoginFlow &flow, QWebEnginePage *page, QWidget *parent);

    // Centres the panel on its parent (also when the parent is resized).
    void centre();
    // The opt-in to keep the session for the command line and the plan.
    QCheckBox *keepSessionBox() const { return m_keep; }
    static QString keepSessionCaption();

private:
    void follow(bool centreIt);

    LoginFlow &m_flow;
    QWebEngineView *m_view;
    QPushButton *m_force;
    QCheckBox *m_keep;
};
