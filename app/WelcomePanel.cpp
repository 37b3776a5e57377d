/*
 * Builds a framed welcome card that floats over a list widget and forwards its four buttons'
 * clicks as the panel's own signals. The card is a child of the list but not in any layout, so
 * place() sizes and positions it by hand. The event filter on the list calls place() on each
 * resize. follow() decides visibility from three row counts in the database.
 */
#include "app/WelcomePanel.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A count of rows, or -1 when the query fails (a folder that cannot be read is not "new").
int countOf(QSqlDatabase db, const QString &sql)
{
    QSqlQuery query(db);
    // A missing table or a failed query yields -1, which is not 0, so isNewFolder() then returns
    // false and the panel stays hidden.
    if (!query.exec(sql) || !query.next())
        return -1;
    return query.value(0).toInt();
}

} // namespace

WelcomePanel::WelcomePanel(QWidget *list)
    : QFrame(list)
{
    setObjectName(u"_Welcome"_s);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setStyleSheet(u"QFrame#_Welcome { background:#fffdf3; border:1px solid #c9a94b; }"_s);

    auto *title = new QLabel(u"<b>欢迎使用库存同步助手</b>"_s, this);
    auto *intro = new QLabel(u"这个数据文件夹还是空的. 从下面任一步开始:"_s, this);
    auto *steps = new QGridLayout;
    steps->setHorizontalSpacing(12);
    const auto addStep = [this, steps](const QString &caption, const QString &what) {
        auto *button = new QPushButton(caption, this);
        auto *label = new QLabel(what, this);
        label->setWordWrap(true);
        const int row = steps->rowCount();
        steps->addWidget(button, row, 0);
        steps->addWidget(label, row, 1);
        return button;
    };
    m_demo = addStep(u"试用演示"_s,
                     u"在单独的演示文件夹里, 对着内置的沙箱店铺走一遍同步; 这里的数据不受影响"_s);
    m_appKey = addStep(u"设置App Key"_s, u"填入您自己应用的 App Key 和 App Secret"_s);
    m_account = addStep(u"添加我的店铺帐号"_s, u"要同步库存的店铺(目标店铺)的帐号"_s);
    m_supplierItems =
        addStep(u"添加供应商的宝贝"_s, u"源店铺(对方店铺)的宝贝链接, 或按店铺搜索添加"_s);
    steps->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->addWidget(title);
    layout->addWidget(intro);
    layout->addLayout(steps);

    connect(m_demo, &QPushButton::clicked, this, &WelcomePanel::demoRequested);
    connect(m_appKey, &QPushButton::clicked, this, &WelcomePanel::appKeyRequested);
    connect(m_account, &QPushButton::clicked, this, &WelcomePanel::accountRequested);
    connect(m_supplierItems, &QPushButton::clicked, this, &WelcomePanel::supplierItemsRequested);

    list->installEventFilter(this);
    place();
}

bool WelcomePanel::isNewFolder(QSqlDatabase db)
{
    // Only checked App Keys (bCheck nonzero) count as the user's own; each count must be exactly
    // 0, and && stops at the first table that holds anything.
    return countOf(db, u"select count(*) from _Account"_s) == 0 &&
           countOf(db, u"select count(*) from _AppKey where bCheck<>0"_s) == 0 &&
           countOf(db, u"select count(*) from TB_URL"_s) == 0;
}

void WelcomePanel::follow(QSqlDatabase db)
{
    const bool show = isNewFolder(db);
    setVisible(show);
    if (show) {
        place();
        // raise() stacks the card above list children created after it.
        raise();
    }
}

bool WelcomePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}

void WelcomePanel::place()
{
    const QWidget *list = parentWidget();
    // Width is the list's width less 40, clamped to 320..560. A 1000-pixel list gives 560, a
    // 400-pixel one 360 and a 300-pixel one 320; on that 300-pixel list the centring offset
    // (300-320)/2 is negative and is clamped to x 0. Vertically the card sits at a third of the
    // spare height.
    const int width = qMin(560, qMax(320, list->width() - 40));
    // heightForWidth() is not positive when the layout offers no height-for-width; then the size
    // hint's height is used.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    resize(width, height);
    move(qMax(0, (list->width() - width) / 2), qMax(0, (list->height() - height) / 3));
}
