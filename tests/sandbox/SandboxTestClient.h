#pragma once

// A small client for the sandbox tests: builds and signs calls on its own (independent of the
// program's API client) and sends them with QNetworkAccessManager, waiting in a local event
// loop so an in-process server can answer.

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>
#include <algorithm>

using Params = QList<QPair<QString, QString>>;

struct HttpResult
{
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    qint64 elapsedMs = 0;
};

inline QString marketplaceTime(qint64 offsetSeconds = 0)
{
    return QDateTime::currentDateTimeUtc()
        .addSecs(offsetSeconds)
        .toTimeZone(QTimeZone(8 * 3600))
        .toString("yyyy-MM-dd HH:mm:ss");
}

// secret + name1value1name2value2... (sorted by name) + secret, MD5, upper-case hex.
inline QString signParams(const Params &params, const QString &secret)
{
    Params sorted;
    for (const auto &p : params) {
        if (p.first != "sign")
            sorted.append(p);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QString text = secret;
    for (const auto &p : sorted)
        text += p.first + p.second;
    text += secret;
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

inline QByteArray formEncode(const Params &params)
{
    QByteArray out;
    for (const auto &p : params) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(p.first) + '=' + QUrl::toPercentEncoding(p.second);
    }
    return out;
}

inline HttpResult httpPost(const QString &url, const QByteArray &body)
{
    static QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    request.setTransferTimeout(10000);
    QElapsedTimer timer;
    timer.start();
    QNetworkReply *reply = manager.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.error = reply->error();
    result.elapsedMs = timer.elapsed();
    reply->deleteLater();
    return result;
}

// The system parameters of a call, without `sign`.
inline Params systemParams(const QString &appKey, const QString &method, const QString &session,
                           const QString &format = "xml")
{
    Params params{{"app_key", appKey},
                  {"format", format},
                  {"method", method},
                  {"sign_method", "md5"},
                  {"timestamp", marketplaceTime()},
                  {"v", "2.0"}};
    if (!session.isEmpty())
        params.append({"session", session});
    return params;
}

// The text of the first <tag> element of an XML reply (no entity handling: tests use plain text).
inline QString xmlValue(const QByteArray &xml, const QString &tag)
{
    const QString text = QString::fromUtf8(xml);
    const QString open = "<" + tag + ">";
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype end = text.indexOf("</" + tag + ">", start);
    return end < 0 ? QString() : text.mid(start + open.size(), end - start - open.size());
}

inline int xmlCount(const QByteArray &xml, const QByteArray &tag)
{
    return int(xml.count("<" + tag + ">"));
}
