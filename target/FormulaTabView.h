#pragma once

#include <QSqlDatabase>
#include <QWidget>

class Prompter;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
namespace Formulas {
struct Settings;
}

// The formula tab of the target page: the quantity and the price formula with their fields
// and rounding choices, "保存设置", and the changed flag the window asks about when the user
// leaves the tab. The comparison list reads settings() each time it is built.
class FormulaTabView final : public QWidget
{
    Q_OBJECT

public:
    FormulaTabView(QSqlDatabase db, Prompter &prompter, QWidget *parent = nullptr);

    // The settings as the controls show them (M and S as their fields display them).
    Formulas::Settings settings() const;
    // Puts settings into the controls as clicks would (the changed flag is set).
    void setSettings(const Formulas::Settings &settings);

    // Reads the stored settings. The changed flag is cleared only when both parameters were
    // there; a database error is reported and leaves the controls as they were.
    void load();
    // Stores the controls and clears the changed flag; false after a reported error.
    bool store();
    // "保存设置": store, then confirm.
    void saveSettings();

    bool isChanged() const { return m_changed; }
    // "自定义公式(已启用)" while a formula is on, else "自定义公式(未启用)".
    QString tabCaption() const;

    // The question before leaving the tab with changes not stored.
    static QString leaveQuestion();

signals:
    void captionChanged(const QString &caption);

private:
    QWidget *buildQuantityRow();
    QWidget *buildPriceRow();
    void markChanged();
    void applyEnabling();

    QSqlDatabase m_db;
    Prompter &m_prompter;
    bool m_changed = false;

    QCheckBox *m_quantityOn = nullptr;
    QDoubleSpinBox *m_quantityM = nullptr;
    QSpinBox *m_quantityS = nullptr;
    QRadioButton *m_quantityRound = nullptr;
    QRadioButton *m_quantityCut = nullptr;
    QList<QWidget *> m_quantityParts;

    QCheckBox *m_priceOn = nullptr;
    QDoubleSpinBox *m_priceM = nullptr;
    QDoubleSpinBox *m_priceS = nullptr;
    QRadioButton *m_priceNone = nullptr;
    QRadioButton *m_priceRound = nullptr;
    QRadioButton *m_priceCut = nullptr;
    QList<QWidget *> m_priceParts;
    QPushButton *m_save = nullptr;
};
