/*
 * Members are asked in order and the first decided verdict is returned; undecided members are
 * skipped.
 */
#include "Chain.h"

namespace ALog::Filters {

Internal::optional_bool Chain::filter(const Record& record) const
{
    for (const auto& member : m_items) {
        const Internal::optional_bool verdict = member->filter(record);
        if (verdict.isDecided())
            return verdict;
    }
    return m_default;
}

void Chain::clear()
{
    IChain::clear();
    m_default = true;
}

} // namespace ALog::Filters
