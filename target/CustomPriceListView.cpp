/*
 * Builds the price-list tab's toolbar on top of CustomListView: the append and has-title import
 * options, the template link, the not-in-target filter and keyword search. It also turns that
 * state into a CustomPriceListModel::Filter whenever rows are read. The model is created here and
 * handed to the base class, and m_prices is that same object cast back to its concrete type. The
 * import button, the search button, Enter in the keyword field and the filter checkbox all end in
 * the base class's importFile or loadList.
 */
#include "target/CustomPriceListView.h"

#include "target/CustomPriceListModel.h"
#include "store/TextHelpers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

// The static_cast is sound only because the model passed to the base constructor is a
// CustomPriceListModel created on the line above.
CustomPriceListView::CustomPriceListView(const CustomListContext &context, QWidget *parent)
    : CustomListView(context, CustomListImport::List::Price, new CustomPriceListModel,
                     u"_RzListViewPrice"_s, parent)
    , m_prices(static_cast<CustomPriceListModel *>(model()))
{
    setObjectName(u"_PricePage"_s);
    QHBoxLayout *bar = topBar();
    m_append = new QCheckBox(u"追加模式"_s, this);
    m_append->setObjectName(u"_chkAppend"_s);
    auto *import = new QPushButton(u"导入商品价格列表..."_s, this);
    import->setObjectName(u"_Import_Price"_s);
    m_hasTitle = new QCheckBox(u"有标题"_s, this);
    m_hasTitle->setObjectName(u"_hastitle_Price"_s);
    // Checked from the start, so an imported file is read as having a heading row unless the user
    // clears the box.
    m_hasTitle->setChecked(true);
    m_notInTarget = new QCheckBox(u"仅显示目标列表没有的商品"_s, this);
    m_notInTarget->setObjectName(u"_chkShowPriceList"_s);
    m_keyword = new QLineEdit(this);
    m_keyword->setObjectName(u"_SourceKeywordPrice"_s);
    auto *searchButton = new QPushButton(u"搜索"_s, this);
    searchButton->setObjectName(u"_SourcePriceSearch"_s);

    bar->addWidget(m_append);
    bar->addWidget(import);
    bar->addWidget(m_hasTitle);
    bar->addWidget(templateLink(u"RzURLLabel2"_s));
    bar->addWidget(m_notInTarget);
    bar->addStretch(1);
    bar->addWidget(new QLabel(u"关键字:"_s, this));
    bar->addWidget(m_keyword);
    bar->addWidget(searchButton);

    addCopyItems({{u"复制商家编码"_s, CustomPriceListModel::OuterId},
                  {u"复制价格"_s, CustomPriceListModel::Price}});

    connect(import, &QPushButton::clicked, this, &CustomListView::importFile);
    // Toggling the filter reloads at once with the keyword as currently typed, without a press of
    // the search button.
    connect(m_notInTarget, &QCheckBox::clicked, this, [this] { loadList(keywordText()); });
    connect(searchButton, &QPushButton::clicked, this, &CustomPriceListView::search);
    // Enter clicks the search button, so typing and clicking take the same path through search().
    connect(m_keyword, &QLineEdit::returnPressed, searchButton, &QPushButton::click);
}

void CustomPriceListView::search()
{
    loadList(keywordText());
}

bool CustomPriceListView::readRows(const QString &keyword, QString *error,
                                   const CustomListModel::Progress &progress)
{
    CustomPriceListModel::Filter filter;
    filter.keyword = keyword;
    filter.notInTarget = m_notInTarget->isChecked();
    // The account is only looked up when the filter is on and the context supplies a
    // currentAccount callback; otherwise it stays an empty string.
    if (filter.notInTarget && m_context.currentAccount)
        filter.account = m_context.currentAccount();
    return m_prices->load(m_context.db, filter, error, progress);
}

QString CustomPriceListView::keywordText() const
{
    return Text::trimmed(m_keyword->text());
}

CustomListImport::Options CustomPriceListView::importOptions() const
{
    // Aggregate initialisation, so the order must match the fields of CustomListImport::Options:
    // append first, then has-title.
    return {m_append->isChecked(), m_hasTitle->isChecked()};
}
