/*
 * Answers `Prompter` requests with modal Qt dialogs parented to `m_parent`. Each dialog is centred
 * through `WindowPlacement` before `exec`, and a cancelled dialog gives false or an empty string.
 */
#include "ui/DialogPrompter.h"

#include "ui/WindowPlacement.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
QMessageBox::Icon boxIcon(Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::Icon::Information:
        return QMessageBox::Information;
    case Prompter::Icon::Warning:
        return QMessageBox::Warning;
    case Prompter::Icon::Error:
        return QMessageBox::Critical;
    case Prompter::Icon::Question:
        return QMessageBox::Question;
    }
    // An `Icon` value outside the four cases gets no icon.
    return QMessageBox::NoIcon;
}
} // namespace

void DialogPrompter::message(Icon icon, const QString &caption, const QString &text)
{
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok, m_parent);
    // Messages quote titles, codes and page answers: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    WindowPlacement::centreOnShow(&box);
    box.exec();
}

bool DialogPrompter::question(const QString &caption, const QString &text, Icon icon)
{
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No, m_parent);
    box.setTextFormat(Qt::PlainText);
    // The Yes and No buttons get Chinese labels with mnemonics. Any result other than Yes, closing
    // the box included, gives false.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    WindowPlacement::centreOnShow(&box);
    return box.exec() == QMessageBox::Yes;
}

bool DialogPrompter::textInput(const QString &caption, const QString &label, QString *text)
{
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(label);
    // The dialog starts with the caller's text, which is overwritten only on accept, so a cancel
    // leaves `*text` unchanged.
    dialog.setTextValue(*text);
    WindowPlacement::centreOnShow(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *text = dialog.textValue();
    return true;
}

QString DialogPrompter::openFile(const QString &caption, const QString &filter)
{
    QFileDialog dialog(m_parent, caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // `ExistingFile` allows only one file that already exists.
    dialog.setFileMode(QFileDialog::ExistingFile);
    return chosenFile(dialog);
}

QString DialogPrompter::saveFile(const QString &caption, const QString &proposedName,
                                 const QString &filter)
{
    QFileDialog dialog(m_parent, caption, proposedName, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // `AnyFile` allows a name that does not exist yet, which a save needs.
    dialog.setFileMode(QFileDialog::AnyFile);
    return chosenFile(dialog);
}

QString DialogPrompter::chosenFile(QFileDialog &dialog)
{
    WindowPlacement::centreOnShow(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // `value(0)` gives an empty string when nothing was selected, the same result as a cancel.
    return dialog.selectedFiles().value(0);
}
