/*
 * Shows the quantity and price formulas, each a source value × M + S with a rounding choice, and
 * moves them between the controls and Formulas::Settings. It loads and stores them through
 * Formulas. Every user edit goes to markChanged, which sets m_changed and runs applyEnabling.
 * applyEnabling greys out a row while its checkbox is off and emits captionChanged with the tab
 * caption. The build functions must fill m_quantityParts and m_priceParts before applyEnabling
 * first runs at the end of the constructor.
 */
#include "target/FormulaTabView.h"

#include "session/Prompter.h"
#include "store/Formulas.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Wide enough for any sensible multiplier or addend; the fields are typed, not spun.
constexpr double kFieldLimit = 999999.99;

// Makes a two-decimal field without spin buttons, limited to ±kFieldLimit, used for both
// multipliers and the price addend.
QDoubleSpinBox *decimalField(QWidget *parent, const QString &name, double value)
{
    auto *field = new QDoubleSpinBox(parent);
    field->setObjectName(name);
    // The stored text is the displayed text: always "1.50", never a local "1,50".
    field->setLocale(QLocale::c());
    field->setDecimals(2);
    field->setRange(-kFieldLimit, kFieldLimit);
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setValue(value);
    field->setMinimumWidth(80);
    return field;
}

// Parses stored text in the C locale after trimming; text that is not a number gives the fallback,
// e.g. "abc" with fallback 1 gives 1, while " 2.5 " gives 2.5.
double fieldValue(const QString &text, double fallback)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? value : fallback;
}

} // namespace

