/*
 * Fans each write and each flush out to every member, in the order m_items holds them.
 */
#include "Chain.h"

namespace ALog::Sinks {

void Chain::write(const Buffer& buffer, const Record& record)
{
    for (const auto& member : m_items)
        member->write(buffer, record);
}

void Chain::flush()
{
    for (const auto& member : m_items)
        member->flush();
}

} // namespace ALog::Sinks
