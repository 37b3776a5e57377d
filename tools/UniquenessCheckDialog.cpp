/*
 * Builds a two-tab dialog. The first tab lists duplicated association values from UniquenessCheck
 * for the source and target tables; the second lists near misses from MatchHealth, with a button
 * that fixes them. refresh fills the first tab and, only on success, stores the mode and account
 * that refreshMatch and fixNearMisses reuse, so the second tab follows the last successful
 * refresh. Every list has a context menu for export, and the two duplicate lists can also copy a
 * key.
 */
#include "tools/UniquenessCheckDialog.h"

#include "session/Prompter.h"
#include "store/AssociationModes.h"
#include "tools/ToolListModel.h"
#include "tools/ToolListView.h"
#include "tools/UniquenessCheck.h"
#include "ui/ListClipboard.h"
#include "ui/WindowPlacement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The starting text of both lists' copy items. refresh renames only the target's item, so the
// source item keeps this text in every mode.
const QString kCopyKey = u"复制主商家编码(&C)    "_s;

QList<ToolListModel::Line> linesOf(const QList<UniquenessCheck::Line> &found)
{
    QList<ToolListModel::Line> lines;
    lines.reserve(found.size());
    for (const UniquenessCheck::Line &line : found)
        lines.append({{line.key, line.value, QString::number(line.count)}, false});
    return lines;
}

} // namespace

