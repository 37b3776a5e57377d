/*
 * Builds a one-line search bar: a label, the keyword edit, the "仅搜索" check box, the field combo
 * and the search button, each named from `Names`. The field combo is enabled only while the check
 * box is ticked. A button click and Return in the keyword both end in `searchRequested`.
 */
#include "ui/KeywordBar.h"

#include "store/TextHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

KeywordBar::KeywordBar(const QStringList &fields, int field, const Names &names,
                       bool fieldPlaceholder, QWidget *parent)
    : QWidget(parent)
    , m_keyword(new QLineEdit(this))
    , m_fieldSearch(new QCheckBox(QStringLiteral("仅搜索"), this))
    , m_fields(new QComboBox(this))
    , m_search(new QPushButton(QStringLiteral("搜索"), this))
{
    auto *line = new QHBoxLayout(this);
    // Zero margins let the bar sit flush inside its owner's layout.
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(QStringLiteral("关键字:"), this));
    m_keyword->setObjectName(names.keyword);
    m_keyword->setMinimumWidth(140);
    line->addWidget(m_keyword);
    m_fieldSearch->setObjectName(names.fieldSearch);
    line->addWidget(m_fieldSearch);
    m_fields->setObjectName(names.fields);
    m_fields->addItems(fields);
    m_fields->setCurrentIndex(field);
    // The check box starts unchecked and `toggled` fires only on a change, so the combo has to
    // start disabled here.
    m_fields->setEnabled(false);
    line->addWidget(m_fields);
    m_search->setObjectName(names.search);
    line->addWidget(m_search);

    // The field search compares whole values; without a hint users take it for a contains
    // search and find nothing.
    const QString fieldHint = QStringLiteral("勾选\"仅搜索\"时,所选字段须与关键字完全相同;"
                                             "可用 % 代表任意多个字符, _ 代表一个字符(如 %T恤%)");
    for (QWidget *widget : std::initializer_list<QWidget *>{m_fieldSearch, m_fields, m_keyword})
        widget->setToolTip(fieldHint);
    // `fieldPlaceholder` is captured by value; unticking clears the placeholder again.
    connect(m_fieldSearch, &QCheckBox::toggled, this, [this, fieldPlaceholder](bool checked) {
        m_fields->setEnabled(checked);
        if (fieldPlaceholder)
            m_keyword->setPlaceholderText(checked ? QStringLiteral("完全相同,可用%") : QString());
    });
    connect(m_search, &QPushButton::clicked, this, &KeywordBar::searchRequested);
    // Return clicks the button, so the keyword edit and the button share the single path to
    // `searchRequested`.
    connect(m_keyword, &QLineEdit::returnPressed, m_search, &QPushButton::click);
}

QString KeywordBar::keyword() const
{
    return Text::trimmed(m_keyword->text());
}

bool KeywordBar::isFieldSearch() const
{
    return m_fieldSearch->isChecked();
}

int KeywordBar::field() const
{
    // This is an index into the `fields` list given to the constructor, or -1 when that list was
    // empty.
    return m_fields->currentIndex();
}
