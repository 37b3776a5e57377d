#pragma once

#include "api/PipelineProfile.h"
#include "api/ProgressState.h"

// The two progress panels of the main window and the rule they enforce: one job at a time.
// Every command that starts a job or reloads a list asks isBusy() first and does nothing
// while it is true.
class JobPanels final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JobPanels)

public:
    explicit JobPanels(QObject *parent = nullptr);

    // Panel 1: the source download and the source list loads.
    ProgressState &source() { return m_source; }
    // Panel 2: every target-side job and the target list loads.
    ProgressState &target() { return m_target; }

    // The price upload, listing and delisting look only at the target panel; everything
    // else waits for both.
    bool isBusy(BusyScope scope = BusyScope::EitherPanel) const;

private:
    ProgressState m_source;
    ProgressState m_target;
};
