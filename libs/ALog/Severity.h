#pragma once

namespace ALog {

enum Severity : int {
    Verb = 0,
    Debug = 1,
    Info = 2,
    Warn = 3,
    Error = 4,
    Critical = 5,
};

// "Verb", "Debug", "Info", "Warn", "Error", "Critical"; "Unknown" outside that range.
const char* severityName(int severity) noexcept;

} // namespace ALog
