/*
 * Feeds each member the previous member's output; with no members the input itself comes back.
 */
#include "Chain.h"

namespace ALog::Converters {

const Buffer& Chain::convert(const Buffer& buffer, const Record& record)
{
    const Buffer* current = &buffer;
    for (const auto& member : m_items)
        current = &member->convertIfAccepted(*current, record);
    return *current;
}

} // namespace ALog::Converters
