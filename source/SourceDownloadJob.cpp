#include "source/SourceDownloadJob.h"

#include "api/DebugLog.h"
#include "api/ProgressState.h"
#include "session/Prompter.h"
#include "source/SkuWriter.h"
#include "store/ParameterStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

SourceDownloadJob::SourceDownloadJob(QSqlDatabase db, Prompter &prompter, DebugLog *log,
                                     Hooks hooks)
    : m_db(std::move(db))
    , m_prompter(prompter)
    , m_log(log)
    , m_hooks(std::move(hooks))
{
}

QStringList SourceDownloadJob::batchesOf(const QStringList &itemIds)
{
    QStringList batches;
    for (qsizetype i = 0; i < itemIds.size(); i += kBatchSize)
        batches.append(itemIds.mid(i, kBatchSize).join(u','));
    return batches;
}

bool SourceDownloadJob::prepare()
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.exec(QStringLiteral("select num_iid from TB_URL where Tag=0 and bCheck=1 and "
                              "trim(num_iid)<>'' order by Uniqid"));
    QStringList ids;
    while (query.next())
        ids.append(query.value(0).toString().trimmed());
    if (ids.isEmpty()) {
        m_prompter.warning(QStringLiteral("没有配置源下载源,请进入<配置源下载源>进行配置勾选"));
        return false;
    }
    m_batches = batchesOf(ids);
    QSqlQuery(m_db).exec(QStringLiteral("delete from TB_Source"));
    m_startTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    return true;
}

ApiCall SourceDownloadJob::callFor(const QVariant &unit) const
{
    return {ApiMethod::ItemSkusGet, {{QStringLiteral("num_iids"), unit.toString()}}};
}

void SourceDownloadJob::writeReply(const QVariant &, const QString &replyText)
{
    // The option "下载时不使用别名属性" is read as each reply is handled.
    const bool useAliases = ParameterStore(m_db).read(6) != QLatin1String("1");
    SkuWriter writer(m_db, m_log);
    m_rowsWritten += writer.write(replyText, {QString(), useAliases});
}

void SourceDownloadJob::removeUnit(const QVariant &unit)
{
    m_batches.removeOne(unit.toString());
}

QString SourceDownloadJob::progressCaption(int percent) const
{
    return QStringLiteral("正在下载源宝贝库存数据...(%1%)").arg(percent);
}

void SourceDownloadJob::finish(ProgressState &panel)
{
    ParameterStore(m_db).write(1, m_startTime);
    const QString caption = QStringLiteral("下载完毕,正在刷新并保存数据...");
    panel.setCaption(caption);

    QSqlQuery overrides(m_db);
    overrides.setForwardOnly(true);
    overrides.exec(
        QStringLiteral("select num_iid, outer_id2 from TB_URL where Tag=0 and outer_id2<>''"));
    QList<std::pair<QString, QString>> codes;
    while (overrides.next())
        codes.append({overrides.value(0).toString(), overrides.value(1).toString()});

    QSqlQuery update(m_db);
    update.prepare(QStringLiteral("update TB_Source set outer_id=? where num_iid=?"));
    m_db.transaction();
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (panel.isCancelRequested()) {
            panel.clearCancelRequest();
            break;
        }
        if (i % 200 == 0) {
            panel.setCaption(caption + QStringLiteral("%1/%2").arg(i + 1).arg(codes.size()));
            QCoreApplication::processEvents();
        }
        update.addBindValue(codes.at(i).second);
        update.addBindValue(codes.at(i).first);
        if (!update.exec() && m_log)
            m_log->append(update.lastError().text() + QStringLiteral("\r\n") + update.lastQuery());
    }
    m_db.commit();
}

void SourceDownloadJob::ended(JobOutcome outcome)
{
    if (outcome == JobOutcome::Completed && !(m_hooks.quiet && m_hooks.quiet())) {
        m_prompter.information(QStringLiteral("完成\"下载源宝贝库存数据\",请确认."));
    }
    if (m_hooks.ended)
        m_hooks.ended(outcome);
}
