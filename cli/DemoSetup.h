#pragma once

#include <QString>

class SandboxServer;

// The guided demo's data folder, set up as a user would have it against the sandbox
// marketplace: credentials, the seed's seller account with its password, the supplier's items
// on the source side and the own shop's items on the target side with their merchant codes,
// association mode 0. Every step is the command line's own command, so the demo shares each
// rule with the windows and the command line.
namespace DemoSetup {

// "demo" under the normal data location: a folder of its own, never the user's data.
QString defaultFolder();

// Makes `dir` ready for a fresh demo: a folder the demo made before is emptied (the sandbox
// starts from its seed at every start, so the demo's data starts over with it); a missing or
// empty folder is made. Refuses a folder that holds anything else.
bool prepareFolder(const QString &dir, QString *error);

// What the demo set up, for the steps that follow.
struct Result
{
    QString account;  // the seller's account (its shop is the own shop)
    QString supplier; // the supplier's shop
    int sourceItems = 0;
    int targetItems = 0;
};

// Sets the prepared folder up against the listening sandbox (its demo seed, or any seed with a
// member who has a shop and a second shop with items). False with the reason on failure.
bool configure(const QString &dir, const SandboxServer &sandbox, Result *result, QString *error);

} // namespace DemoSetup
