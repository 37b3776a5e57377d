#pragma once

#include "source/Browser.h"

#include <QNetworkAccessManager>
#include <QPointer>

class QNetworkReply;

// A browser without an engine, for the command line: it loads a page by a plain GET and hands
// its text over; no scripts run and no element is ever found. Enough for pages the server
// renders whole (the shop search pages). Names under "localhost" are loopback names: they are
// reached on 127.0.0.1 with the name kept in the Host header, as browsers do.
class PlainHttpBrowser final : public Browser
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlainHttpBrowser)

public:
    explicit PlainHttpBrowser(QObject *parent = nullptr);
    ~PlainHttpBrowser() override;

    void navigate(const QUrl &url) override;
    void stop() override;
    void requestDocumentHtml(std::function<void(const QString &html)> receiver) override;
    void requestBodyHtml(std::function<void(const QString &html)> receiver) override;
    void endSession() override {}
    QUrl url() const override { return m_url; }
    int httpStatus() const override { return m_status; }

    void elementExists(const QString &id, ElementResult done) override;
    void setElementValue(const QString &id, const QString &value, ElementResult done) override;
    void setElementAttribute(const QString &id, const QString &name, const QString &value,
                             ElementResult done) override;
    void clickElement(const QString &id, ElementResult done) override;

private:
    void handleFinished(QNetworkReply *reply);
    void notFound(ElementResult done);

    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_reply;
    QUrl m_url;
    QString m_html;
    int m_status = 0;
};
