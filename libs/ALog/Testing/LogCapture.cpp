#include "LogCapture.h"

#include <ALog/Converters/Attention.h>
#include <ALog/DefaultLoggerHolder.h>
#include <ALog/Filters/Severity.h>
#include <ALog/ISink.h>
#include <ALog/ModuleLogger.h>
#include <ALog/Severity.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

namespace ALog::Testing {

namespace {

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

// Lives to the end of the process: attached module loggers keep writing into it from static destructors.
Capture& capture()
{
    static Internal::Immortal<Capture> instance;
    return instance.get();
}

} // namespace

void LogCapture::install()
{
    capture();
}

std::vector<std::string> LogCapture::take()
{
    return capture().sink->take();
}

std::vector<std::string> LogCapture::lines()
{
    return capture().sink->lines();
}

void LogCapture::clear()
{
    capture().sink->take();
}

bool LogCapture::contains(std::string_view text)
{
    return capture().sink->contains(text);
}

int LogCapture::flushCount()
{
    return capture().sink->flushCount();
}

} // namespace ALog::Testing
