/*
 * Runs the sandbox command: parses the command line, builds a SandboxServer with the optional
 * seed, SKU batch limit and fault plans, then listens and runs the Qt event loop until a stop
 * signal quits it. Options flow from parseOptions into runSandboxCommand, which applies them all
 * before listening. newcomerLines reads the server state after listening starts, to print the demo
 * account, a session key and a supplier address. Every message goes through printLine, which
 * flushes each line at once.
 */
#include "sandbox/SandboxCommand.h"

#include "sandbox/SandboxServer.h"
#include "app/StopSignals.h"

#include <cstdio>

#include <QCoreApplication>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Printed to stdout for --help and to stderr after a parse error; the parsing itself is done by
// parseOptions and SandboxFaultPlan::parse, not by this text.
const char kUsage[] =
    "Usage: stocksync sandbox [--port N] [--seed FILE] [--sku-batch-limit N] [--fault "
    "METHOD:KIND[=ARG][:COUNT[:SKIP]]]...\n"
    "\n"
    "Serves the sandbox marketplace (API, login, shop and tower pages) on 127.0.0.1 until\n"
    "interrupted.\n"
    "\n"
    "  --port N     listen on port N (0: a free port); without it, the port this data\n"
    "               folder's sandbox had the last time, else a free one (kept for the folder)\n"
    "  --seed FILE  load shops, members and applications from FILE instead of the demo seed\n"
    "  --sku-batch-limit N\n"
    "               SKUs one taobao.skus.quantity.update call may hold (default 20)\n"
    "  --fault F    answer API calls badly, to rehearse a bad network (repeatable, in order):\n"
    "               METHOD  an API method such as taobao.item.skus.get, or * for every call\n"
    "               KIND    delay[=MS] reset http502 malformed error=KIND "
    "truncate[=BYTES|FRACTION]\n"
    "                       html200 empty non-xml foreign-item[=NUM_IID] duplicate-sku cdata-sku\n"
    "                       bad-quantity[=TEXT] invalid-utf8 trickle[=MS] redirect[=PATH]\n"
    "                       executereset no-num-iid bad-sku-id[=TEXT] empty-value[=NAME]\n"
    "                       renamed-sku[=NAME] stale-reply sale=SKU_ID[,UNITS]\n"
    "                       ban=SECONDS (every call refused while it lasts) partial-reply\n"
    "                       refuse-item=NUM_IID (its writes refused from then on)\n"
    "                       session-expiry=CALLS (the session dies after CALLS calls)\n"
    "               error=KIND: isp limited invalid-session missing-arguments business\n"
    "                       insufficient-permissions invalid-signature invalid-method\n"
    "                       authorisation (code 53) item-not-exist\n"
    "               COUNT   calls that get the fault (default 1)\n"
    "               SKIP    calls of METHOD let through first (default 0)\n"
    "               ARG holds no ':'. Example: taobao.item.skus.get:html200:1:1 spoils the\n"
    "               second call of the SKU download.\n"
    "  --help       show this text\n";

// portGiven tells an explicit --port 0 apart from no --port at all, which decides whether
// listenWithoutPort gets to pick the port.
struct Options
{
    quint16 port = 0;
    bool portGiven = false;
    QString seed;
    int skuBatchLimit = SandboxMethods::kDefaultSkuBatchLimit;
    QList<SandboxFaultPlan> faults;
    bool help = false;
};

// Walks the arguments once, taking the next argument as the value of each value option, and stops
// at the first problem with a message in error. Repeated --fault options accumulate in order,
// while a repeated --port, --seed or --sku-batch-limit keeps the last value.
bool parseOptions(const QStringList &arguments, Options *options, QString *error)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg == u"--help" || arg == u"-h") {
            options->help = true;
        } else if (arg == u"--port" || arg == u"--seed" || arg == u"--fault" ||
                   arg == u"--sku-batch-limit") {
            if (i + 1 >= arguments.size()) {
                *error = arg + u" needs a value"_s;
                return false;
            }
            // The pre-increment consumes the value so the loop does not read it as an option.
            const QString value = arguments[++i];
            if (arg == u"--seed") {
                options->seed = value;
                continue;
            }
            if (arg == u"--fault") {
                // SandboxFaultPlan::parse fills error itself on failure, so nothing is added here.
                const std::optional<SandboxFaultPlan> plan = SandboxFaultPlan::parse(value, error);
                if (!plan)
                    return false;
                options->faults.append(*plan);
                continue;
            }
            if (arg == u"--sku-batch-limit") {
                bool ok = false;
                options->skuBatchLimit = value.toInt(&ok);
                if (!ok || options->skuBatchLimit < 1) {
                    *error = u"--sku-batch-limit needs a number from 1"_s;
                    return false;
                }
                continue;
            }
            // Only --port reaches this point, since the other value options end with continue.
            bool ok = false;
            const uint port = value.toUInt(&ok);
            // toUInt accepts values past 16 bits, e.g. 70000, so the range is checked before
            // narrowing to quint16.
            if (!ok || port > 65535) {
                *error = u"--port needs a number from 0 to 65535"_s;
                return false;
            }
            options->port = quint16(port);
            options->portGiven = true;
        } else {
            *error = u"unknown argument: "_s + arg;
            return false;
        }
    }
    return true;
}

