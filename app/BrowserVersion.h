#pragma once

#include <QString>

// The version of the embedded browser engine, used by the login automation.
QString browserVersion();
