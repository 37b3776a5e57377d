#pragma once

#include "sync/UploadRows.h"

#include <QObject>
#include <QSqlDatabase>

class ComparisonModel;

// The comparison list model as the uploads see it. Follows the model's change signals to say
// from which row a search for the next checked row must look again.
class ComparisonUploadRows final : public QObject, public UploadRows
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ComparisonUploadRows)

public:
    // `model` must outlive this object; `db` is where a rebuild reads the list from.
    ComparisonUploadRows(ComparisonModel &model, QSqlDatabase db, QObject *parent = nullptr);

    int rowCount() const override;
    bool isChecked(int row) const override;
    qint64 uniqid(int row) const override;
    QString account(int row) const override;
    QString numIid(int row) const override;
    QString skuId(int row) const override;
    QString skuProperties(int row) const override;
    QString title(int row) const override;
    QString color(int row) const override;
    QString size(int row) const override;
    QString targetQuantity(int row) const override;
    QString sourceQuantity(int row) const override;
    QString targetPrice(int row) const override;
    QString sourcePrice(int row) const override;
    QString targetStatus(int row) const override;
    QString quantityHold(int row) const override;
    QString priceHold(int row) const override;

    void setChecked(qint64 uniqid, bool checked) override;
    void setTargetQuantity(qint64 uniqid, const QString &quantity) override;
    void setTargetPrice(qint64 uniqid, const QString &price) override;
    void setTargetOnSale(qint64 uniqid, bool onSale) override;

    int takeLowestChangedRow() override;
    // Refreshes the model with its last criteria and an empty keyword.
    void rebuild() override;
    bool isCurrent() const override;

private:
    void noteChange(int row) { m_lowestChanged = qMin(m_lowestChanged, row); }

    ComparisonModel &m_model;
    QSqlDatabase m_db;
    int m_lowestChanged = 0;
};
