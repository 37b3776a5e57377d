#pragma once

#include "cli/Command.h"

class DataModule;
struct SessionSettings;

// `session set` (the current account's session key, read from standard input) and
// `session clear`.
class SessionCommand final : public Command
{
public:
    QString name() const override { return QStringLiteral("session"); }
    QString usage() const override;
    int execute(const QStringList &arguments, CliContext &context) override;
};

// The current account (the last choice) with its tower suffix, and the session key kept for
// it, into `settings`.
void applyCurrentAccount(DataModule &data, SessionSettings &settings);

// The stored credentials, the container page and the current account, as a command that calls
// the marketplace needs them.
void fillSession(DataModule &data, SessionSettings &settings);
