#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The keyword search of a list: "关键字:", the keyword, "仅搜索" with the field it searches,
// and "搜索". The field search compares whole values, so every part of it carries the hint
// that says so. Return in the keyword presses "搜索"; the owner answers searchRequested.
class KeywordBar final : public QWidget
{
    Q_OBJECT

public:
    // The object names of the parts, which the windows' tests and settings find them by.
    struct Names
    {
        QString keyword;
        QString fieldSearch;
        QString fields;
        QString search;
    };
    // `fields` are the searchable fields' captions; `field` is chosen at first. With
    // `fieldPlaceholder` the keyword says "完全相同,可用%" while "仅搜索" is ticked.
    KeywordBar(const QStringList &fields, int field, const Names &names, bool fieldPlaceholder,
               QWidget *parent = nullptr);

    // The keyword, trimmed.
    QString keyword() const;
    bool isFieldSearch() const;
    int field() const;
    QLineEdit *keywordEdit() const { return m_keyword; }

signals:
    void searchRequested();

private:
    QLineEdit *m_keyword;
    QCheckBox *m_fieldSearch;
    QComboBox *m_fields;
    QPushButton *m_search;
};
