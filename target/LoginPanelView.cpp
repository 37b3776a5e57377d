/*
 * Builds the browser panel from a web view showing the given page, a force-authorisation button, a
 * keep-session check box and a close label, and wires it to LoginFlow in both directions: user
 * actions call the flow, and the flow's panelChanged and forceButtonChanged signals drive the
 * panel's size, position, visibility and button.
 */
#include "target/LoginPanelView.h"

#include "target/LoginFlow.h"

#include <QCheckBox>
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
    , m_keep(new QCheckBox(keepSessionCaption(), this))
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
    // Off unless the user asks: a kept key lets anyone with the data folder act on the shop.
    m_keep->setObjectName(QStringLiteral("_KeepSession"));
    // The box starts from the flow's current setting; the toggled connection below sends every
    // later change back to setKeepSession.
    m_keep->setChecked(m_flow.keepsSession());
    m_keep->setToolTip(QStringLiteral("登录成功后,把会话加密保存在数据文件夹中,"
                                      "命令行和定时运行的同步计划可以直接使用;"
                                      "用 \"stocksync session clear\" 删除."));
    top->addWidget(m_keep);
    top->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);

    connect(close, &QLabel::linkActivated, this, [this] { m_flow.closePanel(); });
    connect(m_force, &QPushButton::clicked, this, [this] { m_flow.forceAuthorisation(); });
    connect(m_keep, &QCheckBox::toggled, this, [this](bool on) { m_flow.setKeepSession(on); });
    connect(&m_flow, &LoginFlow::panelChanged, this, &LoginPanelView::follow);
    connect(&m_flow, &LoginFlow::forceButtonChanged, m_force, &QWidget::setVisible);
    // Starts hidden, then follow(true) applies the flow's present heights and visibility and
    // centres the panel, so the view matches a flow whose state changed before these connections
    // existed.
    hide();
    follow(true);
}

QString LoginPanelView::keepSessionCaption()
{
    return QStringLiteral("保留此次登录供命令行和同步计划使用");
}

void LoginPanelView::follow(bool centreIt)
{
    // Only the heights come from the flow; the width stays fixed.
    resize(kPanelWidth, m_flow.panelHeight());
    m_view->setFixedHeight(m_flow.browserHeight());
    if (centreIt)
        centre();
    setVisible(m_flow.isPanelVisible());
    // Raising keeps a shown panel above its sibling widgets in the parent.
    if (isVisible())
        raise();
}

void LoginPanelView::centre()
{
    if (!parentWidget())
        return;
    const QSize area = parentWidget()->size();
    // Example: a 1000x700 parent and a 490x313 panel give x = 500 - 245 = 255 and y = qRound(350 -
    // 156.5) = 194.
    move(qRound(area.width() / 2.0 - width() / 2.0), qRound(area.height() / 2.0 - height() / 2.0));
}
