#include "cli/DemoSetup.h"

#include "cli/CliMain.h"
#include "cli/SandboxAddresses.h"
#include "sandbox/SandboxServer.h"
#include "source/MerchantCodeImport.h"
#include "store/AppConfig.h"
#include "store/DataLocation.h"
#include "store/WriteLock.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace DemoSetup {

namespace {

// Marks a folder as the demo's own, so that a later start may empty it.
const QString kMarker = u".stocksync-demo"_s;

// One command of the command line on the demo folder; on failure `error` has what it said.
bool runCommand(const QString &dir, const QStringList &arguments, const QString &input,
                QString *error)
{
    QString out;
    QString err;
    QString in = input;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    QTextStream inStream(&in);
    const int status =
        Cli::run(QStringList{u"--data-dir"_s, dir} + arguments, outStream, errStream, inStream);
    if (status == 0)
        return true;
    *error = u"stocksync %1: %2"_s.arg(arguments.mid(0, 2).join(u' '), err.trimmed());
    return false;
}

struct DemoShops
{
    const SandboxMember *seller = nullptr;
    const SandboxShop *own = nullptr;
    const SandboxShop *supplier = nullptr;
};

DemoShops findShops(const SandboxState &state)
{
    DemoShops shops;
    for (const SandboxMember &member : state.members) {
        if (!member.shop.isEmpty() && state.shop(member.shop)) {
            shops.seller = &member;
            shops.own = state.shop(member.shop);
            break;
        }
    }
    for (const SandboxShop &shop : state.shops) {
        if (shops.own && shop.nick != shops.own->nick && !shop.items.isEmpty()) {
            shops.supplier = &shop;
            break;
        }
    }
    return shops;
}

// The items of a shop to configure: a second listing of goods the shop already lists (the
// same merchant code) is left out, as a user would: its SKUs would pair twice in mode 0 (one
// own SKU cannot hold two supplier quantities), and the own shop's twin listing would make
// more than ten association values ambiguous, which stops the comparison.
QList<const SandboxItem *> itemsToConfigure(const SandboxShop &shop)
{
    QList<const SandboxItem *> items;
    QSet<QString> codes;
    for (const SandboxItem &item : shop.items) {
        const QString code = item.outerId.trimmed().toLower();
        if (!code.isEmpty() && codes.contains(code))
            continue;
        codes.insert(code);
        items.append(&item);
    }
    return items;
}

bool addItems(const QString &dir, const QString &side, const QString &market,
              const QList<const SandboxItem *> &items, QString *error)
{
    QStringList arguments{u"items"_s, u"add"_s, u"--side"_s, side};
    for (const SandboxItem *item : items) {
        // "URL,TITLE": a comma in the title would end it early, so it becomes a space.
        QString title = item->title;
        title.replace(u',', u' ');
        arguments.append(u"%1/item.htm?id=%2,%3"_s.arg(market).arg(item->numIid).arg(title));
    }
    return runCommand(dir, arguments, {}, error);
}

// The merchant codes go in through the configuration window's import file.
bool importCodes(const QString &dir, const QString &side, const QList<const SandboxItem *> &items,
                 QString *error)
{
    QTemporaryDir scratch;
    const QString path = scratch.filePath(u"codes.csv"_s);
    QFile file(path);
    if (!scratch.isValid() || !file.open(QIODevice::WriteOnly)) {
        *error = u"cannot write the merchant-code file: %1"_s.arg(file.errorString());
        return false;
    }
    // The import's UTF-8 form: a byte-order mark, then quoted fields.
    QByteArray text = "\xEF\xBB\xBF" + MerchantCodeImport::templateHeader().toUtf8() + "\r\n";
    for (const SandboxItem *item : items) {
        if (item->outerId.isEmpty())
            continue;
        QString code = item->outerId;
        code.replace(u'"', u"\"\""_s);
        text += u"\"%1\",%2\r\n"_s.arg(code).arg(item->numIid).toUtf8();
    }
    file.write(text);
    file.close();
    return runCommand(dir, {u"items"_s, u"import-codes"_s, u"--side"_s, side, path}, {}, error);
}

} // namespace

QString defaultFolder()
{
    return DataLocation::resolve({}) + u"/demo"_s;
}

bool prepareFolder(const QString &dir, QString *error)
{
    QDir folder(dir);
    if (folder.exists() &&
        !folder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!folder.exists(kMarker)) {
            *error =
                u"%1 holds data that is not the demo's; the demo needs a folder of its own "
                "(an empty one, or one an earlier demo made)"_s.arg(QDir::toNativeSeparators(dir));
            return false;
        }
        // Another process writing the demo's data (a window's job, a plan) keeps its files.
        QString refusal;
        const WriteLock lock =
            WriteLock::take(folder.filePath(u"TBData.db"_s), u"demo"_s, &refusal);
        if (!lock.isHeld()) {
            *error = refusal;
            return false;
        }
        if (!folder.removeRecursively()) {
            *error = u"cannot empty the demo folder %1"_s.arg(QDir::toNativeSeparators(dir));
            return false;
        }
    }
    QFile marker(folder.filePath(kMarker));
    if (!QDir().mkpath(dir) || !marker.open(QIODevice::WriteOnly)) {
        *error = u"cannot make the demo folder %1"_s.arg(QDir::toNativeSeparators(dir));
        return false;
    }
    marker.write("This folder belongs to `stocksync demo`, which empties it at every start.\n");
    return true;
}

bool configure(const QString &dir, const SandboxServer &sandbox, Result *result, QString *error)
{
    const DemoShops shops = findShops(sandbox.state());
    if (!shops.seller || !shops.supplier) {
        *error = u"the sandbox's seed has no seller with a shop and no supplier shop"_s;
        return false;
    }
    {
        AppConfig config(DataLocation::settingsPath(dir));
        SandboxAddresses::apply(config, sandbox, SandboxAddresses::Keep::InFile);
    }
    const QList<const SandboxItem *> sourceItems = itemsToConfigure(*shops.supplier);
    const QList<const SandboxItem *> targetItems = itemsToConfigure(*shops.own);
    const QString market = sandbox.baseUrl();
    const QString account = shops.seller->name;
    const bool ok =
        runCommand(dir, {u"config"_s, u"set"_s, u"gateway"_s, sandbox.gatewayUrl()}, {}, error) &&
        runCommand(dir, {u"config"_s, u"set"_s, u"appkey"_s, sandbox.demoAppKey()}, {}, error) &&
        runCommand(dir, {u"config"_s, u"set"_s, u"secret"_s}, sandbox.demoAppSecret() + u'\n',
                   error) &&
        runCommand(dir, {u"account"_s, u"add"_s, account}, shops.seller->password + u'\n', error) &&
        runCommand(dir, {u"account"_s, u"use"_s, account}, {}, error) &&
        addItems(dir, u"source"_s, market, sourceItems, error) &&
        addItems(dir, u"target"_s, market, targetItems, error) &&
        importCodes(dir, u"source"_s, sourceItems, error) &&
        importCodes(dir, u"target"_s, targetItems, error) &&
        runCommand(dir, {u"config"_s, u"set"_s, u"mode"_s, u"0"_s}, {}, error);
    if (!ok)
        return false;
    if (result) {
        result->account = account;
        result->supplier = shops.supplier->nick;
        result->sourceItems = int(sourceItems.size());
        result->targetItems = int(targetItems.size());
    }
    return true;
}

} // namespace DemoSetup
