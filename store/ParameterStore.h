#pragma once

#include <QSqlDatabase>
#include <QString>

// Settings kept as rows of "_Parameter", addressed by a numeric code. Every routine reports
// an SQL error (a locked, full or read-only database) to its caller: false, and the engine's
// text in `error` when one is given. `error` is cleared on success.
class ParameterStore final
{
public:
    explicit ParameterStore(QSqlDatabase db);

    // The row's value, or empty text when there is no row or the read failed (then `error`
    // says why).
    QString read(int code, QString *error = nullptr) const;
    bool exists(int code, QString *error = nullptr) const;
    // Updates an existing row; a missing row is not created and the write still succeeds.
    bool write(int code, const QString &value, QString *error = nullptr);
    // Creates the row with value and description when it does not exist yet.
    bool seed(int code, const QString &value, const QString &description, QString *error = nullptr);
    // An on/off switch kept as "1" or "0" (on when the row is new): the row is created when
    // missing and written in one transaction.
    bool storeSwitch(int code, bool on, const QString &description, QString *error = nullptr);

private:
    QSqlDatabase m_db;
};
