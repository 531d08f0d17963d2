/*
 * A null module never equals the name, so with expected false it yields true.
 */
#include "Module.h"

#include <ALog/Record.h>

#include <string_view>

namespace ALog::Filters {

Internal::optional_bool Module::filterImpl(const Record& record) const
{
    const bool equal = record.module && std::string_view(record.module) == m_name;
    return equal == m_expected;
}

} // namespace ALog::Filters
