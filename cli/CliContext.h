#pragma once

#include "session/Prompter.h"
#include "session/SessionSettings.h"
#include "store/WriteLock.h"

#include <memory>

#include <QTextStream>

class DataModule;

// Exit status of every command. CliNotStarted: the plan refused to start on what the data
// folder holds (nothing to sync, no source, no own items); starting it again changes nothing
// until the settings do, so the user service does not restart on it.
enum CliExit { CliOk = 0, CliFailed = 1, CliUsage = 2, CliNotStarted = 3 };

// What a command works with: its streams and the data folder, opened on first use.
class CliContext final
{
public:
    CliContext(QString dataDir, QTextStream &out, QTextStream &err, QTextStream &in);
    ~CliContext();
    Q_DISABLE_COPY_MOVE(CliContext)

    QTextStream &out() { return m_out; }
    QTextStream &err() { return m_err; }
    QTextStream &in() { return m_in; }
    Prompter &prompter() { return *m_prompter; }
    // --quiet: no job progress on the error stream (messages and errors still go there).
    bool quiet() const { return m_quiet; }
    void setQuiet(bool quiet) { m_quiet = quiet; }
    // Someone can answer a question: standard input and error are a terminal, and the input
    // is the process's own (tests hand in text instead).
    bool canAsk() const;
    // Standard error is the process's own and a terminal: a progress count may then be
    // rewritten in place; anywhere else (a log, a pipe) each step is a line of its own.
    bool errorIsTerminal() const;
    SessionSettings &settings() { return m_settings; }
    // Whether the command may open a data folder that has no database yet (and so create
    // it); otherwise data() refuses such a folder, which is most likely a mistyped one.
    void setMayStartFolder(bool may) { m_mayStartFolder = may; }
    // The folder given by --data-dir, as typed; empty when none was given.
    QString dataDirOption() const { return m_dataDir; }

    // The command writes the folder's data: data() takes the folder's lock first, for the
    // command's whole run; `job` is what the others are told it runs.
    void setWriter(const QString &job) { m_writerJob = job; }

    // Opens the data folder (schema upgrade included); null when it cannot be opened or
    // another process holds the lock a writing command needs, the reason already written to
    // the error stream.
    DataModule *data();

private:
    QString m_dataDir;
    QTextStream &m_out;
    QTextStream &m_err;
    QTextStream &m_in;
    std::unique_ptr<Prompter> m_prompter;
    SessionSettings m_settings;
    QString m_writerJob;
    WriteLock m_writeLock; // released after the data folder is closed
    std::unique_ptr<DataModule> m_data;
    bool m_openFailed = false;
    bool m_quiet = false;
    bool m_mayStartFolder = true;
};
