/*
 * Stands in for the Prompter in tests. Each call first appends what it would have shown to
 * `shown`. Questions, text inputs and file pickers then take their reply from the front of
 * `answers`, `inputs` and `files`, one entry per call. An empty queue means Yes for a question,
 * cancel for a text input and an empty path for a file picker.
 */
#pragma once

#include "session/Prompter.h"

#include <QList>
#include <QStringList>

// Records every message and answers questions from a script (Yes when the script is empty).
class FakePrompter final : public Prompter
{
public:
    struct Shown
    {
        Icon icon;
        QString caption;
        QString text;
    };

    QList<Shown> shown;
    QList<bool> answers;
    QStringList inputs;
    QStringList files;

    void message(Icon icon, const QString &caption, const QString &text) override
    {
        shown.append({icon, caption, text});
    }
    bool question(const QString &caption, const QString &text, Icon icon) override
    {
        shown.append({icon, caption, text});
        return answers.isEmpty() ? true : answers.takeFirst();
    }
    bool textInput(const QString &caption, const QString &label, QString *text) override
    {
        shown.append({Icon::Question, caption, label});
        // With no scripted input, this returns false and leaves `*text` as the caller had it.
        if (inputs.isEmpty())
            return false;
        *text = inputs.takeFirst();
        return true;
    }
    QString openFile(const QString &caption, const QString &) override
    {
        shown.append({Icon::Question, caption, {}});
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    QString saveFile(const QString &caption, const QString &, const QString &) override
    {
        shown.append({Icon::Question, caption, {}});
        // openFile and saveFile share one `files` queue, so a test lists the paths in the order
        // the code will ask for them.
        return files.isEmpty() ? QString() : files.takeFirst();
    }

    QStringList texts() const
    {
        QStringList all;
        for (const Shown &s : shown)
            all.append(s.text);
        return all;
    }
};
