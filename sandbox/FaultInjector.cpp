#include "sandbox/FaultInjector.h"

void FaultInjector::add(SandboxFault fault, int count, const QString &argument)
{
    if (count > 0)
        m_plans.append({{fault, argument}, count});
}

void FaultInjector::clear()
{
    m_plans.clear();
}

std::optional<FaultInjector::Planned> FaultInjector::takeNext()
{
    if (m_plans.isEmpty())
        return std::nullopt;
    const Planned planned = m_plans.first().planned;
    if (--m_plans.first().remaining <= 0)
        m_plans.removeFirst();
    return planned;
}
