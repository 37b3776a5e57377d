/*
 * Busy means the target panel is visible, or for EitherPanel, the source panel.
 */
#include "api/JobPanels.h"

JobPanels::JobPanels(QObject *parent)
    : QObject(parent)
{
}

bool JobPanels::isBusy(BusyScope scope) const
{
    if (m_target.isVisible())
        return true;
    return scope == BusyScope::EitherPanel && m_source.isVisible();
}
