/*
 * Maps a severity number to its display name, answering "Unknown" for negatives and for anything
 * past the last table entry.
 */
#include "Severity.h"

namespace ALog {

const char* severityName(int severity) noexcept
{
    static constexpr const char* names[] = {"Verb", "Debug", "Info", "Warn", "Error", "Critical"};
    if (severity < 0 || severity >= static_cast<int>(sizeof(names) / sizeof(names[0])))
        return "Unknown";
    return names[severity];
}

} // namespace ALog
