#pragma once

#include <QComboBox>
#include <QStringList>

class QStandardItemModel;

// A drop-down list with a check box per entry and the two commands "全选" and "取消全选" at
// the top. The box shows the checked names joined by ",". A click on an entry toggles it
// and keeps the popup open.
class CheckComboBox final : public QComboBox
{
    Q_OBJECT

public:
    explicit CheckComboBox(QWidget *parent = nullptr);

    void setNames(const QStringList &names); // all unchecked
    void addName(const QString &name);       // unchecked, at the end
    QStringList names() const;
    QStringList checkedNames() const; // in list order
    void setCheckedNames(const QStringList &names);
    void setAllChecked(bool checked);
    void setNameChecked(int index, bool checked);
    // The checked names joined by ",".
    QString checkedText() const { return checkedNames().join(u','); }

    void hidePopup() override;

signals:
    // The user changed a check mark (or used a command of the list).
    void checkedNamesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    enum Command { SelectAll = 0, SelectNone = 1, FirstName = 2 };
    void activateRow(int row);

    QStandardItemModel *m_model;
};
