#include "cli/SessionCommand.h"

#include "cli/CommandHints.h"
#include "cli/CliContext.h"
#include "cli/TerminalText.h"
#include "session/CredentialStore.h"
#include "session/DataModule.h"
#include "session/SessionSetup.h"
#include "store/ParameterStore.h"
#include "target/AccountChoice.h"
#include "target/StoredSessionKey.h"

using namespace Qt::StringLiterals;

void applyCurrentAccount(DataModule &data, SessionSettings &settings)
{
    // The option not to use alias properties is on unless it was switched off.
    AccountChoice(data.db(), settings).reload(ParameterStore(data.db()).read(6) != u"0"_s);
    settings.SessionKey =
        settings.CurrentAccount.isEmpty()
            ? QString()
            : StoredSessionKey(data.db(), data.cipher()).load(settings.CurrentAccount);
}

void fillSession(DataModule &data, SessionSettings &settings)
{
    CredentialStore credentials(data.db(), data.cipher());
    SessionSetup::applyStored(credentials.load(), data.config(), SessionSetup::plainFetch(),
                              settings);
    SessionSetup::applyContainerUrl(data.config(), settings);
    applyCurrentAccount(data, settings);
}

QString SessionCommand::usage() const
{
    return u"usage: stocksync [--data-dir DIR] session set     "
           "(the current account's session key is read from standard input)\n"
           "       stocksync [--data-dir DIR] session clear\n"_s;
}

int SessionCommand::execute(const QStringList &arguments, CliContext &context)
{
    if (arguments.contains(u"--help"_s) || arguments.contains(u"-h"_s)) {
        context.out() << usage();
        return CliOk;
    }
    if (arguments.size() != 1 || (arguments.first() != u"set"_s && arguments.first() != u"clear"_s))
        return usageError(context, u"expected 'set' or 'clear'"_s);
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    SessionSettings &settings = context.settings();
    applyCurrentAccount(*data, settings);
    if (settings.CurrentAccount.isEmpty()) {
        context.err() << CommandHints::noAccount() << Qt::endl;
        return CliFailed;
    }
    StoredSessionKey keys(data->db(), data->cipher());
    QString error;
    bool ok = false;
    if (arguments.first() == u"set"_s) {
        // Never an argument: arguments are visible to every user of the machine.
        QString key = context.in().readLine();
        if (key.endsWith(u'\r'))
            key.chop(1);
        ok = keys.set(settings.CurrentAccount, key, &error);
    } else {
        ok = keys.clear(settings.CurrentAccount, &error);
    }
    if (!ok) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    return CliOk;
}
