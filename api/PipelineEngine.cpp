#include "api/PipelineEngine.h"

#include "api/ApiTransport.h"
#include "api/DebugLog.h"
#include "api/ErrorReply.h"
#include "api/JobPanels.h"
#include "api/ReplyDocument.h"
#include "session/Prompter.h"
#include "session/SessionSettings.h"

#include <QNetworkReply>

using namespace Qt::StringLiterals;

namespace {
// What a holder of the data folder runs, as a refused writer is told.
QString jobName(PipelineKind kind)
{
    switch (kind) {
    case PipelineKind::SourceDownload:
        return u"source download"_s;
    case PipelineKind::TargetDownload:
        return u"target download"_s;
    case PipelineKind::StockUpload:
        return u"stock upload"_s;
    case PipelineKind::Delisting:
        return u"delisting"_s;
    case PipelineKind::Listing:
        return u"listing"_s;
    case PipelineKind::PriceUpload:
        return u"price upload"_s;
    case PipelineKind::ShopItemList:
        return u"shop item list"_s;
    }
    Q_UNREACHABLE();
}
} // namespace

PipelineEngine::PipelineEngine(const SessionSettings &settings, JobPanels &panels, DebugLog &log,
                               Prompter &prompter, QObject *parent)
    : PipelineEngine(settings, log, prompter, parent)
{
    m_panels = &panels;
    for (ProgressState *panel : {&panels.source(), &panels.target()}) {
        connect(panel, &ProgressState::cancelled, this,
                [this, panel] { handlePanelCancelled(panel); });
    }
}

PipelineEngine::PipelineEngine(const SessionSettings &settings, DebugLog &log, Prompter &prompter,
                               QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_panels(nullptr)
    , m_log(log)
    , m_prompter(prompter)
    , m_transport(new ApiTransport(this))
{
    m_stepTimer.setSingleShot(true);
    m_deadlineTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, &PipelineEngine::handleStepTimeout);
    connect(&m_retryTimer, &QTimer::timeout, this, &PipelineEngine::handleRetryTick);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &PipelineEngine::handleDeadline);
    connect(&m_dialogPanel, &ProgressState::cancelled, this,
            [this] { handlePanelCancelled(&m_dialogPanel); });
}

PipelineEngine::~PipelineEngine()
{
    dropPendingReply();
}

QString PipelineEngine::busyMessage()
{
    return u"正在执行其他任务,请稍候再试."_s;
}

void PipelineEngine::setTiming(const Timing &timing)
{
    m_timing = timing;
}

void PipelineEngine::setClock(RequestBuilder::Clock clock)
{
    m_builder = RequestBuilder(clock);
}

ProgressState &PipelineEngine::panelOf(PanelId id)
{
    switch (id) {
    case PanelId::Source:
        Q_ASSERT(m_panels);
        return m_panels->source();
    case PanelId::Target:
        Q_ASSERT(m_panels);
        return m_panels->target();
    case PanelId::Dialog:
        return m_dialogPanel;
    }
    Q_UNREACHABLE();
}

PipelineEngine::StartResult PipelineEngine::start(std::unique_ptr<PipelineJob> job)
{
    if (m_job)
        return StartResult::Busy;
    const PipelineProfile profile = pipelineProfile(job->kind(), m_timing);
    if (profile.panel != PanelId::Dialog) {
        Q_ASSERT_X(m_panels, "PipelineEngine::start", "a dialog's engine runs only dialog jobs");
        if (!m_panels || m_panels->isBusy(profile.busyScope))
            return StartResult::Busy;
    }
    QString refusal;
    WriteLock lock = WriteLock::take(jobName(job->kind()), &refusal);
    if (!lock.isHeld()) {
        m_prompter.error(refusal);
        return StartResult::Refused;
    }
    if (!job->prepare() || job->unitsLeft() <= 0)
        return StartResult::NothingToDo;

    m_writeLock = std::move(lock);
    m_job = std::move(job);
    // A key of the job's own is masked in the debug log as the session's is.
    if (m_job->credentials() && !m_job->credentials()->sessionKey.isEmpty())
        m_log.addSecret(m_job->credentials()->sessionKey);
    m_profile = profile;
    m_retryCount = 0;
    m_unitsDone = 0;
    m_cancelled = false;
    m_checkBeforeResend = false;
    m_lastErrorText.clear();
    m_sawApiReply = false;
    m_notApiPage.clear();
    m_notApiStatus = 0;
    ProgressState &panel = jobPanel();
    panel.clearCancelRequest();
    panel.setRetry(panel.retryText(), false);
    panel.show(m_job->progressCaption(0));
    sendFirstUnit();
    return StartResult::Started;
}

