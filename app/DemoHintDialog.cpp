/*
 * Builds the guided demo's floating hint: one row per step with a round number badge, the button
 * caption in bold and a short grey description, and a close button at the bottom. showFor
 * assembles the five steps from the main window's own actions, so the captions match what the
 * window shows. It creates the hint as a child of that window, positions it through placeBeside
 * and shows it non-modally. The hint deletes itself when closed.
 */
#include "app/DemoHintDialog.h"

#include "app/MainWindow.h"
#include "ui/WindowPlacement.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Qt::Tool gives a small window tied to its parent, and with setModal(false) the user can keep
// clicking the main window while the hint is open.
DemoHintDialog::DemoHintDialog(const QString &intro, const QList<Step> &steps, QWidget *parent)
    : QDialog(parent, Qt::Tool)
{
    // The style sheet below selects on this object name, so the two must change together.
    setObjectName(QStringLiteral("_DemoHint"));
    setWindowTitle(QStringLiteral("演示 - 请按顺序点击"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    // A note's colours, so that it stands apart from the window also where it has no frame.
    setStyleSheet(
        QStringLiteral("QDialog#_DemoHint { background:#fff8dc; border:1px solid #c9a94b; }"));

    auto *layout = new QVBoxLayout(this);
    auto *introLabel = new QLabel(intro, this);
    layout->addWidget(introLabel);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    // Row i shows the number i + 1; with an empty step list only the intro and the button appear.
    for (int i = 0; i < steps.size(); ++i) {
        auto *number = new QLabel(QString::number(i + 1), this);
        number->setAlignment(Qt::AlignCenter);
        number->setFixedSize(22, 22);
        number->setStyleSheet(QStringLiteral(
            "background:#2f6fb3; color:white; border-radius:11px; font-weight:bold;"));
        // The caption is HTML-escaped before the bold tags go round it, so an ampersand or angle
        // bracket in it shows as plain text.
        auto *caption =
            new QLabel(QStringLiteral("<b>%1</b>").arg(steps.at(i).caption.toHtmlEscaped()), this);
        // Caption labels are named _DemoStep1, _DemoStep2 and so on, counting from 1 like the
        // badges.
        caption->setObjectName(QStringLiteral("_DemoStep%1").arg(i + 1));
        auto *what = new QLabel(steps.at(i).what, this);
        what->setStyleSheet(QStringLiteral("color:#555;"));
        grid->addWidget(number, i, 0, Qt::AlignTop);
        grid->addWidget(caption, i, 1, Qt::AlignTop);
        grid->addWidget(what, i, 2, Qt::AlignTop);
    }
    // Only the description column stretches, so the badges and captions keep their natural width.
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(QStringLiteral("知道了"), QDialogButtonBox::AcceptRole);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void DemoHintDialog::placeBeside(const QWidget &window)
{
    // The window owns the hint, so it outlives the placement.
    const QWidget *beside = &window;
    // The position is worked out when the hint is shown, from the screen's available area and the
    // hint's frame size.
    WindowPlacement::placeOnShow(this, [beside](const QRect &area, QSize frame) {
        // Example: screen right edge 1919, window right edge 1279, hint 400 wide: 640 ≥ 416, so
        // the hint goes at x = 1287, 120 below the window's top. With less room it overlaps the
        // window instead, 24 in from its right edge and 80 up from its bottom.
        const QRect owner = beside->frameGeometry();
        // Right of the window when the screen has room; else over the bottom right corner of
        // the list, which is empty until the first download, clear of the buttons it names.
        if (area.right() - owner.right() >= frame.width() + 16)
            return QPoint(owner.right() + 8, owner.top() + 120);
        return QPoint(owner.right() - frame.width() - 24, owner.bottom() - frame.height() - 80);
    });
}

DemoHintDialog *DemoHintDialog::showFor(MainWindow &window, const QString &account,
                                        const QString &supplier)
{
    // Every '&' is removed so mnemonic markers don't show; a doubled '&&' disappears completely as
    // well.
    const auto caption = [](const QAction *command) {
        return command->text().remove(u'&');
    };
    const WindowCommands &commands = window.commands();
    // The list order is the order the user is asked to click: log in, download the supplier,
    // download the own shop, compare, upload.
    const QList<Step> steps{
        {caption(commands.login),
         QStringLiteral("帐号那一行: 登录演示帐号 %1 (密码已保存)").arg(account)},
        {caption(commands.sourceDownloadButton),
         QStringLiteral("最上面的工具栏: 下载供货商 %1 的库存").arg(supplier)},
        {caption(commands.targetDownloadButton), QStringLiteral("帐号那一行: 下载自己店铺的宝贝")},
        {caption(commands.comparisonRefresh),
         QStringLiteral("帐号那一行: 比较两边, 下方列表列出数量不同的 SKU")},
        {caption(commands.stockUploadButton),
         QStringLiteral("帐号那一行: 把源的数量写进自己的店铺; 再点「刷新」, 列表就空了")},
    };
    // Parenting to the window ties the hint's lifetime to it; WA_DeleteOnClose frees it earlier if
    // the user closes it.
    auto *hint = new DemoHintDialog(
        QStringLiteral("这是演示: 程序连着内置的沙箱市场, 数据在单独的演示文件夹里, 不会动您真实的"
                       "数据和店铺.\n请按顺序点击下面的按钮 (登录之后其余按钮才可用):"),
        steps, &window);
    hint->placeBeside(window);
    hint->show();
    // The caller does not own the returned hint, and the pointer is no longer valid once the hint
    // is closed.
    return hint;
}
