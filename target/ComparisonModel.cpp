#include "target/ComparisonModel.h"

// First cut: the interface only; the list is filled by the next commits.

struct ComparisonModel::Storage
{
};

ComparisonModel::ComparisonModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

ComparisonModel::~ComparisonModel() = default;

QString ComparisonModel::caption(int)
{
    return {};
}
int ComparisonModel::columnWidth(int)
{
    return -1;
}
ComparisonModel::RefreshResult ComparisonModel::refresh(QSqlDatabase, const ComparisonCriteria &,
                                                        const Progress &)
{
    return {};
}
void ComparisonModel::clear()
{
}
const ComparisonCriteria &ComparisonModel::criteria() const
{
    return m_criteria;
}
int ComparisonModel::rowCount(const QModelIndex &) const
{
    return 0;
}
int ComparisonModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}
QVariant ComparisonModel::data(const QModelIndex &, int) const
{
    return {};
}
bool ComparisonModel::setData(const QModelIndex &, const QVariant &, int)
{
    return false;
}
QVariant ComparisonModel::headerData(int, Qt::Orientation, int) const
{
    return {};
}
Qt::ItemFlags ComparisonModel::flags(const QModelIndex &) const
{
    return {};
}
void ComparisonModel::sort(int, Qt::SortOrder)
{
}
Qt::SortOrder ComparisonModel::sortByClick(int)
{
    return Qt::AscendingOrder;
}
QString ComparisonModel::totalsText() const
{
    return {};
}
QString ComparisonModel::shortTotalsText() const
{
    return {};
}
QString ComparisonModel::updateLabelText(QSqlDatabase)
{
    return {};
}
QString ComparisonModel::text(int, int) const
{
    return {};
}
QStringList ComparisonModel::rowTexts(int) const
{
    return {};
}
QString ComparisonModel::account(int) const
{
    return {};
}
QString ComparisonModel::numIid(int) const
{
    return {};
}
QString ComparisonModel::skuId(int) const
{
    return {};
}
QString ComparisonModel::skuProperties(int) const
{
    return {};
}
qint64 ComparisonModel::uniqid(int) const
{
    return 0;
}
QString ComparisonModel::targetQuantity(int) const
{
    return {};
}
QString ComparisonModel::targetPrice(int) const
{
    return {};
}
QString ComparisonModel::sourceQuantity(int) const
{
    return {};
}
QString ComparisonModel::sourcePrice(int) const
{
    return {};
}
QString ComparisonModel::targetStatus(int) const
{
    return {};
}
QString ComparisonModel::sourceStatus(int) const
{
    return {};
}
bool ComparisonModel::isChecked(int) const
{
    return false;
}
int ComparisonModel::fenxiao(int) const
{
    return 0;
}
bool ComparisonModel::isRed(int) const
{
    return false;
}
QList<int> ComparisonModel::rowsOfUniqid(qint64) const
{
    return {};
}
void ComparisonModel::setTargetQuantity(qint64, const QString &)
{
}
void ComparisonModel::setTargetPrice(qint64, const QString &)
{
}
void ComparisonModel::setChecked(qint64, bool)
{
}
void ComparisonModel::setAllChecked(bool)
{
}
void ComparisonModel::setRowsChecked(const QList<int> &, bool)
{
}
QString ComparisonModel::noSelectionWarning()
{
    return {};
}
QString ComparisonModel::deleteQuestion(const QList<int> &) const
{
    return {};
}
bool ComparisonModel::deleteRows(QSqlDatabase, const QList<int> &, QString *)
{
    return false;
}
QString ComparisonModel::clearQuestion()
{
    return {};
}
QString ComparisonModel::clearDoneMessage()
{
    return {};
}
bool ComparisonModel::clearAccountRows(QSqlDatabase, const QString &, QString *)
{
    return false;
}
QString ComparisonModel::modeChangeQuestion()
{
    return {};
}
QString ComparisonModel::tooManyDuplicatesMessage()
{
    return {};
}
void ComparisonModel::setMarkIcons(const QIcon &, const QIcon &)
{
}
qsizetype ComparisonModel::storedBytes() const
{
    return 0;
}
int ComparisonModel::slotOf(int row) const
{
    return row;
}
void ComparisonModel::emitRowsChanged(const QList<int> &, int, int)
{
}
