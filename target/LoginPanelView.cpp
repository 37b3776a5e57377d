#include "target/LoginPanelView.h"

#include "target/LoginFlow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {
constexpr int kPanelWidth = 490;
}

LoginPanelView::LoginPanelView(LoginFlow &flow, QWebEnginePage *page, QWidget *parent)
    : QWidget(parent)
    , m_flow(flow)
    , m_view(new QWebEngineView(this))
    , m_force(new QPushButton(QStringLiteral("强制获得淘宝授权"), this))
{
    setObjectName(QStringLiteral("_PanelWebBrowser1"));
    setAutoFillBackground(true);
    m_view->setPage(page);
    m_force->setObjectName(QStringLiteral("_rego"));
    m_force->hide();
    auto *close = new QLabel(QStringLiteral("<a href=\"#\">关闭</a>"), this);
    close->setObjectName(QStringLiteral("_CloseBrowser"));

    auto *top = new QHBoxLayout;
    top->addWidget(m_force);
    top->addStretch(1);
    top->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);

    connect(close, &QLabel::linkActivated, this, [this] { m_flow.closePanel(); });
    connect(m_force, &QPushButton::clicked, this, [this] { m_flow.forceAuthorisation(); });
    connect(&m_flow, &LoginFlow::panelChanged, this, &LoginPanelView::follow);
    connect(&m_flow, &LoginFlow::forceButtonChanged, m_force, &QWidget::setVisible);
    hide();
    follow(true);
}

void LoginPanelView::follow(bool centreIt)
{
    resize(kPanelWidth, m_flow.panelHeight());
    m_view->setFixedHeight(m_flow.browserHeight());
    if (centreIt)
        centre();
    setVisible(m_flow.isPanelVisible());
    if (isVisible())
        raise();
}

void LoginPanelView::centre()
{
    if (!parentWidget())
        return;
    const QSize area = parentWidget()->size();
    move(qRound(area.width() / 2.0 - width() / 2.0), qRound(area.height() / 2.0 - height() / 2.0));
}
