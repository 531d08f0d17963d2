/*
 * Defines the three interface destructors and the converter's filter gate.
 */
#include "IConverter.h"
#include "IFormatter.h"
#include "ISink.h"

namespace ALog {

IFormatter::~IFormatter() = default;
ISink::~ISink() = default;
IConverter::~IConverter() = default;

const Buffer& IConverter::convertIfAccepted(const Buffer& buffer, const Record& record)
{
    // Only an explicit rejection skips the converter; an undecided verdict still converts.
    if (m_filters.filter(record).isRejected())
        return buffer;
    return convert(buffer, record);
}

} // namespace ALog
