/*
 * Decides per record whether to drop it and which buffer becomes the line, then passes the
 * converted line together with the original record to the sink chain; flush reaches only the
 * sinks.
 */
#include "Pipeline.h"

namespace ALog::Sinks {

Pipeline::Pipeline() = default;
Pipeline::~Pipeline() = default;

void Pipeline::write(const Buffer& buffer, const Record& record)
{
    if (m_sinks.empty())
        return;
    if (m_filters.filter(record).isRejected())
        return;
    const Buffer& line = m_formatter ? m_formatter->format(record) : buffer;
    m_sinks.write(m_converters.convert(line, record), record);
}

void Pipeline::flush()
{
    m_sinks.flush();
}

} // namespace ALog::Sinks
