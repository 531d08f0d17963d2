#pragma once

// Logging for every source file:
//
//   ALOG_MODULE("WinUtils");                  // once per .cpp, at namespace scope
//   LOG_DEBUG;                                // entry record without text
//   LOG_INFO << "get(" << name << ")";        // also LOG_VERB, LOG_DEBUG, LOG_WARN, LOG_ERROR, LOG_CRITICAL
//   LOG_ERROR_THROW << "Failed to open!";     // written and flushed, then throws std::runtime_error(text)
//
// A statement builds an ALog::Record (severity, line, file path, file name, function), streams the items
// into it and submits it to the file's module logger when the statement ends.

#include <ALog/ModuleLogger.h>
#include <ALog/Record.h>
#include <ALog/Renderers.h>
#include <ALog/Severity.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ALog::Internal {

// Offset of the file name within a path (after the last '/' or '\').
constexpr std::size_t fileNameOffset(const char* path) noexcept
{
    std::size_t offset = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (path[i] == '/' || path[i] == '\\')
            offset = i + 1;
    }
    return offset;
}

constexpr const char* fileNameOf(const char* path) noexcept
{
    return path ? path + fileNameOffset(path) : "";
}

// Drives one log statement: the for-loop of the macros runs its body (the streaming) once and then
// submit(), so a throwing record throws from an ordinary call rather than from a destructor.
class Statement
{
public:
    Statement(ModuleLogger& module, int severity, int line, const char* filePath, const char* fileName,
              const char* function, std::uint32_t extraFlags) noexcept
        : m_module(module)
        , m_record(severity, line, filePath, fileName, function)
    {
        m_record.flags |= extraFlags;
    }

    bool pending() const noexcept { return !m_done; }
    Record& record() noexcept { return m_record; }
    void submit()
    {
        m_done = true;
        m_module.submit(m_record);
    }

private:
    ModuleLogger& m_module;
    Record m_record;
    bool m_done = false;
};

} // namespace ALog::Internal

// The module logger of this file: a function-local static, so it exists before the first record of any
// static initialiser, and is never destroyed (see Internal::Immortal).
#define ALOG_MODULE(moduleName)                                                                            \
    namespace {                                                                                            \
    [[maybe_unused]] ::ALog::ModuleLogger& alogThisModule()                                                \
    {                                                                                                      \
        static ::ALog::Internal::Immortal<::ALog::ModuleLogger> alogModuleLogger{moduleName};              \
        return alogModuleLogger.get();                                                                     \
    }                                                                                                      \
    }                                                                                                      \
    static_assert(true, "")

#define ALOG_STATEMENT(severity, extraFlags)                                                               \
    for (::ALog::Internal::Statement alogStatement(                                                        \
             alogThisModule(), (severity), __LINE__, __FILE__,                                             \
             __FILE__ + std::integral_constant<std::size_t, ::ALog::Internal::fileNameOffset(__FILE__)>::value, \
             __func__, (extraFlags));                                                                      \
         alogStatement.pending(); alogStatement.submit())                                                  \
    alogStatement.record()

#define LOG_VERB ALOG_STATEMENT(::ALog::Verb, 0u)
#define LOG_DEBUG ALOG_STATEMENT(::ALog::Debug, 0u)
#define LOG_INFO ALOG_STATEMENT(::ALog::Info, 0u)
#define LOG_WARN ALOG_STATEMENT(::ALog::Warn, 0u)
#define LOG_ERROR ALOG_STATEMENT(::ALog::Error, 0u)
#define LOG_CRITICAL ALOG_STATEMENT(::ALog::Critical, 0u)
#define LOG_ERROR_THROW ALOG_STATEMENT(::ALog::Error, ::ALog::Record::Flush | ::ALog::Record::Throw)
