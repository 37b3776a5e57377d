#pragma once

#include "target/CustomListView.h"

class CustomStockListModel;
class QCheckBox;
class QLineEdit;

// The tab "自宝义商品库存列表": codes, colour, size, article number and quantity, imported
// from a CSV file, merged, or completed with zero-quantity rows from the own shop.
class CustomStockListView final : public CustomListView
{
    Q_OBJECT

public:
    explicit CustomStockListView(const CustomListContext &context, QWidget *parent = nullptr);

    // "搜索": the keyword as typed.
    void search();
    void mergeDuplicates();
    void generateZeroRows();

    QLineEdit *titleFilter() const { return m_titleFilter; }

protected:
    bool readRows(const QString &keyword, QString *error,
                  const CustomListModel::Progress &progress) override;
    QString keywordText() const override;
    CustomListImport::Options importOptions() const override;

private:
    int associationMode() const;

    CustomStockListModel *m_stock;
    QCheckBox *m_append;
    QCheckBox *m_hasTitle;
    QCheckBox *m_notInTarget;
    QLineEdit *m_titleFilter;
    QLineEdit *m_keyword;
};
