/*
 * `notify test` loads the alert settings, sends one test message through AlertSender and waits in
 * a local event loop for the answer. It then prints the masked receiver with the HTTP status and
 * body. NotifyConfig checks and stores the three notify keys of `config set`: it parses the value
 * first, then loads the whole AlertSettings, changes one field and stores it all back.
 */
#include "cli/NotifyCommand.h"

#include "api/DebugLog.h"
#include "cli/CliContext.h"
#include "cli/NearestWord.h"
#include "cli/SecretInput.h"
#include "cli/TerminalText.h"
#include "session/DataModule.h"
#include "sync/AlertSender.h"

#include <QEventLoop>

using namespace Qt::StringLiterals;

QString NotifyCommand::usage() const
{
    return u"usage: stocksync [--data-dir DIR] notify test\n"
           "  sends a test message to the address of 'config set notify-url' and prints the "
           "answer\n"_s;
}

int NotifyCommand::execute(const QStringList &arguments, CliContext &context)
{
    // Only exactly "--help" prints the usage here.
    if (arguments == QStringList{u"--help"_s}) {
        context.out() << usage();
        return CliOk;
    }
    // Any argument list other than exactly "test" is a usage error. With no arguments, value(0) is
    // empty, so expected leaves out the did-you-mean hint.
    if (arguments != QStringList{u"test"_s})
        return usageError(context, NearestWord::expected(arguments.value(0), {u"test"_s}));
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    QString error;
    const AlertSettings settings = AlertSettings::load(data->db(), data->cipher(), &error);
    // A load error stops the command before anything is sent.
    if (!error.isEmpty()) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    if (settings.url.isEmpty()) {
        context.err() << "no alert receiver: set one with 'stocksync config set notify-url URL'"
                      << Qt::endl;
        return CliFailed;
    }
    // No parent: the sender lives on the stack for this call only.
    AlertSender sender(nullptr);
    sender.setSettings(settings);
    AlertSender::Answer answer;
    QEventLoop loop;
    sender.send(u"test"_s, context.settings().CurrentAccount,
                u"这是一条测试消息: 同步提醒已设置."_s, [&](const AlertSender::Answer &given) {
                    answer = given;
                    loop.quit();
                });
    // The callback may already have run inside send. The loop is entered only while a send is
    // still pending, so the command does not wait for a quit that has already happened.
    if (sender.pending() > 0)
        loop.exec();
    // The address is masked before it is printed, since it may carry a token.
    const QString receiver = AlertSettings::masked(settings.url);
    if (!answer.error.isEmpty()) {
        context.err() << "notify: " << receiver
                      << " did not answer: " << TerminalText::oneLine(answer.error) << Qt::endl;
        return CliFailed;
    }
    context.out() << "notify: " << receiver << " answered HTTP " << answer.status;
    if (!answer.body.isEmpty())
        context.out() << ": " << TerminalText::oneLine(answer.body);
    context.out() << Qt::endl;
    // A receiver that answered still fails the command unless answer.ok() holds, so an
    // unsuccessful status exits with CliFailed after its line is printed.
    return answer.ok() ? CliOk : CliFailed;
}

namespace NotifyConfig {

bool isKey(const QString &key)
{
    // Exactly these three keys belong to NotifyConfig; the caller checks with this before calling
    // set.
    return key == u"notify-url" || key == u"notify-format" || key == u"notify-on";
}

QString usageLines()
{
    return u"       stocksync [--data-dir DIR] config set notify-url URL|-|none   (alerts of the "
           "plan; - reads the URL from standard input, so a token in it stays off the command "
           "line and out of the shell's history)\n"
           "       stocksync [--data-dir DIR] config set notify-format generic|robot\n"
           "       stocksync [--data-dir DIR] config set notify-on "
           "held,failed,session,unknown,soldout,limited|none\n"_s;
}

int set(const QString &key, const QString &rawValue, CliContext &context, QString *usageProblem)
{
    // "-": the address is read from standard input, as the secrets are.
    const QString value = key == u"notify-url" && rawValue.trimmed() == u"-"
                              ? SecretInput::readLine(context).trimmed()
                              : rawValue.trimmed();
    std::optional<AlertSettings::Format> format;
    std::optional<QList<AlertKind>> kinds;
    if (key == u"notify-url") {
        // "none" passes this check and later clears the stored URL.
        if (value != u"none" && !AlertSettings::isUsableUrl(value)) {
            *usageProblem = u"the receiver address is an http:// or https:// URL, or none"_s;
            return CliUsage;
        }
    } else if (key == u"notify-format") {
        format = AlertSettings::parseFormat(value);
        if (!format) {
            *usageProblem = u"the alert format is generic or robot"_s;
            return CliUsage;
        }
    } else {
        // Any key that is not notify-url or notify-format is parsed as the notify-on event list.
        kinds = AlertSettings::parseKinds(value);
        if (!kinds) {
            *usageProblem =
                u"the alert events are none or some of held,failed,session,unknown,soldout,limited"_s;
            return CliUsage;
        }
    }
    DataModule *data = context.data();
    if (!data)
        return CliFailed;
    QString error;
    // The settings are loaded and stored as a whole, so the two keys not being set keep their
    // values.
    AlertSettings settings = AlertSettings::load(data->db(), data->cipher(), &error);
    if (error.isEmpty()) {
        // For notify-url both format and kinds are empty, so the key is tested first; otherwise
        // whichever optional was filled picks the field.
        if (key == u"notify-url")
            settings.url = value == u"none" ? QString() : value;
        else if (format)
            settings.format = *format;
        else
            settings.kinds = *kinds;
        if (settings.store(data->db(), data->cipher(), &error))
            return CliOk;
    }
    // Reached after a load error or a failed store; in both cases error holds the reason.
    context.err() << TerminalText::lines(error) << Qt::endl;
    return CliFailed;
}

} // namespace NotifyConfig
