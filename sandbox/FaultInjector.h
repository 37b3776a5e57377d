#pragma once

#include <optional>

#include <QList>
#include <QString>

enum class SandboxFault { Delay, ConnectionReset, Http502, MalformedXml, ErrorReply };

// Faults planned for the next API calls, in the order they were asked for; each plan covers
// `count` calls.
class FaultInjector
{
public:
    struct Planned
    {
        SandboxFault fault;
        QString argument; // Delay: milliseconds; ErrorReply: the error kind
    };

    void add(SandboxFault fault, int count, const QString &argument);
    void clear();
    bool isEmpty() const { return m_plans.isEmpty(); }

    // The fault for the call now arriving, if any; uses up one call of the first plan.
    std::optional<Planned> takeNext();

private:
    struct Plan
    {
        Planned planned;
        int remaining;
    };
    QList<Plan> m_plans;
};
