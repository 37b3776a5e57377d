/*
 * Adds the items of a whole shop to the configured items and reports each new one. For a supplier
 * shop, the address is normalised, the shop's search runs inside a local event loop, and the
 * result lines are parsed into side 0's group, skipping ids already configured. For the own shop,
 * one list job per chosen list kind runs through the pipeline engine. Configured items on side 1
 * are then compared with a snapshot taken beforehand, and rows that repeat an existing id are
 * deleted. Both paths print one "added" line per item on standard output and the counts last on
 * standard error.
 */
#include "cli/ItemsFromShop.h"

#include "api/DebugLog.h"
#include "api/PipelineEngine.h"
#include "api/ProgressState.h"
#include "api/Timing.h"
#include "cli/CliContext.h"
#include "cli/CommandHints.h"
#include "cli/JobProgress.h"
#include "cli/PlainHttpBrowser.h"
#include "cli/SessionCommand.h"
#include "cli/TerminalText.h"
#include "session/DataModule.h"
#include "source/ConfiguredItems.h"
#include "source/ItemUrlList.h"
#include "source/ShopItemListJob.h"
#include "source/ShopSearch.h"
#include "store/TextHelpers.h"

#include <QEventLoop>
#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace ItemsFromShop {

namespace {

// Side number of the own shop's configured items; supplier items are read and added on side 0.
constexpr int kOwnSide = 1;

// Maps each configured item's trimmed numIid to its uniqid. If two items share a trimmed id, the
// later one loaded overwrites the earlier.
QHash<QString, qint64> configuredIds(QSqlDatabase db, int side)
{
    QHash<QString, qint64> ids;
    for (const ConfiguredItem &item : ConfiguredItems(db, side).load({}))
        ids.insert(Text::trimmed(item.numIid), item.uniqid);
    return ids;
}

void printAdded(CliContext &context, const QString &id, const QString &title)
{
    context.out() << "added\t" << id << '\t' << TerminalText::oneLine(title) << '\n';
}

// Standard output is flushed first, so on a shared terminal the added lines appear before the
// counts.
void printCounts(CliContext &context, int added, int skipped)
{
    context.out().flush();
    context.err() << u"添加 %1 项, 跳过已存在的 %2 项."_s.arg(added).arg(skipped) << Qt::endl;
}

// The shop's address as the window's shop tool takes it, and the search layout it has.
struct ShopAddress
{
    ShopSearchParser::ShopType type = ShopSearchParser::ShopType::Ordinary;
    QString address;
    QString warning;
};

ShopAddress shopAddress(const QString &shop, const ShopSearchParser::Hosts &hosts)
{
    using ShopSearchParser::ShopType;
    // A bare name stands before the marketplace's shop domain, as in its shop addresses.
    const bool bareName = !shop.contains(u'.') && !shop.contains(u'/') && !shop.contains(u':');
    const QString typed = bareName ? u"http://%1.%2"_s.arg(shop, hosts.shopDomain) : shop;
    const QString mallDomain = hosts.mallShopDomain.toLower();
    const bool mall = !mallDomain.isEmpty() && typed.toLower().contains(u'.' + mallDomain);
    ShopAddress result;
    result.type = mall ? ShopType::MallStore : ShopType::Ordinary;
    const ShopSearchParser::AddressCheck check =
        ShopSearchParser::checkAddress(typed, result.type, hosts);
    result.address = check.address;
    if (!check.ok())
        result.warning = check.warning + u" (%1)"_s.arg(typed);
    return result;
}

} // namespace

// Fails before any request when the address check warns.
int addSupplierShop(const QString &shop, qint64 groupId, CliContext &context, DataModule &data)
{
    const ShopSearchParser::Hosts hosts = ShopSearchParser::Hosts::fromConfig(data.config());
    const ShopAddress address = shopAddress(shop, hosts);
    if (!address.warning.isEmpty()) {
        context.err() << TerminalText::lines(address.warning) << Qt::endl;
        return CliFailed;
    }

    PlainHttpBrowser browser;
    ProgressState panel;
    DebugLog log(&context.settings());
    // The question at the end of the search is answered by typing the command.
    ShopSearch search(browser, context.prompter(), panel, nullptr, hosts);
    // The search is the connections' owner, so progress reporting stops when the search is
    // destroyed.
    reportJobProgress(panel, log, context.settings(), &search, context);
    QEventLoop loop;
    // Stays Cancelled if finished is never emitted.
    ShopSearch::Outcome outcome = ShopSearch::Outcome::Cancelled;
    QObject::connect(&search, &ShopSearch::finished, &loop, [&](ShopSearch::Outcome done) {
        outcome = done;
        loop.quit();
    });
    ShopSearch::Request request;
    request.type = address.type;
    request.address = address.address;
    search.start(request);
    // The loop runs only while the search is still running. If start already finished, the earlier
    // quit would not stop a later exec.
    if (search.isRunning())
        loop.exec();
    panel.hide();
    if (outcome == ShopSearch::Outcome::NothingFound || search.lines().isEmpty()) {
        context.err() << u"no item on sale was found at %1"_s.arg(address.address) << Qt::endl;
        return CliFailed;
    }

    const ItemUrlList urls = ItemUrlList::fromConfig(data.config());
    // Snapshot of side 0 taken before anything is added, so ids already held are skipped.
    const QHash<QString, qint64> before = configuredIds(data.db(), 0);
    QStringList lines;
    QList<ItemUrlList::Line> fresh;
    QSet<QString> seen;
    // Unparsable lines, ids already configured and ids repeated within this search are dropped;
    // the first occurrence wins.
    for (const QString &line : search.lines()) {
        const std::optional<ItemUrlList::Line> item = urls.parse(line);
        if (!item || before.contains(item->numIid) || seen.contains(item->numIid))
            continue;
        seen.insert(item->numIid);
        lines.append(line);
        fresh.append(*item);
    }
    QString error;
    // add is skipped when nothing is new. A negative result means failure, with the message in
    // `error`.
    const int added = lines.isEmpty() ? 0 : urls.add(data.db(), 0, groupId, lines, {}, &error);
    if (added < 0) {
        context.err() << TerminalText::lines(error) << Qt::endl;
        return CliFailed;
    }
    for (const ItemUrlList::Line &item : std::as_const(fresh))
        printAdded(context, item.numIid, item.title);
    // Skipped is every search line not added, unparsable ones included: 10 lines with 7 added
    // gives 3.
    printCounts(context, added, int(search.lines().size()) - added);
    return CliOk;
}

