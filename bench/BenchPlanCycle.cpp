// One full `plan --once --download --upload --force` cycle of the command line over the demo
// seed, at the program's default pacing between calls, in three variants:
//   before: one write per SKU, no re-read (sku-batch-limit off, sale-safe off);
//   after:  the default settings (batch writes per item and the re-read that keeps sales);
//   and the defaults with read-batch 40 (40 item IDs per SKU read instead of 20).
// Each variant runs on a fresh sandbox and a fresh data folder set up as the demo sets it up,
// stock mode full, with the own shop downloaded once before the cycle, so both upload the same
// differing SKUs. Printed: the sandbox's API calls by method for the source download and the
// stock upload, and the wall time of the cycle.
#include "bench/BenchCli.h"
#include "cli/DemoSetup.h"
#include "sandbox/SandboxServer.h"

#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

namespace {

struct Outcome
{
    bool ok = false;
    QString cycleLine;
    QMap<QString, int> downloadCalls; // by method
    QMap<QString, int> uploadCalls;
    int downloadTotal = 0;
    int uploadTotal = 0;
    double seconds = 0;
};

// The source download and the re-read before the writes both ask for an item's SKUs: a call
// is the upload's when it writes, or when the items it asks for are the own shop's.
bool isUploadCall(const SandboxServer::LoggedRequest &request, const QSet<QString> &ownItems)
{
    const QString method = request.params.value(QStringLiteral("method"));
    if (method.endsWith(QStringLiteral(".update")))
        return true;
    const QStringList asked =
        request.params.value(QStringLiteral("num_iids")).split(u',', Qt::SkipEmptyParts);
    return !asked.isEmpty() && ownItems.contains(asked.first().trimmed());
}

Outcome runCycle(const QList<QStringList> &settings)
{
    Outcome outcome;
    SandboxServer sandbox; // the demo seed, fresh
    if (sandbox.listen() == 0) {
        std::fprintf(stderr, "the sandbox did not start\n");
        return outcome;
    }
    QTemporaryDir parent;
    const QString dir = parent.path() + QStringLiteral("/demo");
    QString error;
    DemoSetup::Result setup;
    if (!DemoSetup::prepareFolder(dir, &error) ||
        !DemoSetup::configure(dir, sandbox, &setup, &error)) {
        std::fprintf(stderr, "demo setup: %s\n", qPrintable(error));
        return outcome;
    }
    const QString key = sandbox.createSession(setup.account, {QStringLiteral("item")});
    if (runCommand(dir, words("session", "set"), key + u'\n') != 0 ||
        runCommand(dir, words("config", "set", "stock-mode", "full")) != 0)
        return outcome;
    for (const QStringList &setting : settings) {
        if (runCommand(dir, setting) != 0)
            return outcome;
    }
    // The plan uploads against the own shop as downloaded: that download comes first, as in
    // the demo, and is not part of the cycle.
    if (runCommand(dir, words("download", "target")) != 0)
        return outcome;

    QSet<QString> ownItems;
    if (const SandboxShop *own = sandbox.state().shop(setup.account)) {
        for (const SandboxItem &item : own->items)
            ownItems.insert(QString::number(item.numIid));
    }

    sandbox.clearRequestLog();
    QElapsedTimer wall;
    wall.start();
    const int status = runCommand(dir, words("plan", "--once", "--download", "--upload", "--force"),
                                  {}, &outcome.cycleLine);
    outcome.seconds = wall.elapsed() / 1000.0;
    for (const auto &request : sandbox.requestLog()) {
        const QString method = request.params.value(QStringLiteral("method"));
        if (method.isEmpty())
            continue; // a page, not an API call
        if (isUploadCall(request, ownItems)) {
            ++outcome.uploadCalls[method];
            ++outcome.uploadTotal;
        } else {
            ++outcome.downloadCalls[method];
            ++outcome.downloadTotal;
        }
    }
    outcome.ok = status == 0;
    return outcome;
}

QString callsText(const QMap<QString, int> &calls)
{
    QStringList parts;
    for (auto it = calls.cbegin(); it != calls.cend(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    return parts.join(QStringLiteral(", "));
}

void print(const char *name, const Outcome &outcome)
{
    std::printf("%s: %s\n  cycle: %s\n", name, outcome.ok ? "completed" : "NOT COMPLETED",
                qPrintable(outcome.cycleLine));
    std::printf("  download %3d calls (%s)\n", outcome.downloadTotal,
                qPrintable(callsText(outcome.downloadCalls)));
    std::printf("  upload   %3d calls (%s)\n", outcome.uploadTotal,
                qPrintable(callsText(outcome.uploadCalls)));
    std::printf("  wall time %.2f s\n", outcome.seconds);
    std::fflush(stdout);
}

double ratio(double after, double before)
{
    return before > 0 ? after / before : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    const Outcome before = runCycle({words("config", "set", "sku-batch-limit", "off"),
                                     words("config", "set", "sale-safe", "off")});
    print("(a) before: one write per SKU, no re-read", before);
    const Outcome after = runCycle({});
    print("(b) after: default settings (batch writes, sale-safe re-read)", after);
    const Outcome wide = runCycle({words("config", "set", "read-batch", "40")});
    print("(c) the defaults with read-batch 40 (40 item IDs per SKU read)", wide);

    std::printf("\n%-16s %10s %10s %10s\n", "", "(a)", "(b)", "(b)/(a)");
    std::printf("%-16s %10d %10d %10.2f\n", "download calls", before.downloadTotal,
                after.downloadTotal, ratio(after.downloadTotal, before.downloadTotal));
    std::printf("%-16s %10d %10d %10.2f\n", "upload calls", before.uploadTotal, after.uploadTotal,
                ratio(after.uploadTotal, before.uploadTotal));
    const int beforeAll = before.downloadTotal + before.uploadTotal;
    const int afterAll = after.downloadTotal + after.uploadTotal;
    std::printf("%-16s %10d %10d %10.2f\n", "all calls", beforeAll, afterAll,
                ratio(afterAll, beforeAll));
    std::printf("%-16s %10.2f %10.2f %10.2f\n", "wall time (s)", before.seconds, after.seconds,
                ratio(after.seconds, before.seconds));
    std::printf("\n(c) read-batch 40: download %d, upload %d, all %d calls (%.2f of (b))\n",
                wide.downloadTotal, wide.uploadTotal, wide.downloadTotal + wide.uploadTotal,
                ratio(wide.downloadTotal + wide.uploadTotal, afterAll));
    return before.ok && after.ok && wide.ok ? 0 : 1;
}