void PipelineEngine::cancel()
{
    if (m_job)
        jobPanel().cancel();
}

SessionSettings PipelineEngine::requestSettings() const
{
    SessionSettings settings = m_settings;
    if (const std::optional<JobCredentials> &own = m_job->credentials()) {
        settings.CurrentAccount = own->account;
        settings.SessionKey = own->sessionKey;
        settings.TowerSuffix = own->towerSuffix;
    }
    return settings;
}

void PipelineEngine::sendFirstUnit()
{
    const QVariant unit = m_job->firstUnit();
    const bool isCheck = m_checkBeforeResend;
    const ApiCall call = isCheck ? m_job->checkCallFor(unit) : m_job->callFor(unit);
    // The job could not prepare the write safely (it has said why): nothing goes out.
    if (m_job->refusesToGoOn()) {
        endJob(JobOutcome::Failed);
        return;
    }
    const ApiRequest request = m_builder.build(requestSettings(), call);
    for (const ApiParameter &parameter : request.signedParameters) {
        if (parameter.name == u"timestamp")
            m_sentTimestamp = parameter.value;
    }
    m_replyText.clear();
    if (m_profile.echo == RequestEcho::BeforeSendWhenVisible && m_log.isVisible())
        m_log.append(request.echoLine(u'?'));

    const ApiTransport::Connection connection = !isCheck && m_job->isRepeatUnsafe(unit)
                                                    ? ApiTransport::Connection::Alone
                                                    : ApiTransport::Connection::Kept;
    QNetworkReply *reply = m_transport->post(request, m_timing.transferTimeoutMs, connection);
    m_pendingReply = reply;
    m_pendingUnit = unit;
    m_deadlineTimer.start(m_timing.requestDeadlineMs);
    // The unit is bound to this reply here: whatever the queue holds when the reply comes
    // back (after a Cancel, say), its rows go to the unit it was sent for.
    const QString responseElement = ApiMethods::responseElement(call.method);
    // A read of items (the downloads, an upload's read of quantities) must be answered for
    // those items and no others.
    QStringList asked;
    for (const ApiParameter &parameter : call.parameters) {
        if (parameter.name == u"num_iids")
            asked = ReplyDocument::askedItems(parameter.value);
    }
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, unit, responseElement, asked, isCheck] {
                handleReplyFinished(reply, unit, responseElement, asked, isCheck);
            });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply](qint64 received, qint64 total) {
                if (reply == m_pendingReply &&
                    (received > m_timing.maxReplyBytes || total > m_timing.maxReplyBytes))
                    handleOversizedReply();
            });

    if (m_profile.echo == RequestEcho::AfterSendAlways)
        m_log.append(request.echoLine(u':'));
}

void PipelineEngine::handleStepTimeout()
{
    if (!m_job)
        return;
    if (cancelRequested()) {
        endJob(JobOutcome::Cancelled);
        return;
    }
    jobPanel().setCaption(m_job->progressCaption(m_job->progressPercent(m_unitsDone)));
    sendFirstUnit();
}

