#include "app/DemoHintDialog.h"

#include "app/MainWindow.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DemoHintDialog::DemoHintDialog(const QString &intro, const QList<Step> &steps, QWidget *parent)
    : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("_DemoHint"));
    setWindowTitle(QStringLiteral("演示 - 请按顺序点击"));
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    auto *introLabel = new QLabel(intro, this);
    introLabel->setWordWrap(true);
    layout->addWidget(introLabel);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    for (int i = 0; i < steps.size(); ++i) {
        auto *number = new QLabel(QString::number(i + 1), this);
        number->setAlignment(Qt::AlignCenter);
        number->setFixedSize(22, 22);
        number->setStyleSheet(QStringLiteral(
            "background:#2f6fb3; color:white; border-radius:11px; font-weight:bold;"));
        auto *caption =
            new QLabel(QStringLiteral("<b>%1</b>").arg(steps.at(i).caption.toHtmlEscaped()), this);
        caption->setObjectName(QStringLiteral("_DemoStep%1").arg(i + 1));
        auto *what = new QLabel(steps.at(i).what, this);
        what->setWordWrap(true);
        what->setStyleSheet(QStringLiteral("color:#555;"));
        grid->addWidget(number, i, 0, Qt::AlignTop);
        grid->addWidget(caption, i, 1, Qt::AlignTop);
        grid->addWidget(what, i, 2, Qt::AlignTop);
    }
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(QStringLiteral("知道了"), QDialogButtonBox::AcceptRole);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    setMinimumWidth(460);
}

void DemoHintDialog::placeBeside(const QWidget &window)
{
    adjustSize();
    const QRect frame = window.frameGeometry();
    move(frame.right() - width() - 24, frame.top() + 120);
}

DemoHintDialog *DemoHintDialog::showFor(MainWindow &window, const QString &account,
                                        const QString &supplier)
{
    const auto caption = [&window](const QString &command) {
        return window.command(command)->text().remove(u'&');
    };
    const QList<Step> steps{
        {caption(QStringLiteral("登录")),
         QStringLiteral("登录演示帐号 %1 (密码已保存)").arg(account)},
        {caption(QStringLiteral("下载源宝贝库存数据(按钮)")),
         QStringLiteral("下载供货商 %1 的库存").arg(supplier)},
        {caption(QStringLiteral("下载目标店铺宝贝数据")), QStringLiteral("下载自己店铺的宝贝")},
        {caption(QStringLiteral("刷新")), QStringLiteral("比较两边: 下方列表只列出数量不同的 SKU")},
        {caption(QStringLiteral("上传库存到目标店铺")),
         QStringLiteral("把源的数量写进自己的店铺, 再点一次「刷新」列表就空了")},
    };
    auto *hint = new DemoHintDialog(
        QStringLiteral(
            "这是演示: 程序连着内置的沙箱市场, 数据在演示文件夹里, 不会动您真实的数据和店铺.\n"
            "请按顺序点击下面的按钮:"),
        steps, &window);
    hint->placeBeside(window);
    hint->show();
    return hint;
}
