#pragma once

#include "source/Browser.h"

#include <QTimer>
#include <QUrl>

#include <functional>

// A browser that serves pages from a function and reports them complete on the next turn of
// the event loop, unless told that pages never complete. Records what it was asked to do.
class ScriptedBrowser final : public Browser
{
public:
    std::function<QString(const QUrl &)> pages;
    bool neverCompletes = false;
    QList<QUrl> navigated;
    int stops = 0;
    int documentRequests = 0;

    void navigate(const QUrl &url) override
    {
        navigated.append(url);
        m_document = pages ? pages(url) : QString();
        if (!neverCompletes)
            QTimer::singleShot(0, this, [this] { emit documentCompleted(true); });
    }
    void stop() override { ++stops; }
    void requestDocumentHtml(std::function<void(const QString &)> receiver) override
    {
        ++documentRequests;
        QTimer::singleShot(0, this, [this, receiver] { receiver(m_document); });
    }
    void endSession() override {}

private:
    QString m_document;
};
