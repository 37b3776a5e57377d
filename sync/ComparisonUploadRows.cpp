/*
 * Adapts the comparison model to the uploads' row interface: row reads and per-uniqid edits are
 * passed straight to the model, while the model's change signals all feed noteChange, which keeps
 * the lowest row touched since takeLowestChangedRow last reset it. isCurrent compares the model's
 * data version with the one the database reports, and rebuild reloads the model from the database.
 */
#include "sync/ComparisonUploadRows.h"

#include "target/ComparisonModel.h"

#include <climits>

ComparisonUploadRows::ComparisonUploadRows(ComparisonModel &model, QSqlDatabase db, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_db(std::move(db))
{
    // Only the top-left row is needed: noteChange keeps a minimum, and every other changed row
    // lies at or below it.
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft) { noteChange(topLeft.row()); });
    // An insertion at `first` shifts every later row, so `first` is the lowest row affected; the
    // same holds for a removal.
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first) { noteChange(first); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first) { noteChange(first); });
    // A reset or a layout change can move any row, so the next search starts again from row 0.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { noteChange(0); });
    connect(&model, &QAbstractItemModel::layoutChanged, this, [this] { noteChange(0); });
}

int ComparisonUploadRows::rowCount() const
{
    return m_model.rowCount();
}
bool ComparisonUploadRows::isChecked(int row) const
{
    return m_model.isChecked(row);
}
qint64 ComparisonUploadRows::uniqid(int row) const
{
    return m_model.uniqid(row);
}
QString ComparisonUploadRows::account(int row) const
{
    return m_model.account(row);
}
QString ComparisonUploadRows::numIid(int row) const
{
    return m_model.numIid(row);
}
QString ComparisonUploadRows::skuId(int row) const
{
    return m_model.skuId(row);
}
QString ComparisonUploadRows::skuProperties(int row) const
{
    return m_model.skuProperties(row);
}
QString ComparisonUploadRows::title(int row) const
{
    return m_model.text(row, ComparisonModel::Title);
}
QString ComparisonUploadRows::color(int row) const
{
    return m_model.text(row, ComparisonModel::Color);
}
QString ComparisonUploadRows::size(int row) const
{
    // The size comes from the model's Sku column.
    return m_model.text(row, ComparisonModel::Sku);
}
QString ComparisonUploadRows::targetQuantity(int row) const
{
    return m_model.targetQuantity(row);
}
QString ComparisonUploadRows::sourceQuantity(int row) const
{
    return m_model.sourceQuantity(row);
}
QString ComparisonUploadRows::targetPrice(int row) const
{
    return m_model.targetPrice(row);
}
QString ComparisonUploadRows::sourcePrice(int row) const
{
    return m_model.sourcePrice(row);
}
QString ComparisonUploadRows::targetStatus(int row) const
{
    return m_model.targetStatus(row);
}
QString ComparisonUploadRows::quantityHold(int row) const
{
    return m_model.quantityHold(row);
}
QString ComparisonUploadRows::priceHold(int row) const
{
    return m_model.priceHold(row);
}

bool ComparisonUploadRows::isCurrent() const
{
    const qint64 now = ComparisonModel::currentDataVersion(m_db);
    // Current when the database reports a negative version or the same version the model holds;
    // for example, database 7 with model 6 is not current.
    return now < 0 || now == m_model.dataVersion();
}

void ComparisonUploadRows::setChecked(qint64 uniqid, bool checked)
{
    m_model.setChecked(uniqid, checked);
}
void ComparisonUploadRows::setTargetQuantity(qint64 uniqid, const QString &quantity)
{
    m_model.setTargetQuantity(uniqid, quantity);
}
void ComparisonUploadRows::setTargetPrice(qint64 uniqid, const QString &price)
{
    m_model.setTargetPrice(uniqid, price);
}
void ComparisonUploadRows::setTargetOnSale(qint64 uniqid, bool onSale)
{
    m_model.setTargetOnSale(uniqid, onSale);
}

int ComparisonUploadRows::takeLowestChangedRow()
{
    // Returns the lowest changed row and resets to INT_MAX, which no row reaches; e.g. changes at
    // rows 5 and then 2 give 2, and a second call with no change in between gives INT_MAX. The
    // initial 0 makes the first call search from the top.
    const int lowest = m_lowestChanged;
    m_lowestChanged = INT_MAX;
    return lowest;
}

void ComparisonUploadRows::rebuild()
{
    // The copy keeps the model's other criteria; only the keyword is dropped, so the refreshed
    // list is not narrowed by a search text.
    ComparisonCriteria criteria = m_model.criteria();
    criteria.keyword.clear();
    m_model.refresh(m_db, criteria);
}
