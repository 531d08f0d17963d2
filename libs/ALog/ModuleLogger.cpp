#include "ModuleLogger.h"

#include <ALog/DefaultLoggerHolder.h>

#include <stdexcept>
#include <string>

namespace ALog {

ModuleLogger::ModuleLogger(const char* name) noexcept
    : m_name(name)
{
}

ModuleLogger::~ModuleLogger() = default;

void ModuleLogger::submit(Record& record)
{
    record.module = m_name;
    if (isAttached()) {
        m_logger->write(record);
        return;
    }

    bool attachedMeanwhile = false;
    {
        std::lock_guard lock(m_mutex);
        attachedMeanwhile = isAttached();
        if (!attachedMeanwhile) {
            m_pending.push_back(record);
            m_pending.back().flags |= Record::ThrowByModule;
            if (auto logger = DefaultLoggerHolder::readyLogger()) {
                for (Record& pending : m_pending)
                    logger->write(pending);
                m_pending.clear();
                m_pending.shrink_to_fit();
                m_logger = std::move(logger);
                m_attached.store(true, std::memory_order_release);
            }
        }
    }
    if (attachedMeanwhile) {
        m_logger->write(record);
        return;
    }
    if (record.flags & Record::Throw)
        throw std::runtime_error(std::string(record.text()));
}

} // namespace ALog
