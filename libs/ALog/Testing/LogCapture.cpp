/*
 * Routes a test process's application log into an in-memory sink owned by a Capture that lives
 * until the process ends. install() builds that Capture on its first call and stores its address
 * in the atomic g_capture; every query reaches the sink through sink(), which answers from an
 * idle, never-written sink until then.
 */
#include "LogCapture.h"

#include <ALog/Converters/Attention.h>
#include <ALog/DefaultLoggerHolder.h>
#include <ALog/Filters/Severity.h>
#include <ALog/ISink.h>
#include <ALog/ModuleLogger.h>
#include <ALog/Severity.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace ALog::Testing {

namespace {

// Every member takes the mutex, so writes and queries made on different threads do not race.
class MemorySink : public ISink
{
public:
    void write(const Buffer& buffer, const Record&) override
    {
        std::lock_guard lock(m_mutex);
        m_lines.emplace_back(buffer.view());
    }

    void flush() override
    {
        std::lock_guard lock(m_mutex);
        ++m_flushes;
    }

    std::vector<std::string> take()
    {
        std::lock_guard lock(m_mutex);
        // Moves the lines out and leaves an empty vector, so a following lines() returns nothing.
        return std::exchange(m_lines, {});
    }

    std::vector<std::string> lines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

    bool contains(std::string_view text)
    {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_lines.begin(), m_lines.end(),
                           [text](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    int flushCount()
    {
        std::lock_guard lock(m_mutex);
        return m_flushes;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    int m_flushes = 0;
};

struct Capture
{
    // The logger's pipeline is complete before the holder is published and marked ready, so the
    // first module logger to attach finds it wired.
    Capture()
    {
        auto attention = std::make_shared<Converters::Attention>();
        attention->filters().add(std::make_shared<Filters::Severity>(Warn, Filters::Severity::AtOrAbove));

        logger->setMode(0);
        Sinks::Pipeline& pipeline = logger->pipeline();
        pipeline.converters().clear();
        pipeline.converters().add(attention);
        pipeline.sinks().clear();
        pipeline.sinks().add(sink);

        DefaultLoggerHolder::publish(&holder);
        holder.setLogger(logger);
        holder.setReady(true);
    }

    DefaultLoggerHolder holder;
    std::shared_ptr<Logger> logger = std::make_shared<Logger>();
    std::shared_ptr<MemorySink> sink = std::make_shared<MemorySink>();
};

std::atomic<Capture*> g_capture{nullptr};

// A sink that collects nothing until install() has run.
MemorySink& sink()
{
    // Nothing writes here, so before install() the queries return empty lists, false and zero.
    static MemorySink idle;
    Capture* capture = g_capture.load();
    return capture ? *capture->sink : idle;
}

} // namespace

void LogCapture::install()
{
    // Lives to the end of the process: attached module loggers keep writing into it from static destructors.
    static Internal::Immortal<Capture> instance;
    // The static is built once, so later calls store the same address again.
    g_capture.store(&instance.get());
}

std::vector<std::string> LogCapture::take()
{
    return sink().take();
}

std::vector<std::string> LogCapture::lines()
{
    return sink().lines();
}

void LogCapture::clear()
{
    // Discards what take() returns.
    sink().take();
}

bool LogCapture::contains(std::string_view text)
{
    return sink().contains(text);
}

int LogCapture::flushCount()
{
    return sink().flushCount();
}

} // namespace ALog::Testing