UniquenessCheckDialog::UniquenessCheckDialog(QSqlDatabase db, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
    , m_prompter(prompter)
{
    WindowPlacement::centreOnShow(this);
    setObjectName(u"TfrmTotalForm1"_s);
    setWindowTitle(u" 关联值检查工具"_s);
    resize(640, 560);
    auto *layout = new QVBoxLayout(this);
    auto *modeLine = new QHBoxLayout;
    modeLine->addWidget(new QLabel(u"当前唯一值设置:"_s, this));
    m_mode = new QLabel(this);
    m_mode->setObjectName(u"lblUniqid"_s);
    m_mode->setStyleSheet(u"QLabel { color: red; font-weight: bold; }"_s);
    modeLine->addWidget(m_mode, 1);
    layout->addLayout(modeLine);

    // The mode applies to both pages.
    m_tabs = new QTabWidget(this);
    m_tabs->addTab(buildUniquenessPage(), u"关联值唯一性"_s);
    m_tabs->addTab(buildMatchPage(), u"编码近似匹配"_s);
    layout->addWidget(m_tabs, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(u"取消"_s, this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

QWidget *UniquenessCheckDialog::buildUniquenessPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);

    layout->addWidget(
        new QLabel(u"以下是源宝贝关联值不唯一的宝贝,为了保证同步的准确性，请维护它."_s, page));
    // addList stores each list's copy action in its member through the pointer.
    m_source = addList(u"_RzListViewSource"_s, &m_sourceCopy);
    m_sourceModel = m_source->toolModel();
    layout->addWidget(m_source, 1);
    layout->addWidget(
        new QLabel(u"以下是目标宝贝关联值不唯一的宝贝,为了保证同步的准确性，请维护它."_s, page));
    m_target = addList(u"_RzListViewObject"_s, &m_targetCopy);
    m_targetModel = m_target->toolModel();
    layout->addWidget(m_target, 1);

    return page;
}

QWidget *UniquenessCheckDialog::buildMatchPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *note =
        new QLabel(u"以下源宝贝与目标宝贝只因编码写法不同(全角/半角、空格、分隔符)而未能关联."_s
                   u"\n修复: 主商家编码写入源宝贝的自定义商家编码; SKU商家编码和货号改写在"_s
                   u"已下载的源数据中(下次下载源数据时恢复)."_s,
                   page);
    note->setWordWrap(true);
    layout->addWidget(note);
    // Both the captions and each row's texts come from MatchHealth; the eight widths below apply
    // to its first eight columns.
    auto *model = new ToolListModel(MatchHealth::listCaptions(), this);
    m_match = new ToolListView(model, {40, 120, 120, 130, 110, 110, 60, 60}, page);
    m_match->setObjectName(u"_MatchHealthList"_s);
    auto *menu = new QMenu(m_match);
    menu->addAction(u"导出列表数据(&E)..."_s, this, [this] { m_match->exportList(m_prompter); });
    // The menu belongs to the list and opens at the click point, mapped from viewport to global
    // coordinates.
    connect(m_match, &QWidget::customContextMenuRequested, menu,
            [this, menu](const QPoint &at) { menu->popup(m_match->viewport()->mapToGlobal(at)); });
    layout->addWidget(m_match, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_fix = new QPushButton(u"一键修复"_s, page);
    m_fix->setObjectName(u"_FixNearMisses"_s);
    connect(m_fix, &QPushButton::clicked, this, &UniquenessCheckDialog::fixNearMisses);
    buttons->addWidget(m_fix);
    layout->addLayout(buttons);
    return page;
}

ToolListView *UniquenessCheckDialog::addList(const QString &objectName, QAction **copy)
{
    auto *model = new ToolListModel({u"序号"_s, u"主商家编码"_s, u"唯一值"_s, u"个数"_s}, this);
    auto *list = new ToolListView(model, {40, 100, 250, 123}, this);
    list->setObjectName(objectName);
    auto *menu = new QMenu(list);
    *copy = menu->addAction(kCopyKey, this, [this, list] { copyKey(list); });
    menu->addAction(u"导出列表数据(&E)..."_s, this, [this, list] { list->exportList(m_prompter); });
    connect(list, &QWidget::customContextMenuRequested, menu,
            [menu, list](const QPoint &at) { menu->popup(list->viewport()->mapToGlobal(at)); });
    return list;
}

void UniquenessCheckDialog::copyKey(ToolListView *list) const
{
    const QList<int> rows = list->selectedRows();
    if (rows.isEmpty())
        return;
    // Only the first selected row's column 1, the key, is copied, even when several rows are
    // selected.
    ListClipboard::copy({list->toolModel()->text(rows.first(), 1)});
}

void UniquenessCheckDialog::refresh(int mode, const QString &account)
{
    m_mode->setText(AssociationModes::caption(mode));
    const QString keyCaption = UniquenessCheck::keyCaption(mode);
    // Column 1 of both lists is renamed to the mode's key caption.
    m_sourceModel->setCaption(1, keyCaption);
    m_targetModel->setCaption(1, keyCaption);
    // Only the target list's copy item follows the key column.
    m_targetCopy->setText(UniquenessCheck::targetCopyCaption(mode));

    UniquenessCheck::Result result;
    QString error;
    const bool ok = UniquenessCheck::run(m_db, mode, account, &result, &error);
    // The lists are filled before ok is checked, so after an error they show the lines read before
    // it.
    m_sourceModel->setLines(linesOf(result.source));
    m_targetModel->setLines(linesOf(result.target));
    if (!ok) {
        m_prompter.error(error);
        // Returning here leaves the stored mode, the account and the match tab as they were.
        return;
    }
    m_modeShown = mode;
    m_account = account;
    refreshMatch();
}

void UniquenessCheckDialog::refreshMatch()
{
    QString error;
    const bool ok = MatchHealth::find(m_db, m_modeShown, m_account, &m_nearMisses, &error);
    QList<ToolListModel::Line> lines;
    // m_nearMisses keeps the search's items, so fixNearMisses acts on exactly what is listed.
    for (const MatchHealth::NearMiss &miss : std::as_const(m_nearMisses))
        lines.append({MatchHealth::listTexts(miss), false});
    m_match->toolModel()->setLines(std::move(lines));
    // The button is enabled only after a successful search that found something.
    m_fix->setEnabled(ok && !m_nearMisses.isEmpty());
    if (!ok)
        m_prompter.error(error);
}

void UniquenessCheckDialog::fixNearMisses()
{
    // With nothing to fix, no question is asked.
    if (m_nearMisses.isEmpty())
        return;
    if (!m_prompter.question(Prompter::defaultCaption(),
                             u"是否要修复列出的 %1 项编码?"_s.arg(m_nearMisses.size())))
        return;
    MatchHealth::FixResult result;
    QString error;
    // On failure the list is not searched again and keeps the items shown before.
    if (!MatchHealth::fix(m_db, m_nearMisses, &result, &error)) {
        m_prompter.error(error);
        return;
    }
    m_prompter.information(
        u"修复完成: 写入自定义商家编码 %1 项, 改写源SKU %2 行,请确认."_s.arg(result.overrides)
            .arg(result.skuRows));
    // Searches again with the stored mode and account, so the list and the button follow the
    // database after the writes.
    refreshMatch();
}
