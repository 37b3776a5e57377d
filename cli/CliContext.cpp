#include "cli/CliContext.h"

#include "cli/CommandHints.h"
#include "cli/TerminalText.h"
#include "session/DataModule.h"
#include "store/DataLocation.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>

namespace {

// Messages go to standard error; questions are answered Yes, since the command line says
// what the user wants; nothing is typed in and no file is chosen interactively.
class StreamPrompter final : public Prompter
{
public:
    explicit StreamPrompter(QTextStream &err)
        : m_err(err)
    {
    }

    void message(Icon, const QString &, const QString &text) override
    {
        // Messages carry data: item lines, titles, the marketplace's reply text.
        m_err << CommandHints::withCommands(TerminalText::lines(text)) << Qt::endl;
    }
    bool question(const QString &, const QString &, Icon) override { return true; }
    bool textInput(const QString &, const QString &, QString *) override { return false; }
    QString openFile(const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }

private:
    QTextStream &m_err;
};

} // namespace

CliContext::CliContext(QString dataDir, QTextStream &out, QTextStream &err, QTextStream &in)
    : m_dataDir(std::move(dataDir))
    , m_out(out)
    , m_err(err)
    , m_in(in)
    , m_prompter(std::make_unique<StreamPrompter>(err))
{
}

CliContext::~CliContext() = default;

bool CliContext::canAsk() const
{
    return m_in.device() && ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO);
}

bool CliContext::errorIsTerminal() const
{
    return m_err.device() && ::isatty(STDERR_FILENO);
}

DataModule *CliContext::data()
{
    if (m_data || m_openFailed)
        return m_data.get();
    const QString folder = DataLocation::resolve(m_dataDir);
    if (!m_mayStartFolder && !QFileInfo::exists(DataLocation::databasePath(folder))) {
        m_err << "stocksync: " << TerminalText::oneLine(QDir::toNativeSeparators(folder))
              << " is a new data folder (no database): check --data-dir. A folder is started "
                 "by `stocksync config ...`, `stocksync account add` or `stocksync demo`."
              << Qt::endl;
        m_openFailed = true;
        return nullptr;
    }
    auto data = std::make_unique<DataModule>(folder);
    if (!m_writerJob.isEmpty()) {
        // Before the database opens: the schema upgrade is a write as well.
        QString refusal;
        m_writeLock = WriteLock::take(data->databasePath(), m_writerJob, &refusal);
        if (!m_writeLock.isHeld()) {
            m_err << TerminalText::lines(refusal) << Qt::endl;
            m_openFailed = true;
            return nullptr;
        }
    }
    if (!data->open(*m_prompter, m_settings)) {
        m_openFailed = true;
        return nullptr;
    }
    m_data = std::move(data);
    return m_data.get();
}