void PipelineEngine::handleReplyFinished(QNetworkReply *reply, const QVariant &unit,
                                         const QString &responseElement,
                                         const QStringList &askedItems, bool isCheck)
{
    reply->deleteLater();
    if (reply != m_pendingReply || !m_job)
        return;
    m_pendingReply = nullptr;
    m_deadlineTimer.stop();

    m_handlingReply = true;
    // The server answered with a page of its own when there is a status.
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A redirect first: Qt may report it as an error or as a plain answer.
    if (const QString redirect = ApiTransport::redirectFailure(*reply); !redirect.isEmpty()) {
        handleTransportFailure(redirect, unit);
    } else if (reply->error() != QNetworkReply::NoError) {
        // A page the server says is not there; a 5xx is the server's trouble, not the address.
        if (httpStatus >= 400 && httpStatus < 500) {
            m_notApiStatus = httpStatus;
            m_notApiPage = u"HTTP "_s + QString::number(httpStatus);
        }
        handleTransportFailure(reply->errorString(), unit);
    } else {
        const QByteArray body = reply->readAll();
        ReplyDocument::Reading reading = ReplyDocument::read(body, responseElement, askedItems);
        m_replyText = std::move(reading.text);
        if (m_log.isVisible() && !m_replyText.isEmpty())
            m_log.append(m_replyText);
        m_lastErrorText.clear();
        if (!reading.isGood()) {
            // A web page instead of a reply; a cut-off reply is the network's trouble.
            const QByteArray start = body.trimmed().left(15).toLower();
            if (start.startsWith("<!doctype html") || start.startsWith("<html")) {
                m_notApiStatus = httpStatus;
                m_notApiPage = u"HTTP "_s + QString::number(httpStatus) + u", a web page"_s;
            }
            handleTransportFailure(u"reply is not a whole "_s + responseElement + u" document: "_s +
                                       reading.problem,
                                   unit);
        } else if (ErrorReply::isErrorReply(m_replyText)) {
            m_sawApiReply = true;
            handleErrorReply(unit);
        } else if (isCheck) {
            m_sawApiReply = true;
            handleCheckReply(unit);
        } else {
            m_sawApiReply = true;
            handleGoodReply(unit);
        }
    }
    m_handlingReply = false;

    // A Cancel pressed while the handler let events through, with nothing else pending.
    if (m_job && cancelRequested() && !m_pendingReply && !m_stepTimer.isActive())
        endJob(JobOutcome::Cancelled);
}

void PipelineEngine::handleGoodReply(const QVariant &unit)
{
    m_job->writeReply(unit, m_replyText);
    if (m_job->refusesToGoOn()) {
        endJob(JobOutcome::Failed);
        return;
    }
    ++m_unitsDone;
    m_job->removeUnit(unit);
    emit unitCompleted(m_unitsDone);
    continueAfterUnit();
}

void PipelineEngine::handleCheckReply(const QVariant &unit)
{
    m_checkBeforeResend = false;
    if (m_job->tookEffect(unit, m_replyText)) {
        m_log.append(u"the write that failed in transit was read back"_s);
        handleGoodReply(unit);
    } else if (cancelRequested()) {
        endJob(JobOutcome::Cancelled);
    } else {
        // Not executed: the step sends the write itself.
        m_stepTimer.start(m_profile.stepIntervalMs);
    }
}

void PipelineEngine::continueAfterUnit()
{
    if (m_job->unitsLeft() <= 0) {
        m_job->finish(jobPanel());
        endJob(JobOutcome::Completed);
    } else if (cancelRequested()) {
        // What the next step would do; no reason to wait for it.
        endJob(JobOutcome::Cancelled);
    } else {
        m_stepTimer.start(m_profile.stepIntervalMs);
    }
}

