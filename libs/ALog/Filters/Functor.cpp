/*
 * An empty callable is never invoked; the verdict stays undecided.
 */
#include "Functor.h"

namespace ALog::Filters {

Internal::optional_bool Functor::filterImpl(const Record& record) const
{
    return m_function ? m_function(record) : Internal::optional_bool();
}

} // namespace ALog::Filters
