#pragma once

#include <QString>

// The comparison list as the uploads see it: the cells a request is made of, the check marks,
// and the write-back after an accepted change. Write-backs name the target row by its
// database key, so a list rebuilt while a request is on its way still gets each result on
// the row it was sent for.
class UploadRows
{
public:
    virtual ~UploadRows() = default;

    virtual int rowCount() const = 0;
    virtual bool isChecked(int row) const = 0;
    virtual qint64 uniqid(int row) const = 0;
    virtual QString account(int row) const = 0;
    virtual QString numIid(int row) const = 0;
    virtual QString skuId(int row) const = 0;
    virtual QString skuProperties(int row) const = 0;
    virtual QString title(int row) const = 0;
    virtual QString color(int row) const = 0;
    virtual QString size(int row) const = 0;
    virtual QString targetQuantity(int row) const = 0;
    virtual QString sourceQuantity(int row) const = 0;
    virtual QString targetPrice(int row) const = 0;
    virtual QString sourcePrice(int row) const = 0;
    virtual QString targetStatus(int row) const = 0; // "销售中" or "已下架"
    // Why the line's source quantity or price must not be sent (a formula that cannot be
    // computed, source rows that disagree); empty when it may.
    virtual QString quantityHold(int row) const
    {
        Q_UNUSED(row);
        return {};
    }
    virtual QString priceHold(int row) const
    {
        Q_UNUSED(row);
        return {};
    }

    // On every line of the target row `uniqid`.
    virtual void setChecked(qint64 uniqid, bool checked) = 0;
    virtual void setTargetQuantity(qint64 uniqid, const QString &quantity) = 0;
    virtual void setTargetPrice(qint64 uniqid, const QString &price) = 0;
    virtual void setTargetOnSale(qint64 uniqid, bool onSale) = 0;

    // The lowest row whose check mark or place may have changed since the last call (after
    // a sort or a rebuild: 0), or INT_MAX when none did. A run that looks for "the first
    // checked row from the top" starts there instead of at the top each time.
    virtual int takeLowestChangedRow() = 0;

    // Rebuilds the list from the database with an empty keyword (after a completed run).
    virtual void rebuild() = 0;

    // False when another process changed the data since the list was built: its rows may
    // take that process's own writes for sales, or send a change it sent already.
    virtual bool isCurrent() const { return true; }
};
