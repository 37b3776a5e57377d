#pragma once

#include <QDialog>
#include <QList>

class MainWindow;

// The guided demo's first-run hint: a small panel beside the main window that names the
// buttons to click, in order, with what each does. It stays open while the user clicks, and
// closes with its button or its window frame.
class DemoHintDialog final : public QDialog
{
public:
    struct Step
    {
        QString caption; // the button's caption as the window shows it
        QString what;    // what it does, in a few words
    };

    DemoHintDialog(const QString &intro, const QList<Step> &steps, QWidget *parent = nullptr);

    // The demo's steps with the window's own captions of its buttons, shown beside its top
    // right corner; the window owns the hint.
    static DemoHintDialog *showFor(MainWindow &window, const QString &account,
                                   const QString &supplier);

    // Opens beside the top right corner of `window`, below its toolbars.
    void placeBeside(const QWidget &window);
};
