#pragma once

#include <QString>
#include <QStringList>

// The one door from the program to the user: messages, questions, text input and file
// choices. The windows answer with dialogs, tests with a scripted fake, the command line
// from its flags and standard streams.
class Prompter
{
public:
    enum class Icon { Information, Warning, Error, Question };

    virtual ~Prompter() = default;

    virtual void message(Icon icon, const QString &caption, const QString &text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool question(const QString &caption, const QString &text,
                          Icon icon = Icon::Question) = 0;
    // Text input; false when cancelled.
    virtual bool textInput(const QString &caption, const QString &label, QString *text) = 0;
    // File choices; empty when cancelled. `filter` as for a file dialog.
    virtual QString openFile(const QString &caption, const QString &filter) = 0;
    virtual QString saveFile(const QString &caption, const QString &proposedName,
                             const QString &filter) = 0;

    void information(const QString &text, const QString &caption = defaultCaption())
    {
        message(Icon::Information, caption, text);
    }
    void warning(const QString &text, const QString &caption = defaultCaption())
    {
        message(Icon::Warning, caption, text);
    }
    void error(const QString &text, const QString &caption = defaultCaption())
    {
        message(Icon::Error, caption, text);
    }

    static QString defaultCaption() { return QStringLiteral("提示"); }
    static QString fatalCaption() { return QStringLiteral("错误"); }
};
