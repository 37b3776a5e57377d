#pragma once

#include "target/ShopAccounts.h"

#include <QAbstractTableModel>
#include <QList>

// The account list dialog's rows: member name, a masked password and the remark. The row key
// is in UniqidRole; the password itself is never part of the model.
class AccountListModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Name, Password, Remark, ColumnCount };
    enum Role { UniqidRole = Qt::UserRole + 1 };

    explicit AccountListModel(QObject *parent = nullptr);

    static int columnWidth(int column);

    void setAccounts(const QList<ShopAccount> &accounts);
    // The account of a row, without its password.
    ShopAccount account(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<ShopAccount> m_accounts;
};
