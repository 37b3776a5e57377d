#include "api/Timing.h"

#include "store/AppConfig.h"

Timing Timing::fromConfig(const AppConfig &config)
{
    Timing timing;
    bool ok = false;
    const int seconds = config.value(AppConfig::Key::ApiRequestDeadlineSeconds).toInt(&ok);
    // A value that is not a positive number of seconds keeps the default.
    if (ok && seconds > 0 && seconds <= 24 * 3600)
        timing.requestDeadlineMs = seconds * 1000;
    return timing;
}
