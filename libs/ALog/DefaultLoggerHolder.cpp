/*
 * The published holder pointer and each holder's state sit behind one shared mutex, so publish,
 * unpublish on destruction and readyLogger() never overlap.
 */
#include "DefaultLoggerHolder.h"

#include <mutex>

namespace ALog {

namespace {

std::mutex& holderMutex()
{
    // A function-local static is built on first use, so holders used during static initialisation
    // still find it.
    static std::mutex mutex;
    return mutex;
}

DefaultLoggerHolder* g_holder = nullptr;

} // namespace

DefaultLoggerHolder::DefaultLoggerHolder() noexcept = default;

DefaultLoggerHolder::~DefaultLoggerHolder()
{
    std::lock_guard lock(holderMutex());
    // Leaves another published holder untouched.
    if (g_holder == this)
        g_holder = nullptr;
}

void DefaultLoggerHolder::setLogger(std::shared_ptr<Logger> logger)
{
    std::lock_guard lock(holderMutex());
    m_logger = std::move(logger);
}

void DefaultLoggerHolder::setReady(bool ready)
{
    std::lock_guard lock(holderMutex());
    m_ready = ready;
}

bool DefaultLoggerHolder::isReady() const
{
    std::lock_guard lock(holderMutex());
    return m_ready;
}

void DefaultLoggerHolder::publish(DefaultLoggerHolder* holder)
{
    std::lock_guard lock(holderMutex());
    g_holder = holder;
}

DefaultLoggerHolder* DefaultLoggerHolder::published()
{
    std::lock_guard lock(holderMutex());
    return g_holder;
}

std::shared_ptr<Logger> DefaultLoggerHolder::readyLogger()
{
    std::lock_guard lock(holderMutex());
    if (!g_holder || !g_holder->m_ready)
        return {};
    // Returned by value, the shared_ptr keeps the logger alive after the lock is released.
    return g_holder->m_logger;
}

} // namespace ALog
