/*
 * Builds the --help command overview from two static tables: group captions indexed by the Group
 * enum, and one entry per command. overview() walks the groups in enum order and, within each
 * group, the entries in table order, so the order of kEntries matters only inside a group. Each
 * summary is aligned to one fixed column.
 */
#include "cli/CommandList.h"

#include <iterator>

namespace {

// The enum's order is the printed order, and each value's integer is the index of its caption in
// kGroupCaptions, so the enum and the caption array must be kept in step.
enum class Group { SetUp, Items, Download, Compare, Upload, Plan, Reports, Sandbox };

const char *const kGroupCaptions[] = {"set up", "items", "download", "compare",
                                      "upload", "plan",  "reports",  "sandbox"};

struct Entry
{
    Group group;
    const char *synopsis;
    const char *summary;
};

// One line per command; a new command adds its line anywhere, its group places it.
const Entry kEntries[] = {
    {Group::SetUp, "config show | set KEY VALUE",
     "the settings: gateway, credentials, modes, plan"},
    {Group::SetUp, "account add | list | remove | use", "the own shop's accounts, the current one"},
    {Group::SetUp, "session set | clear", "keep or drop the current account's session key"},
    {Group::SetUp, "login", "log the current account in and keep its session key"},
    {Group::SetUp, "status", "account, session key, last downloads, row counts, last run"},
    {Group::SetUp, "completion bash", "the bash completion script"},
    {Group::Items, "items add | list | import-codes | fetch-details | remove | check | uncheck",
     "the configured items of either side; titles and codes from pages"},
    {Group::Items, "import price | stock FILE", "replace or extend a custom price or stock list"},
    {Group::Download, "download source", "the supplier's SKUs"},
    {Group::Download, "download target", "the current account's own shop SKUs"},
    {Group::Compare, "compare", "the comparison list of the current account"},
    {Group::Upload, "upload stock | price | list | delist", "send the list's checked lines"},
    {Group::Upload, "undo RUN", "put back what one upload run changed"},
    {Group::Plan, "plan", "download and upload every N minutes, or --once"},
    {Group::Plan, "notify test", "send a test alert to the receiver of notify-url"},
    {Group::Reports, "journal", "every change the uploads made in the own shop"},
    {Group::Reports, "check uniqueness | stats | match",
     "duplicate association values, SKU counts, near-miss codes"},
    {Group::Reports, "export LIST FILE", "a list as CSV: compare, target, price, stock, source"},
    {Group::Sandbox, "demo", "the whole sync against the sandbox, on a demo folder"},
    {Group::Sandbox, "sandbox", "run the built-in sandbox marketplace"},
};

// A synopsis up to this many characters shares its line with the summary.
constexpr int kSynopsisWidth = 38;

} // namespace

namespace CommandList {

QString overview()
{
    QString text;
    // A group with no entries still prints its caption line.
    for (int group = 0; group < int(std::size(kGroupCaptions)); ++group) {
        text += QLatin1String(kGroupCaptions[group]) + QLatin1String(":\n");
        for (const Entry &entry : kEntries) {
            if (int(entry.group) != group)
                continue;
            // Both branches start the summary at column 41. With the two-space indent, "login" (5
            // characters) gets 38 + 1 - 5 = 34 spaces, and 2 + 5 + 34 = 41. A synopsis of 39 or
            // more characters gets a line break and 38 + 3 = 41 spaces. One of exactly 38
            // characters gets a single space.
            const QString synopsis = QLatin1String(entry.synopsis);
            // A long synopsis puts its summary on the next line, in the column.
            const QString gap = synopsis.size() > kSynopsisWidth
                                    ? u'\n' + QString(kSynopsisWidth + 3, u' ')
                                    : QString(kSynopsisWidth + 1 - synopsis.size(), u' ');
            text += QLatin1String("  ") + synopsis + gap + QLatin1String(entry.summary) + u'\n';
        }
    }
    return text;
}

} // namespace CommandList
