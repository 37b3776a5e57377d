#pragma once

#include "api/PipelineKind.h"

struct Timing;

// Which progress panel a job shows. Dialog jobs show the engine's own panel state, which the
// busy rule does not look at.
enum class PanelId { Source, Target, Dialog };

// Which panels must be hidden for a job to start.
enum class BusyScope { EitherPanel, TargetPanelOnly };

// What a failure does: the downloads and the stock upload wait and resend the same unit; the
// other jobs show the failure and end.
enum class FailurePolicy { RetryWithCountdown, MessageAndEnd };

// How the request is echoed into the debug log.
enum class RequestEcho {
    BeforeSendWhenVisible, // url + "?" + body, when the log is visible
    AfterSendAlways,       // url + ":" + body, whether or not the log is visible
    None,
};

struct PipelineProfile
{
    PanelId panel;
    BusyScope busyScope;
    FailurePolicy failure;
    RequestEcho echo;
    int stepIntervalMs;
};

PipelineProfile pipelineProfile(PipelineKind kind, const Timing &timing);