void PipelineEngine::handleErrorReply(const QVariant &unit)
{
    m_lastErrorText = ErrorReply::errorText(m_replyText);
    // A ban refuses every call alike, the read-back of a lost write too: nothing was executed.
    if (handleBan(unit))
        return;
    if (!m_checkBeforeResend && m_job->replacedRefusedUnit(unit, m_replyText)) {
        m_log.append(u"refused; sent another way: "_s + m_lastErrorText);
        continueAfterUnit();
        return;
    }
    // A service error on a write that adds or overwrites says nothing of whether it was
    // executed: like a lost answer, it is read back before anything is sent again.
    const bool outcomeUnknown =
        !m_checkBeforeResend && m_job->isRepeatUnsafe(unit) && m_replyText.contains(u"isp."_s);
    if (outcomeUnknown)
        m_checkBeforeResend = true;
    // A refused read-back is no refused write.
    else if (!m_checkBeforeResend)
        m_job->noteRefused(unit, m_lastErrorText);
    QString failureMessage =
        ErrorReply::messagePrefix(m_job->kind(), m_replyText) + m_lastErrorText;
    if (const QString clock = ErrorReply::clockNote(m_replyText, m_sentTimestamp); !clock.isEmpty())
        failureMessage += u"\r\n"_s + clock;

    if (m_profile.failure == FailurePolicy::MessageAndEnd) {
        if (m_job->skipFailedUnit(unit, m_replyText))
            continueAfterUnit();
        else
            fail(failureMessage);
        return;
    }
    // The read-back of a write with an unknown outcome is no resend: it goes out whatever the
    // retry option says, as after a dropped connection.
    if (outcomeUnknown && !cancelRequested() && m_retryCount < kMaxRetries)
        startCountdown(u"淘宝错误"_s);
    // A refusal of one item: the job may pass it over and go on with the others.
    else if (!outcomeUnknown && !m_checkBeforeResend && !cancelRequested() &&
             m_job->skipFailedUnit(unit, m_replyText))
        continueAfterUnit();
    else if (!m_settings.RetryEnabled || cancelRequested() || !ErrorReply::isTransient(m_replyText))
        fail(failureMessage);
    else if (m_retryCount >= kMaxRetries)
        fail(m_lastErrorText);
    else
        startCountdown(u"淘宝错误"_s);
}

void PipelineEngine::handleDeadline()
{
    if (!m_job || !m_pendingReply)
        return;
    dropPendingReply();
    m_handlingReply = true;
    handleTransportFailure(u"no whole reply within "_s +
                               QString::number(m_timing.requestDeadlineMs / 1000.0) +
                               u" seconds of sending the request"_s,
                           m_pendingUnit);
    m_handlingReply = false;
}

void PipelineEngine::handleOversizedReply()
{
    if (!m_job || !m_pendingReply)
        return;
    dropPendingReply();
    m_handlingReply = true;
    handleTransportFailure(u"reply larger than "_s + QString::number(m_timing.maxReplyBytes) +
                               u" bytes; not read"_s,
                           m_pendingUnit);
    m_handlingReply = false;
}

void PipelineEngine::dropPendingReply()
{
    m_deadlineTimer.stop();
    if (!m_pendingReply)
        return;
    m_pendingReply->disconnect(this);
    m_pendingReply->abort();
    m_pendingReply->deleteLater();
    m_pendingReply = nullptr;
}

void PipelineEngine::handleTransportFailure(const QString &reason, const QVariant &unit)
{
    // Whether the gateway executed the write is unknown until it is read back.
    if (m_job->isRepeatUnsafe(unit))
        m_checkBeforeResend = true;
    emit transportFailed();
    replaceTransport();
    // Always logged: the failure message names no reason, and this is where one looks.
    m_log.append(reason);

    if (cancelRequested()) {
        endJob(JobOutcome::Cancelled);
        return;
    }
    // Nothing but pages that are no API reply: the address is wrong, not the marketplace
    // busy. A missing page will not appear by waiting.
    const bool notApi = !m_sawApiReply && !m_notApiPage.isEmpty();
    const QString failureMessage =
        notApi ? ErrorReply::notApiReplyMessage(m_settings.ApiUrl, m_notApiPage)
               : ErrorReply::transportFailureMessage();
    if (m_profile.failure == FailurePolicy::MessageAndEnd || (notApi && m_notApiStatus == 404)) {
        fail(failureMessage);
        return;
    }
    // Retried whatever the retry option says: a dropped connection is never the request's
    // fault.
    // "At least": error-reply retries may have taken the count past the limit already.
    if (m_retryCount >= kMaxRetriesBeforeTransportFailure)
        fail(failureMessage);
    else
        startCountdown({});
}

