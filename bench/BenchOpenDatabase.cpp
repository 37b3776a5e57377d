// Time to open an up-to-date database (connection, schema probes and upgrade pass) against
// opening an empty SQLite file in the same run.
#include "bench/BenchSupport.h"
#include "session/DataModule.h"
#include "session/SessionSettings.h"
#include "session/Prompter.h"
#include "store/Database.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    PrintingPrompter prompter;
    {
        // The first open creates and upgrades the database in the temporary folder, so every timed
        // open below finds it already up to date; if that open fails, the run ends with status 1.
        SessionSettings settings;
        DataModule first(dir.path());
        if (!first.open(prompter, settings))
            return 1;
    }

    constexpr int kRuns = 50;
    std::vector<double> upToDate;
    std::vector<double> emptyFile;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        {
            SessionSettings settings;
            DataModule data(dir.path());
            data.open(prompter, settings);
            // The time is read inside the block, before the module and settings are destroyed, so
            // closing the database is not part of the figure.
            upToDate.push_back(clock.nsecsElapsed() / 1e6);
        }

        // Each run uses a new file name, so each baseline open meets a file that does not exist
        // yet; for example, run 3 opens empty-3.db.
        const QString emptyPath = dir.filePath(QStringLiteral("empty-%1.db").arg(run));
        clock.restart();
        {
            // The connection is named so that removeDatabase can drop it after the block, once the
            // handle inside the block has gone out of scope.
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
            db.setDatabaseName(emptyPath);
            db.open();
            // Running one statement makes the baseline read the file at least once, as the
            // module's schema probes do, rather than timing only the open call.
            QSqlQuery(db).exec(QStringLiteral("select count(*) from sqlite_master"));
            emptyFile.push_back(clock.nsecsElapsed() / 1e6);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    }
    const double open = median(upToDate);
    const double baseline = median(emptyFile);
    std::printf("open up-to-date database: median %.2f ms over %d runs (target < 30 ms)\n", open,
                kRuns);
    std::printf("open empty SQLite file:   median %.2f ms\n", baseline);
    // The ratio is the median up-to-date open over the median empty-file open; for example, 12 ms
    // against 3 ms prints 4.0x.
    std::printf("ratio: %.1fx\n", open / baseline);
    return 0;
}
