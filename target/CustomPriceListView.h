#pragma once

#include "target/CustomListView.h"

class CustomPriceListModel;
class QCheckBox;
class QLineEdit;
class QPushButton;

// The tab "自宝义商品价格列表": merchant code and price, imported from a CSV file.
class CustomPriceListView final : public CustomListView
{
    Q_OBJECT

public:
    explicit CustomPriceListView(const CustomListContext &context, QWidget *parent = nullptr);

    // The trimmed keyword ("搜索" and Enter in the keyword edit).
    void search();

protected:
    bool readRows(const QString &keyword, QString *error,
                  const CustomListModel::Progress &progress) override;
    QString keywordText() const override;
    CustomListImport::Options importOptions() const override;

private:
    CustomPriceListModel *m_prices;
    QCheckBox *m_append;
    QCheckBox *m_hasTitle;
    QCheckBox *m_notInTarget;
    QLineEdit *m_keyword;
};
