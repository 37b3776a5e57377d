#pragma once

// What every benchmark needs: a prompter that prints messages and answers Yes, and a median.
#include "session/Prompter.h"

#include <algorithm>
#include <cstdio>
#include <vector>

class PrintingPrompter final : public Prompter
{
public:
    void message(Icon, const QString &, const QString &text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    bool question(const QString &, const QString &, Icon) override { return true; }
    bool textInput(const QString &, const QString &, QString *) override { return false; }
    QString openFile(const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
};

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
