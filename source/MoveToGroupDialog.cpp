/*
 * Lets the user choose one of a side's groups and moves the remembered configured items there
 * through ConfiguredItems::moveToGroup. prepare must run before each showing: it sets the side and
 * the IDs and refills the combo box, whose item data holds each group's uniqid for confirm.
 */
#include "source/MoveToGroupDialog.h"

#include "session/Prompter.h"
#include "source/ConfiguredItems.h"
#include "ui/WindowPlacement.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MoveToGroupDialog::MoveToGroupDialog(QSqlDatabase db, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_db(std::move(db))
    , m_prompter(prompter)
    , m_groups(new QComboBox(this))
{
    WindowPlacement::centreOnShow(this);
    setWindowTitle(u"移动到组..."_s);
    setObjectName(u"TfrmMoveToGroup"_s);
    m_groups->setObjectName(u"_Group"_s);
    m_groups->setMinimumWidth(220);
    auto *ok = new QPushButton(u"确定"_s, this);
    auto *cancel = new QPushButton(u"取消"_s, this);
    ok->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"请选择组:"_s, this));
    layout->addWidget(m_groups);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &MoveToGroupDialog::confirm);
    // Cancel closes with reject() and moves nothing.
    connect(cancel, &QPushButton::clicked, this, &MoveToGroupDialog::reject);
}

void MoveToGroupDialog::prepare(int side, const QList<qint64> &ids)
{
    m_side = side;
    m_ids = ids;
    m_groups->clear();
    for (const ItemGroup &group : ConfiguredItems(m_db, side).groups())
        m_groups->addItem(group.name, group.uniqid);
    // A side with no groups leaves no selection, and confirm then warns instead of moving.
    m_groups->setCurrentIndex(m_groups->count() > 0 ? 0 : -1);
}

void MoveToGroupDialog::confirm()
{
    if (m_groups->currentIndex() < 0) {
        m_prompter.warning(u"请选择组."_s);
        return;
    }
    const QString count = QString::number(m_ids.size());
    // Declining here, like a failed move, keeps the dialog open; only a successful move calls
    // accept().
    if (!m_prompter.question(Prompter::defaultCaption(), u"确定要将所选的 "_s + count +
                                                             u" 项移动到组\""_s +
                                                             m_groups->currentText() + u"\" 吗?"_s))
        return;
    ConfiguredItems items(m_db, m_side);
    // The chosen group's uniqid comes back from the item data that prepare stored.
    if (!items.moveToGroup(m_ids, m_groups->currentData().toLongLong())) {
        m_prompter.error(items.lastError());
        return;
    }
    m_prompter.information(u"完成移动到组,共移动 "_s + count + u" 项，请确认."_s);
    accept();
}
