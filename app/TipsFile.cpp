/*
 * Reads the status-bar tips file and refreshes it from the network on a worker thread. read()
 * decodes the whole GBK file, splits it into lines and keeps the first line as the caption.
 * refresh() runs inside the thread that TipsRefresh starts: it waits briefly, downloads the URL
 * and replaces the file on commit. The two share only the file on disk. Each wait in refresh()
 * polls the thread's interruption flag, so the TipsRefresh destructor can stop the work and join
 * the thread.
 */
#include "app/TipsFile.h"

#include "store/Gbk.h"

#include <memory>

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace TipsFile {

Tips read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // split returns at least one element even for empty text, so takeFirst below always has a
    // line; an empty file gives an empty caption and empty details.
    QStringList lines = Gbk::toUnicode(file.readAll()).split(QLatin1Char('\n'));
    for (QString &line : lines) {
        // The file may use CRLF endings, and splitting on \n leaves the \r on each line.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    Tips tips;
    tips.caption = lines.takeFirst();
    tips.details = lines.join(QString()).replace(QStringLiteral("<BR>"), QStringLiteral("\n"),
                                                 Qt::CaseInsensitive);
    return tips;
}

} // namespace TipsFile

namespace {
// How often the thread looks for a request to stop while it waits.
constexpr int kStopPollMs = 20;

bool stopRequested()
{
    return QThread::currentThread()->isInterruptionRequested();
}

void refresh(const QString &url, const QString &path)
{
    // Both waits reuse this event loop and the 20 ms timer: first the timer only quits the loop on
    // a stop request, then it is rewired to abort the reply, whose finished signal quits the loop.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kStopPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (stopRequested())
            loop.quit();
    });
    poll.start();
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    if (stopRequested())
        return;

    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(60000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&reply, &tooLarge](qint64 received, qint64 total) {
                         // total is -1 when the server sends no length, so received is tested as
                         // well; abort() makes the reply finish with an error.
                         if (received > TipsRefresh::kMaxBytes || total > TipsRefresh::kMaxBytes) {
                             tooLarge = true;
                             reply->abort();
                         }
                     });
    QObject::disconnect(&poll, nullptr, &loop, nullptr);
    QObject::connect(&poll, &QTimer::timeout, reply.get(), [&reply] {
        if (stopRequested())
            reply->abort();
    });
    loop.exec();
    if (reply->error() != QNetworkReply::NoError || tooLarge || stopRequested())
        return;
    // QSaveFile writes to a temporary file and renames it only on commit, so a failed write leaves
    // the old tips in place.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(reply->readAll());
        file.commit();
    }
}
} // namespace

TipsRefresh::TipsRefresh(const QString &url, const QString &path)
    : m_thread(QThread::create([url, path] { refresh(url, path); }))
{
    m_thread->start();
}

TipsRefresh::~TipsRefresh()
{
    m_thread->requestInterruption();
    m_thread->wait();
}

bool TipsRefresh::isFinished() const
{
    return m_thread->isFinished();
}
