#pragma once

#include "session/Prompter.h"

class QFileDialog;
class QWidget;

// Answers the program's messages and questions with the standard dialogs.
class DialogPrompter final : public Prompter
{
public:
    explicit DialogPrompter(QWidget *parent = nullptr)
        : m_parent(parent)
    {
    }
    void setParent(QWidget *parent) { m_parent = parent; }

    void message(Icon icon, const QString &caption, const QString &text) override;
    bool question(const QString &caption, const QString &text, Icon icon) override;
    bool textInput(const QString &caption, const QString &label, QString *text) override;
    QString openFile(const QString &caption, const QString &filter) override;
    QString saveFile(const QString &caption, const QString &proposedName,
                     const QString &filter) override;

private:
    // The file the user chose in a file dialog, or nothing when cancelled.
    static QString chosenFile(QFileDialog &dialog);

    QWidget *m_parent;
};
