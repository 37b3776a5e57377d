/*
 * Turns a combo box into a multi-select list. The model holds two command rows, select all and
 * clear all, followed by checkable name rows from FirstName on. An event filter on the popup
 * passes each clicked row to activateRow, which sets or toggles checks and emits
 * checkedNamesChanged. The current index is reset to -1 after setNames and after each popup close,
 * and paintEvent shows checkedText in place of a current item.
 */
#include "ui/CheckComboBox.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStylePainter>

using namespace Qt::StringLiterals;

CheckComboBox::CheckComboBox(QWidget *parent)
    : QComboBox(parent)
    , m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    setMaxVisibleItems(10);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    view()->viewport()->installEventFilter(this);
    // Called with no names so that the two command rows exist from the start.
    setNames({});
}

void CheckComboBox::setNames(const QStringList &names)
{
    m_model->clear();
    for (const QString &command : {u"全选"_s, u"取消全选"_s}) {
        auto *item = new QStandardItem(command);
        // Command rows have no check box.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_model->appendRow(item);
    }
    for (const QString &name : names)
        addName(name);
    setCurrentIndex(-1);
    update();
}

void CheckComboBox::addName(const QString &name)
{
    auto *item = new QStandardItem(name);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    m_model->appendRow(item);
    update();
}

QStringList CheckComboBox::names() const
{
    QStringList list;
    for (int row = FirstName; row < m_model->rowCount(); ++row)
        list.append(m_model->item(row)->text());
    return list;
}

QStringList CheckComboBox::checkedNames() const
{
    QStringList list;
    for (int row = FirstName; row < m_model->rowCount(); ++row) {
        if (m_model->item(row)->checkState() == Qt::Checked)
            list.append(m_model->item(row)->text());
    }
    return list;
}

void CheckComboBox::setCheckedNames(const QStringList &names)
{
    for (int row = FirstName; row < m_model->rowCount(); ++row) {
        QStandardItem *item = m_model->item(row);
        // Names not in the list are unchecked rather than left as they were; like the other
        // setters, this emits no checkedNamesChanged.
        item->setCheckState(names.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
    update();
}

void CheckComboBox::setAllChecked(bool checked)
{
    for (int row = FirstName; row < m_model->rowCount(); ++row)
        m_model->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    update();
}

void CheckComboBox::setNameChecked(int index, bool checked)
{
    // index counts from the first name; an index past the end finds no item and changes nothing.
    QStandardItem *item = m_model->item(FirstName + index);
    if (item)
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    update();
}

void CheckComboBox::activateRow(int row)
{
    if (row == SelectAll || row == SelectNone) {
        setAllChecked(row == SelectAll);
    } else if (QStandardItem *item = m_model->item(row)) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        update();
    } else {
        // A row with no item emits nothing.
        return;
    }
    emit checkedNamesChanged();
}

void CheckComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // Leaves no row current once the popup has closed.
    setCurrentIndex(-1);
}

bool CheckComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = view()->indexAt(mouse->position().toPoint());
        if (index.isValid())
            activateRow(index.row());
        // The release is consumed even when it is off any row, so the view never handles it and
        // the popup stays open for more ticks.
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void CheckComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = checkedText();
    option.currentIcon = {};
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
