#pragma once

#include <QSqlDatabase>
#include <QString>

// The downloaded target rows and the sync journal lines carry the shop account they belong
// to in `UserID`. They hold the account's name as stored in _Account, so that every reader
// can compare it exactly; account names themselves are told apart ignoring letter case.
namespace AccountTags {

// The tables whose rows are tagged with an account.
inline constexpr const char *kTables[] = {"TB_Object", "TB_SyncJournal", "TB_UndoneRow"};

// Rows tagged with an account's name in another letter case (an older download tagged them
// with the seller name of the reply) get the name as stored. Rows of a name that no account
// has are left alone. Reads first and writes only when there is something to repair.
bool repair(QSqlDatabase db, QString *error = nullptr);

// The rows and journal lines of account `from` (letter case aside) pass to `to`; in the
// caller's transaction when there is one.
bool rename(QSqlDatabase db, const QString &from, const QString &to, QString *error = nullptr);
// Deletes the account's downloaded rows (letter case aside); the journal keeps its lines.
bool removeRows(QSqlDatabase db, const QString &account, QString *error = nullptr);
// How many downloaded rows the account has, letter case aside.
int rowCount(QSqlDatabase db, const QString &account);

} // namespace AccountTags
