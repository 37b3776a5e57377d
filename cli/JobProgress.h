#pragma once

class CliContext;
class DebugLog;
class ProgressState;
class QObject;
struct SessionSettings;

// A job's progress on standard error, as a command that runs a job shows it: the captions (a
// few a second at most; none with --quiet), the start of each retry countdown (none with
// --quiet), and the debug log's lines other than the request echoes.
// The connections live as long as `owner` (the engine, say).
void reportJobProgress(ProgressState &panel, DebugLog &log, const SessionSettings &settings,
                       QObject *owner, CliContext &context);