// Both rows are built before applyEnabling runs, so the part lists exist when their enabled state
// is first set from the unchecked boxes.
FormulaTabView::FormulaTabView(QSqlDatabase db, Prompter &prompter, QWidget *parent)
    : QWidget(parent)
    , m_db(std::move(db))
    , m_prompter(prompter)
{
    setObjectName(u"_TabSheetFormula"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(buildQuantityRow());
    layout->addWidget(buildPriceRow());
    m_save = new QPushButton(u"保存设置"_s, this);
    m_save->setObjectName(u"RzBitBtn1"_s);
    connect(m_save, &QPushButton::clicked, this, &FormulaTabView::saveSettings);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    applyEnabling();
}

QWidget *FormulaTabView::buildQuantityRow()
{
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    m_quantityOn = new QCheckBox(u"源数量  ="_s, row);
    m_quantityOn->setObjectName(u"_ChkFormulaDigit"_s);
    auto *label = new QLabel(u"源数量 ×"_s, row);
    label->setObjectName(u"lblformulaDigit"_s);
    m_quantityM = decimalField(row, u"_Digit_MValue"_s, 1);
    auto *plus = new QLabel(u"+"_s, row);
    // The quantity addend is a whole-number field, unlike the price addend, which has two
    // decimals.
    m_quantityS = new QSpinBox(row);
    m_quantityS->setObjectName(u"_Digit_SValue"_s);
    m_quantityS->setRange(-999999, 999999);
    m_quantityS->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_quantityS->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_quantityS->setMinimumWidth(80);
    m_quantityRound =
        new QRadioButton(Formulas::quantityRoundingCaption(Formulas::QuantityRounding::Round), row);
    m_quantityRound->setObjectName(u"chkDigit01"_s);
    // Round starts checked so the group never starts with no choice; setSettings or load may
    // change it.
    m_quantityRound->setChecked(true);
    m_quantityCut =
        new QRadioButton(Formulas::quantityRoundingCaption(Formulas::QuantityRounding::Cut), row);
    m_quantityCut->setObjectName(u"chkdigit02"_s);
    auto *group = new QButtonGroup(row);
    group->addButton(m_quantityRound);
    group->addButton(m_quantityCut);

    // Everything in the row except the checkbox; applyEnabling toggles these together while the
    // checkbox stays enabled, so the row can be switched back on.
    m_quantityParts = {label, m_quantityM, plus, m_quantityS, m_quantityRound, m_quantityCut};
    line->addWidget(m_quantityOn);
    for (QWidget *part : std::as_const(m_quantityParts))
        line->addWidget(part);
    line->addStretch(1);

    connect(m_quantityOn, &QCheckBox::clicked, this, &FormulaTabView::markChanged);
    connect(m_quantityRound, &QRadioButton::clicked, this, &FormulaTabView::markChanged);
    connect(m_quantityCut, &QRadioButton::clicked, this, &FormulaTabView::markChanged);
    // valueChanged also fires for setValue from code, so setSettings marks the tab as changed just
    // as typing would.
    connect(m_quantityM, &QDoubleSpinBox::valueChanged, this, &FormulaTabView::markChanged);
    connect(m_quantityS, &QSpinBox::valueChanged, this, &FormulaTabView::markChanged);
    return row;
}

QWidget *FormulaTabView::buildPriceRow()
{
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    m_priceOn = new QCheckBox(u"源价格  ="_s, row);
    m_priceOn->setObjectName(u"_ChkFormulaPrice"_s);
    auto *label = new QLabel(u"源价格 ×"_s, row);
    label->setObjectName(u"lblformualPrice"_s);
    m_priceM = decimalField(row, u"_Price_MValue"_s, 1);
    auto *plus = new QLabel(u"+"_s, row);
    m_priceS = decimalField(row, u"_Price_SValue"_s, 0);
    m_priceNone = new QRadioButton(Formulas::priceRoundingCaption(Money::Rounding::Cents), row);
    m_priceNone->setObjectName(u"chkPrice01"_s);
    m_priceNone->setChecked(true);
    m_priceRound = new QRadioButton(Formulas::priceRoundingCaption(Money::Rounding::Whole), row);
    m_priceRound->setObjectName(u"chkPrice02"_s);
    m_priceCut = new QRadioButton(Formulas::priceRoundingCaption(Money::Rounding::Cut), row);
    m_priceCut->setObjectName(u"chkPrice03"_s);
    auto *group = new QButtonGroup(row);
    // The three price choices share one exclusive group and each click counts as a change.
    for (QRadioButton *button : {m_priceNone, m_priceRound, m_priceCut}) {
        group->addButton(button);
        connect(button, &QRadioButton::clicked, this, &FormulaTabView::markChanged);
    }

    m_priceParts = {label, m_priceM, plus, m_priceS, m_priceNone, m_priceRound, m_priceCut};
    line->addWidget(m_priceOn);
    for (QWidget *part : std::as_const(m_priceParts))
        line->addWidget(part);
    line->addStretch(1);

    connect(m_priceOn, &QCheckBox::clicked, this, &FormulaTabView::markChanged);
    connect(m_priceM, &QDoubleSpinBox::valueChanged, this, &FormulaTabView::markChanged);
    connect(m_priceS, &QDoubleSpinBox::valueChanged, this, &FormulaTabView::markChanged);
    return row;
}

Formulas::Settings FormulaTabView::settings() const
{
    Formulas::Settings settings;
    settings.quantity.enabled = m_quantityOn->isChecked();
    // cleanText is the displayed text, so in the C locale an M of 1.5 is stored as "1.50"; the
    // quantity addend, a QSpinBox, gives whole text such as "3".
    settings.quantity.multiplier = m_quantityM->cleanText();
    settings.quantity.addend = m_quantityS->cleanText();
    settings.quantity.rounding = m_quantityCut->isChecked() ? Formulas::QuantityRounding::Cut
                                                            : Formulas::QuantityRounding::Round;
    settings.price.enabled = m_priceOn->isChecked();
    settings.price.multiplier = m_priceM->cleanText();
    settings.price.addend = m_priceS->cleanText();
    // Whole when its button is checked, Cut when Cut is, otherwise Cents; the exclusive group
    // keeps exactly one checked.
    settings.price.rounding = m_priceRound->isChecked() ? Money::Rounding::Whole
                              : m_priceCut->isChecked() ? Money::Rounding::Cut
                                                        : Money::Rounding::Cents;
    return settings;
}

void FormulaTabView::setSettings(const Formulas::Settings &settings)
{
    m_quantityOn->setChecked(settings.quantity.enabled);
    m_quantityM->setValue(fieldValue(settings.quantity.multiplier, 1));
    // The stored addend may hold a fraction; int() drops it toward zero, so "2.9" becomes 2 and
    // "-2.9" becomes -2.
    m_quantityS->setValue(int(fieldValue(settings.quantity.addend, 0)));
    (settings.quantity.rounding == Formulas::QuantityRounding::Cut ? m_quantityCut
                                                                   : m_quantityRound)
        ->setChecked(true);
    m_priceOn->setChecked(settings.price.enabled);
    m_priceM->setValue(fieldValue(settings.price.multiplier, 1));
    m_priceS->setValue(fieldValue(settings.price.addend, 0));
    switch (settings.price.rounding) {
    case Money::Rounding::Cents:
        m_priceNone->setChecked(true);
        break;
    case Money::Rounding::Whole:
        m_priceRound->setChecked(true);
        break;
    case Money::Rounding::Cut:
        m_priceCut->setChecked(true);
        break;
    }
    // Called even when nothing differed, because setChecked does not emit clicked; this sets the
    // changed flag and refreshes enabling and caption.
    markChanged();
}

void FormulaTabView::load()
{
    // Starts from the current controls, and Formulas::load writes into this object; on Error or
    // Nothing the controls are left as they were.
    Formulas::Settings settings = this->settings();
    QString error;
    const Formulas::LoadOutcome outcome = Formulas::load(m_db, &settings, &error);
    switch (outcome) {
    case Formulas::LoadOutcome::Error:
        m_prompter.error(error);
        return;
    case Formulas::LoadOutcome::Nothing:
        return;
    case Formulas::LoadOutcome::QuantityOnly:
        // The price formula was not stored: the flag stays set, as after a click.
        setSettings(settings);
        return;
    case Formulas::LoadOutcome::Complete:
        setSettings(settings);
        // Cleared after setSettings, which has just set it, so a complete load leaves the tab
        // counted as unchanged.
        m_changed = false;
        return;
    }
}

bool FormulaTabView::store()
{
    QString error;
    if (!Formulas::store(m_db, settings(), &error)) {
        m_prompter.error(error);
        return false;
    }
    // Cleared only on success, so a failed store still counts as unsaved when the user leaves the
    // tab.
    m_changed = false;
    return true;
}

void FormulaTabView::saveSettings()
{
    if (store())
        m_prompter.information(u"保存完成，请确认."_s);
}

QString FormulaTabView::tabCaption() const
{
    // Either enabled formula makes the caption say enabled; only both off gives the disabled
    // caption.
    return m_quantityOn->isChecked() || m_priceOn->isChecked() ? u"自定义公式(已启用)"_s
                                                               : u"自定义公式(未启用)"_s;
}

QString FormulaTabView::leaveQuestion()
{
    return u"是否保存自定义公式?"_s;
}

void FormulaTabView::markChanged()
{
    m_changed = true;
    applyEnabling();
}

// Runs on every change, so the caption signal is sent even when neither checkbox changed.
void FormulaTabView::applyEnabling()
{
    for (QWidget *part : std::as_const(m_quantityParts))
        part->setEnabled(m_quantityOn->isChecked());
    for (QWidget *part : std::as_const(m_priceParts))
        part->setEnabled(m_priceOn->isChecked());
    emit captionChanged(tabCaption());
}
