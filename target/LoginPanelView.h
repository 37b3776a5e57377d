#pragma once

#include <QWidget>

class LoginFlow;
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

private:
    void follow(bool centreIt);

    LoginFlow &m_flow;
    QWebEngineView *m_view;
    QPushButton *m_force;
};
