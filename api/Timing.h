#pragma once

#include <QtGlobal>

class AppConfig;

// Every interval of the API jobs in one value, so tests can shorten the 30-second retry
// countdown. The defaults are the program's real pacing.
struct Timing
{
    // Pause between a finished unit and the next request, per job.
    int sourceDownloadStepMs = 200;
    int targetDownloadStepMs = 100;
    int stockUploadStepMs = 200;
    int delistingStepMs = 200;
    int listingStepMs = 200;
    int priceUploadStepMs = 200;
    int shopItemListStepMs = 1000;

    // The retry countdown: a label counting down from `retryTicks`, one tick per interval.
    int retryTickMs = 1000;
    int retryTicks = 30;
    // A call-limit ban is waited out in the marketplace's seconds, one tick each.
    int banTickMs = 1000;

    // A transfer that makes no progress for this long fails (connect, send and receive).
    int transferTimeoutMs = 10000;
    // A request whose whole reply has not arrived this long after sending fails, however
    // steadily its bytes trickle in (the transfer time-out restarts at every byte).
    int requestDeadlineMs = 60000;
    // A reply larger than this fails as it arrives, announced or not: the largest the API
    // sends (a page of items with all their SKUs) is a few megabytes.
    qint64 maxReplyBytes = 32 * 1024 * 1024;

    // The sync plan's timer: one tick counts one second of the interval.
    int planTickMs = 1000;

    // The defaults with the intervals the settings file may change.
    static Timing fromConfig(const AppConfig &config);
};
