#include "ModuleLogger.h"

#include <ALog/DefaultLoggerHolder.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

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
                // Attached before writing, and the list taken out first: a sink that throws part-way must
                // not leave written records behind to be written again by the next statement. Every
                // waiting record gets its one write; the first failure is passed on afterwards.
                std::vector<Record> pending = std::exchange(m_pending, {});
                m_logger = std::move(logger);
                m_attached.store(true, std::memory_order_release);
                std::exception_ptr failure;
                for (Record& waiting : pending) {
                    try {
                        m_logger->write(waiting);
                    } catch (...) {
                        if (!failure)
                            failure = std::current_exception();
                    }
                }
                if (failure)
                    std::rethrow_exception(failure);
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