// What a newcomer needs to try the sandbox from the command line: the first member with a
// shop of its own (the demo seller), a session key the sandbox accepts for it, and the first
// other shop with items (the supplier), by the address its search pages answer on.
QStringList newcomerLines(SandboxServer &server)
{
    const SandboxState &state = server.state();
    const SandboxMember *seller = nullptr;
    for (const SandboxMember &member : state.members) {
        // The member must name a shop that also exists in the state; a shop name with no shop
        // behind it is passed over.
        if (!member.shop.isEmpty() && state.shop(member.shop)) {
            seller = &member;
            break;
        }
    }
    if (!seller)
        return {};
    // The seed's key with the most rights; a seed without one gets a new key.
    QString key;
    qsizetype scopes = -1;
    for (const SandboxSession &session : state.sessions) {
        // Strictly greater keeps the first of sessions with equal scope counts, and starting at -1
        // lets even a session with no scopes be chosen.
        if (session.member == seller->name && session.scopes.size() > scopes) {
            key = session.key;
            scopes = session.scopes.size();
        }
    }
    if (key.isEmpty())
        key = server.createSession(seller->name, {u"item"_s, u"price"_s});
    QStringList lines{u"demo shop account: %1  password: %2"_s.arg(seller->name, seller->password),
                      u"session key of %1: %2"_s.arg(seller->name, key)};
    for (const SandboxShop &shop : state.shops) {
        // Skips the seller's own shop, shops without items and shops without a domain, since those
        // give no usable supplier address.
        if (shop.nick == seller->shop || shop.items.isEmpty() || shop.domain.isEmpty())
            continue;
        const QString domain =
            shop.searchLayout == u"mall" ? u"mall.localhost"_s : u"shop.localhost"_s;
        lines.append(u"supplier's shop: %1  address: http://%2.%3:%4"_s.arg(
            shop.nick, shop.domain, domain, QString::number(server.port())));
        break;
    }
    lines.append(u"own shop: %1 (the account's shop)"_s.arg(seller->shop));
    return lines;
}

// A folder as a shell word.
QString shellWord(const QString &text)
{
    // Text made only of these characters needs no quoting in a POSIX shell; anything else is
    // single-quoted.
    static const QRegularExpression plain(u"^[A-Za-z0-9_./~:@%+=-]+$"_s);
    if (plain.match(text).hasMatch())
        return text;
    QString quoted = text;
    // Inside single quotes a quote cannot be escaped, so each quote closes the quoting, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    quoted.replace(u"'"_s, u"'\\''"_s);
    return u"'"_s + quoted + u"'"_s;
}

void printLine(FILE *stream, const QString &text)
{
    // Flushing after every line lets a reader at the other end of a pipe see each line at once,
    // e.g. a script waiting for the listening line.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

int runSandboxCommand(const QStringList &arguments,
                      const std::function<quint16(SandboxServer &)> &listenWithoutPort,
                      const QString &dataDir)
{
    Options options;
    QString error;
    // Exit code 2 marks bad usage; 1 marks a failure after parsing (seed, signal handling, port).
    if (!parseOptions(arguments, &options, &error)) {
        printLine(stderr, u"stocksync sandbox: "_s + error);
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        std::fflush(stdout);
        return 0;
    }

    SandboxServer server;
    if (!options.seed.isEmpty() && !server.loadSeed(options.seed, &error)) {
        printLine(stderr, u"stocksync sandbox: "_s + error);
        return 1;
    }
    server.setSkuBatchLimit(options.skuBatchLimit);
    for (const SandboxFaultPlan &plan : std::as_const(options.faults))
        server.injectFault(plan);
    // SIGINT or SIGTERM closes the server and ends the command.
    StopSignals stopSignals;
    // Without signal handlers nothing would stop the event loop, so the command ends before
    // listening.
    if (!stopSignals.isInstalled()) {
        printLine(stderr, u"stocksync sandbox: cannot set up signal handling"_s);
        return 1;
    }
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &stopSignals,
                     [] { QCoreApplication::quit(); });

    // listenWithoutPort is used only when --port was absent and a callback was given; otherwise
    // options.port, possibly 0 for a free port, goes straight to the server.
    const quint16 port = !options.portGiven && listenWithoutPort ? listenWithoutPort(server)
                                                                 : server.listen(options.port);
    int result = 1;
    if (port == 0) {
        printLine(stderr,
                  u"stocksync sandbox: cannot listen on 127.0.0.1 port %1"_s.arg(options.port));
    } else {
        // Only this line goes to stdout, so a script can read the URL and demo credentials from
        // it; every other message goes to stderr.
        printLine(stdout, u"sandbox listening on %1 app_key=%2 app_secret=%3"_s.arg(
                              server.baseUrl(), server.demoAppKey(), server.demoAppSecret()));
        for (const QString &line : newcomerLines(server))
            printLine(stderr, line);
        // Without a data folder the printed command shows DIR for the user to replace.
        const QString folder = dataDir.isEmpty() ? u"DIR"_s : shellWord(dataDir);
        printLine(stderr, u"point the data folder at it: stocksync --data-dir %1 config set "
                          "sandbox %2"_s.arg(folder, server.baseUrl()));
        // The value returned by exec, 0 after quit, becomes the command's exit code.
        result = QCoreApplication::exec();
        server.close();
    }
    return result;
}
