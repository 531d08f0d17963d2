#pragma once

#include <ALog/LoggerN.h>

#include <memory>

namespace ALog {

// The process-wide access point to the application logger. Start-up owns one holder, publishes it,
// gives it the logger and marks it ready last; module loggers attach only to a ready holder. All access
// goes through one lock, so a holder that is being unpublished is never read half-way.
class DefaultLoggerHolder
{
public:
    DefaultLoggerHolder() noexcept;
    ~DefaultLoggerHolder();   // unpublishes itself if still published
    DefaultLoggerHolder(const DefaultLoggerHolder&) = delete;
    DefaultLoggerHolder& operator=(const DefaultLoggerHolder&) = delete;

    void setLogger(std::shared_ptr<Logger> logger);
    void setReady(bool ready);
    bool isReady() const;

    // Makes `holder` (or nobody, for nullptr) the process-wide holder.
    static void publish(DefaultLoggerHolder* holder);
    static DefaultLoggerHolder* published();
    // The logger of the published holder when that holder is ready; empty otherwise.
    static std::shared_ptr<Logger> readyLogger();

private:
    bool m_ready = false;
    std::shared_ptr<Logger> m_logger;
};

} // namespace ALog
