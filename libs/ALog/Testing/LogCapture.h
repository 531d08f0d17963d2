#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ALog::Testing {

// Captures the application log of a test process in memory. install() sets up, once per process, the
// published holder and a synchronous application logger with the program's line format and attention
// mark (Warn and above) but no filters, writing to memory. Module loggers never detach, so a test process
// keeps this one logger for its whole run; do not combine it with ALog::StartupLogging in one process.
class LogCapture
{
public:
    // Idempotent. The other functions do nothing (return nothing) before install().
    static void install();

    // The captured lines, exactly as the default formatter and the attention converter produce them;
    // take() also forgets them.
    static std::vector<std::string> take();
    static std::vector<std::string> lines();
    static void clear();

    // Whether any captured line contains the text.
    static bool contains(std::string_view text);
    // Number of flush requests the memory sink has received.
    static int flushCount();
};

} // namespace ALog::Testing
