#pragma once

#include <ALog/Buffer.h>

#include <cstdint>
#include <string_view>

namespace ALog {

// One log record: who logged (severity, source position, thread, module), when, and the text streamed
// into it. A value type; the message keeps up to Buffer::InlineCapacity bytes inside the object.
class Record
{
public:
    enum Flag : std::uint32_t {
        Flush = 0x1,              // flush the sinks after writing this record
        NoWrite = 0x2,            // do not write; Flush | NoWrite is a pure flush request
        Throw = 0x4,              // after writing, throw std::runtime_error(message)
        Separators = 0x10,        // put the separator before each further item
        QuoteStrings = 0x80,      // quote QString / std::string items (set in every new record)
        SkipSeparator = 0x400,    // no separator before the next item
        ThrowByModule = 0x1000,   // the module logger, not the application logger, carries out Throw
        QuoteAll = 0x2000,        // quote every string item (inside containers and pairs)
    };

    Record() noexcept = default;
    Record(int severity, int line, const char* filePath, const char* fileName, const char* function) noexcept;

    int severity = 0;
    int line = 0;
    const char* filePath = nullptr;
    const char* fileName = nullptr;
    const char* function = nullptr;
    int threadNumber = 0;
    const char* module = nullptr;   // set on submission
    std::int64_t loggerStartTime = 0;
    std::int64_t timestamp = 0;     // steady clock, nanoseconds
    Buffer message;
    std::uint32_t flags = 0;

    // Separator state.
    const char* separator = " ";
    const char* savedSeparator = nullptr;
    int separatorSkips = 0;         // pending items that get no separator

    std::string_view text() const noexcept { return message.view(); }

    // Renderers call beginItem() once per streamed item: it inserts the separator when enabled.
    void beginItem();
    void setSeparator(const char* text) noexcept;
    void skipSeparators(int count) noexcept { separatorSkips += count; }

    // Raw output, no separator and no quoting.
    void append(std::string_view bytes) { message.append(bytes); }
    // A string item, quoted when `quoted`.
    void appendString(std::string_view bytes, bool quoted);

    static int currentThreadNumber() noexcept;
    static std::int64_t now() noexcept;
};

namespace Internal {

// Saves the separator state and quoting of a record while a composite item (pair, container, optional)
// renders its parts: no separators in between, every string quoted.
class CompositeScope
{
public:
    explicit CompositeScope(Record& record) noexcept;
    ~CompositeScope();
    CompositeScope(const CompositeScope&) = delete;
    CompositeScope& operator=(const CompositeScope&) = delete;

private:
    Record& m_record;
    std::uint32_t m_flags;
    int m_skips;
};

} // namespace Internal
} // namespace ALog
