/*
 * The stock-list tab. It builds its toolbar on CustomListView and reads the association mode from
 * ParameterStore for both loading and zero-row generation. It also wraps the two whole-table
 * commands of CustomStockList in a confirmation, an error prompt and a reload. Both commands check
 * busy() first and do nothing while another job runs. The search keyword is used exactly as typed,
 * without trimming.
 */
#include "target/CustomStockListView.h"

#include "api/DebugLog.h"
#include "api/ProgressState.h"
#include "session/Prompter.h"
#include "store/ParameterStore.h"
#include "store/TextHelpers.h"
#include "store/AssociationModes.h"
#include "target/CustomStockList.h"
#include "target/CustomStockListModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

CustomStockListView::CustomStockListView(const CustomListContext &context, QWidget *parent)
    : CustomListView(context, CustomListImport::List::Stock, new CustomStockListModel,
                     u"_RzListViewStock"_s, parent)
    , m_stock(static_cast<CustomStockListModel *>(model()))
{
    setObjectName(u"_StockPage"_s);
    QHBoxLayout *bar = topBar();
    m_append = new QCheckBox(u"追加"_s, this);
    m_append->setObjectName(u"_appendStock"_s);
    auto *import = new QPushButton(u"导入商品库存列表"_s, this);
    import->setObjectName(u"_ImportStock"_s);
    m_hasTitle = new QCheckBox(u"有标题"_s, this);
    m_hasTitle->setObjectName(u"_HasTitle"_s);
    m_hasTitle->setChecked(true);
    auto *merge = new QPushButton(u"合并重复行"_s, this);
    merge->setObjectName(u"RzBitBtn2"_s);
    m_titleFilter = new QLineEdit(this);
    m_titleFilter->setObjectName(u"_filtertext"_s);
    // The placeholder doubles as the tooltip, so the hint can still be read once text is in the
    // field.
    m_titleFilter->setPlaceholderText(u"关联生成限制条件即标题包含此关键字"_s);
    m_titleFilter->setToolTip(m_titleFilter->placeholderText());
    auto *generate = new QPushButton(u"根据关联生成库存数量为0 数据"_s, this);
    generate->setObjectName(u"RzBitBtn6"_s);
    m_notInTarget = new QCheckBox(u"仅显示不在目标店铺的商品"_s, this);
    m_notInTarget->setObjectName(u"_chkExists"_s);
    m_keyword = new QLineEdit(this);
    m_keyword->setObjectName(u"_SourceKeywordStock"_s);
    auto *searchButton = new QPushButton(u"搜索"_s, this);
    searchButton->setObjectName(u"_SourceStockSearch"_s);

    bar->addWidget(m_append);
    bar->addWidget(import);
    bar->addWidget(m_hasTitle);
    bar->addWidget(templateLink(u"RzURLLabel1"_s));
    bar->addWidget(merge);
    bar->addWidget(new QLabel(u"关联生成条件关键字:"_s, this));
    bar->addWidget(m_titleFilter);
    bar->addWidget(generate);
    bar->addWidget(m_notInTarget);
    bar->addStretch(1);
    bar->addWidget(m_keyword);
    bar->addWidget(searchButton);

    addCopyItems({{u"复制主商家编码"_s, CustomStockListModel::OuterId},
                  {u"复制颜色"_s, CustomStockListModel::Color},
                  {u"复制SKU(尺码)"_s, CustomStockListModel::Sku},
                  {u"复制SKU商家编码"_s, CustomStockListModel::OuterIdSku},
                  {u"复制货号"_s, CustomStockListModel::OldCode}});

    connect(import, &QPushButton::clicked, this, &CustomListView::importFile);
    connect(merge, &QPushButton::clicked, this, &CustomStockListView::mergeDuplicates);
    connect(generate, &QPushButton::clicked, this, &CustomStockListView::generateZeroRows);
    connect(searchButton, &QPushButton::clicked, this, &CustomStockListView::search);
    // Enter clicks the search button, so both paths run search().
    connect(m_keyword, &QLineEdit::returnPressed, searchButton, &QPushButton::click);
}

void CustomStockListView::search()
{
    // Resets the panel's cancel request before loading; the price tab's search does not do this.
    m_context.panel.clearCancelRequest();
    loadList(keywordText());
}

int CustomStockListView::associationMode() const
{
    // Read afresh on every call, so a mode changed elsewhere applies to the next load or
    // generation; anything outside 0 to kCount-1, such as -1, falls back to mode 0.
    const int mode = ParameterStore(m_context.db).read(9999).toInt();
    return mode >= 0 && mode < AssociationModes::kCount ? mode : 0;
}

void CustomStockListView::mergeDuplicates()
{
    // Declining the question, or a job already running, leaves the table untouched.
    if (busy() || !m_context.prompter.question(Prompter::defaultCaption(), u"是否要合并重复行?"_s))
        return;
    QString error;
    // After a successful merge the list is reloaded with the current keyword so the merged rows
    // show.
    if (!CustomStockList::mergeDuplicates(m_context.db, &error)) {
        m_context.prompter.error(error);
        return;
    }
    m_context.prompter.information(u"完成合并重复行,请确认"_s);
    loadList(keywordText());
}

void CustomStockListView::generateZeroRows()
{
    if (busy() ||
        !m_context.prompter.question(Prompter::defaultCaption(), u"根据关联生成库存数量为0数据?"_s))
        return;
    // Without a currentAccount callback the account is an empty string.
    const QString account = m_context.currentAccount ? m_context.currentAccount() : QString();
    QString error;
    QString sql;
    // Only a negative result is a failure, and its statement goes to the debug log beside the
    // error; zero rows added still confirms and reloads.
    if (CustomStockList::generateZeroRows(m_context.db, associationMode(), account,
                                          Text::trimmed(m_titleFilter->text()), &error, &sql) < 0) {
        m_context.prompter.error(error);
        if (m_context.log)
            m_context.log->appendError(error, sql);
        return;
    }
    m_context.prompter.information(u"完成根据关联生成数量为0数据，请确认。"_s);
    loadList(keywordText());
}

bool CustomStockListView::readRows(const QString &keyword, QString *error,
                                   const CustomListModel::Progress &progress)
{
    CustomStockListModel::Filter filter;
    filter.keyword = keyword;
    filter.notInTarget = m_notInTarget->isChecked();
    filter.associationMode = associationMode();
    return m_stock->load(m_context.db, filter, error, progress);
}

QString CustomStockListView::keywordText() const
{
    // Untrimmed, unlike the price tab: leading or trailing spaces become part of the like pattern.
    return m_keyword->text();
}

CustomListImport::Options CustomStockListView::importOptions() const
{
    return {m_append->isChecked(), m_hasTitle->isChecked()};
}
