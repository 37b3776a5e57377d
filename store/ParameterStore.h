#pragma once

#include <QSqlDatabase>
#include <QString>

// Settings kept as rows of "_Parameter", addressed by a numeric code.
class ParameterStore final
{
public:
    explicit ParameterStore(QSqlDatabase db);

    // The row's value, or empty text when there is no row.
    QString read(int code) const;
    bool exists(int code) const;
    // Updates an existing row; a missing row is not created (and the write still succeeds).
    bool write(int code, const QString &value);
    // Creates the row with value and description when it does not exist yet.
    bool seed(int code, const QString &value, const QString &description);

private:
    QSqlDatabase m_db;
};
