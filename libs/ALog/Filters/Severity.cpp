/*
 * With threshold 3, severity 3 yields true for AtOrAbove and false for any other comparison.
 */
#include "Severity.h"

#include <ALog/Record.h>

namespace ALog::Filters {

Internal::optional_bool Severity::filterImpl(const Record& record) const
{
    if (m_comparison == AtOrAbove)
        return record.severity >= m_threshold;
    return record.severity < m_threshold;
}

} // namespace ALog::Filters
