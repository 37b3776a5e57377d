/*
 * Holds a copy of the accounts for the list dialog's table, which has three fixed columns.
 * setAccounts replaces the whole list inside a model reset and strips each stored password from
 * the copy.
 */
#include "target/AccountListModel.h"

using namespace Qt::StringLiterals;

AccountListModel::AccountListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int AccountListModel::columnWidth(int column)
{
    static const int widths[ColumnCount] = {200, 100, 238};
    // Pixel widths indexed by Column; any other column gets 0.
    return column >= 0 && column < ColumnCount ? widths[column] : 0;
}

void AccountListModel::setAccounts(const QList<ShopAccount> &accounts)
{
    beginResetModel();
    m_accounts = accounts;
    for (ShopAccount &account : m_accounts)
        account.storedPassword.clear();
    endResetModel();
}

ShopAccount AccountListModel::account(int row) const
{
    // A row out of range gives a default-constructed ShopAccount.
    return m_accounts.value(row);
}

int AccountListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_accounts.size());
}

int AccountListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AccountListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_accounts.size())
        return {};
    const ShopAccount &account = m_accounts.at(index.row());
    // The uniqid is answered for every column of the row, before the role filter.
    if (role == UniqidRole)
        return account.uniqid;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case Name:
        return account.userName;
    case Password:
        // Always eight stars, so the column says nothing about the password's length.
        return u"********"_s;
    case Remark:
        return account.remark;
    default:
        return {};
    }
}

QVariant AccountListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Name:
        return u"淘宝会员名"_s;
    case Password:
        return u"密码"_s;
    case Remark:
        return u"描述"_s;
    default:
        return {};
    }
}
