/*
 * Maps each pipeline kind to its profile: the panel it shows, which panels must be hidden before
 * it starts, what a failure does, how its request is echoed to the debug log, and the pause
 * between units, taken from the given Timing.
 */
#include "api/PipelineProfile.h"

#include "api/Timing.h"

#include <QtGlobal>

PipelineProfile pipelineProfile(PipelineKind kind, const Timing &timing)
{
    using enum PanelId;
    using enum BusyScope;
    using enum FailurePolicy;
    using enum RequestEcho;
    switch (kind) {
    case PipelineKind::SourceDownload:
        return {Source, EitherPanel, RetryWithCountdown, BeforeSendWhenVisible,
                timing.sourceDownloadStepMs};
    case PipelineKind::TargetDownload:
        // The target download echoes after sending and whether or not the log is visible, with ":"
        // as separator.
        return {Target, EitherPanel, RetryWithCountdown, AfterSendAlways,
                timing.targetDownloadStepMs};
    case PipelineKind::StockUpload:
        return {Target, EitherPanel, RetryWithCountdown, BeforeSendWhenVisible,
                timing.stockUploadStepMs};
    case PipelineKind::Delisting:
        // Delisting is the only job that echoes nothing.
        return {Target, TargetPanelOnly, MessageAndEnd, None, timing.delistingStepMs};
    case PipelineKind::Listing:
        return {Target, TargetPanelOnly, MessageAndEnd, BeforeSendWhenVisible,
                timing.listingStepMs};
    case PipelineKind::PriceUpload:
        return {Target, TargetPanelOnly, MessageAndEnd, BeforeSendWhenVisible,
                timing.priceUploadStepMs};
    case PipelineKind::ShopItemList:
        return {Dialog, EitherPanel, MessageAndEnd, BeforeSendWhenVisible,
                timing.shopItemListStepMs};
    }
    // Every enumerator returns inside the switch, so control comes here only with a value outside
    // the enum.
    Q_UNREACHABLE();
}
