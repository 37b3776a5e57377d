#pragma once

#include <QSqlDatabase>
#include <QString>

// Brings the database to the current shape: creates the base tables when missing, then runs
// the numbered upgrade steps in order. Each step probes first and acts only when its table,
// column, index or row is missing, so an up-to-date database is left unchanged.
class SchemaUpgrade final
{
public:
    struct Result
    {
        bool ok = true;
        int failedStep = 0;    // 0 when every step ran
        QString errorText;     // the engine's message of the failing statement
        int hideAmbiguous = 0; // parameter 200 as read or seeded
        bool createdBaseTables = false;
    };

    static constexpr int kStepCount = 48; // the 43 of the stored format, then our own

    // A fallback address that is not a plain host[:port] is replaced by the built-in one.
    SchemaUpgrade(QSqlDatabase db, const QString &towerFallbackAddress);

    Result run();
    // Creates, in the given order, the indexes among `names` that are missing. Used by the
    // database optimisation command.
    bool ensureIndexes(const QStringList &names, QString *error);

    // Probes, also used by tests.
    bool tableExists(const QString &table) const;
    bool columnExists(const QString &table, const QString &column) const;
    bool indexExists(const QString &index) const;

    // The statement text for the engine: identity columns become SQLite row ids.
    static QString translate(const QString &sql);
    // Creation statement of a named index of the schema, empty for an unknown name.
    static QString indexStatement(const QString &name);

private:
    bool exec(const QString &sql, QString *error);
    bool createBaseTables(QString *error);
    bool seedInitialParameters(QString *error);
    // The settings of a database this program created, applied once its upgrade completed
    // (which may be at a later start when a step failed the first time).
    bool applyInitialSettings(QString *error);

    QSqlDatabase m_db;
    QString m_towerFallbackAddress;
};