// Needs a current account after fillSession; without one it fails before reading any list.
int addOwnShop(OwnLists lists, const QString &groupName, CliContext &context, DataModule &data)
{
    SessionSettings &settings = context.settings();
    fillSession(data, settings);
    if (settings.CurrentAccount.isEmpty()) {
        context.err() << CommandHints::noAccount() << Qt::endl;
        return CliFailed;
    }
    // Snapshot taken before the jobs write, so rows the jobs insert can be told apart afterwards.
    const QHash<QString, qint64> before = configuredIds(data.db(), kOwnSide);

    DebugLog log(&settings);
    PipelineEngine engine(settings, log, context.prompter());
    engine.setTiming(Timing::fromConfig(data.config()));
    reportJobProgress(engine.dialogPanel(), log, settings, &engine, context);
    int returned = 0;
    QList<int> kinds;
    // OnSale reads only the on-sale list, Inventory only the warehouse list, All both with on-sale
    // first.
    if (lists != OwnLists::Inventory)
        kinds.append(ShopItemListJob::OnSaleList);
    if (lists != OwnLists::OnSale)
        kinds.append(ShopItemListJob::WarehouseList);
    for (const int kind : std::as_const(kinds)) {
        ShopItemListJob::Request request;
        request.listKind = kind;
        request.checkedGroups = {groupName};
        request.currentAccount = settings.CurrentAccount;
        request.itemPrefix = ItemUrlList::fromConfig(data.config()).itemPrefix();
        JobOutcome outcome = JobOutcome::Failed;
        QEventLoop loop;
        // One connection per kind, dropped after the loop. Otherwise the next job's end would
        // reach this iteration's destroyed loop and outcome.
        const QMetaObject::Connection ended = QObject::connect(
            &engine, &PipelineEngine::jobEnded, &loop, [&](PipelineKind, JobOutcome done) {
                outcome = done;
                loop.quit();
            });
        // The items the shop listed, counted when the job ends (configured ones included).
        ShopItemListJob *job = nullptr;
        ShopItemListJob::Hooks hooks;
        // `job` is set before engine.start takes ownership, so the hook can read the job's running
        // total. Totals add up over both kinds.
        hooks.reloadList = [&returned, &job] {
            returned += job->runningTotal();
        };
        auto owned = std::make_unique<ShopItemListJob>(data.db(), context.prompter(), &log,
                                                       engine.dialogPanel(), request, hooks);
        job = owned.get();
        const PipelineEngine::StartResult started = engine.start(std::move(owned));
        // Same guard as the search: exec only if the job did not already end during start.
        if (started == PipelineEngine::StartResult::Started && engine.isRunning())
            loop.exec();
        QObject::disconnect(ended);
        // The first kind that fails to start or complete stops the command; later kinds are not
        // read.
        if (started != PipelineEngine::StartResult::Started || outcome != JobOutcome::Completed) {
            context.err() << u"the own shop's %1 list was not read completely; items of the "
                             "pages read so far are kept"_s.arg(ShopItemListJob::kindText(kind))
                          << Qt::endl;
            return CliFailed;
        }
    }

    // The list job knows the shop's items by account; one configured under another name (an
    // address added by hand) is the same item and is not added twice.
    ConfiguredItems items(data.db(), kOwnSide);
    QList<qint64> twins;
    QSet<QString> seen;
    int added = 0;
    int skipped = 0;
    // A row whose id maps to the same uniqid in the snapshot existed before. A row whose id was
    // held under another uniqid, or already counted in this pass, is a twin and is deleted.
    for (const ConfiguredItem &item : items.load({})) {
        const QString id = Text::trimmed(item.numIid);
        if (before.value(id) == item.uniqid)
            continue;
        if (before.contains(id) || seen.contains(id)) {
            twins.append(item.uniqid);
            continue;
        }
        seen.insert(id);
        printAdded(context, id, Text::trimmed(item.title));
        ++added;
    }
    // Twins are removed only if there are any; a failed removal reports the store's last error.
    if (!twins.isEmpty() && !items.remove(twins)) {
        context.err() << TerminalText::lines(items.lastError()) << Qt::endl;
        return CliFailed;
    }
    // Example: 50 listed, 12 added and 3 twins gives max(3, 38) = 38. If no list reported a total,
    // the twin count is used.
    skipped = qMax(int(twins.size()), returned - added);
    printCounts(context, added, skipped);
    return CliOk;
}

} // namespace ItemsFromShop