void PipelineEngine::handlePanelCancelled(const ProgressState *panel)
{
    if (!m_job || panel != &jobPanel())
        return;
    m_cancelled = true;
    // A request on its way is written when it comes back, and ends the job then.
    if (m_pendingReply || m_handlingReply)
        return;
    endJob(JobOutcome::Cancelled);
}

bool PipelineEngine::handleBan(const QVariant &unit)
{
    const int seconds = ErrorReply::banSeconds(m_replyText);
    if (seconds < 0 || (m_banWaitLimit < 0 && !m_settings.RetryEnabled))
        return false;
    if (m_banWaitLimit >= 0 && seconds > m_banWaitLimit) {
        const QDateTime until = QDateTime::currentDateTime().addSecs(seconds);
        if (!m_checkBeforeResend)
            m_job->noteRefused(unit, m_lastErrorText);
        m_job->noteCallLimit(until);
        fail(ErrorReply::limitedMessage(until));
        return true;
    }
    if (cancelRequested()) {
        endJob(JobOutcome::Cancelled);
        return true;
    }
    if (m_retryCount >= kMaxRetries) {
        fail(m_lastErrorText);
        return true;
    }
    m_log.append(u"call limit: waiting "_s + QString::number(seconds) +
                 u" seconds as the marketplace says, nothing sent meanwhile"_s);
    // One more second: the ban's own count is rounded.
    startCountdown(u"接口调用受限"_s, seconds + 1);
    return true;
}

void PipelineEngine::startCountdown(const QString &labelPrefix, int seconds)
{
    m_retryLabelPrefix = labelPrefix;
    m_retrySecondsLeft = seconds >= 0 ? seconds : m_timing.retryTicks;
    showRetryLabel();
    m_retryTimer.start(seconds >= 0 ? m_timing.banTickMs : m_timing.retryTickMs);
}

void PipelineEngine::handleRetryTick()
{
    if (!m_job) {
        m_retryTimer.stop();
        return;
    }
    if (--m_retrySecondsLeft > 0) {
        showRetryLabel();
        return;
    }
    m_retryTimer.stop();
    ProgressState &panel = jobPanel();
    panel.setRetry(panel.retryText(), false);
    panel.show();
    ++m_retryCount;
    // The unit that failed is still first in the queue: the step sends it again.
    m_stepTimer.start(m_profile.stepIntervalMs);
}

void PipelineEngine::showRetryLabel()
{
    jobPanel().setRetry(m_retryLabelPrefix + u"重试 = "_s + QString::number(m_retrySecondsLeft),
                        true);
}

void PipelineEngine::fail(const QString &message)
{
    // One box says what went wrong and what it means for the data.
    const QString note = m_job->failureNote();
    m_prompter.error(m_log.masked(note.isEmpty() ? message : message + u"\r\n"_s + note));
    endJob(JobOutcome::Failed);
}

void PipelineEngine::endJob(JobOutcome outcome)
{
    m_stepTimer.stop();
    m_retryTimer.stop();
    dropPendingReply();
    ProgressState &panel = jobPanel();
    panel.setRetry(panel.retryText(), false);
    // Cancel hid the panel already; a list load may be showing it by now.
    if (outcome != JobOutcome::Cancelled)
        panel.hide();
    panel.clearCancelRequest();

    if (m_checkBeforeResend) {
        m_checkBeforeResend = false;
        m_job->unitLeftUnresolved(m_pendingUnit);
    }
    // Cleared before the job hears of it, so ended() may start the next job.
    m_writeLock.release();
    std::unique_ptr<PipelineJob> job = std::move(m_job);
    emit jobEnded(job->kind(), outcome);
    job->ended(outcome);
}

void PipelineEngine::replaceTransport()
{
    // Never reuse a connection that failed; the old transport may still be on the stack.
    m_transport->deleteLater();
    m_transport = new ApiTransport(this);
}
