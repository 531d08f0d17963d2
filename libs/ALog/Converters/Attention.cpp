#include "Attention.h"

namespace ALog::Converters {

const Buffer& Attention::convert(const Buffer& buffer, const Record& record)
{
    if (&buffer == &m_scratch) {
        // The same converter twice in a chain: its input is its own scratch buffer.
        m_spare = buffer;
        return convert(m_spare, record);
    }
    m_scratch.clear();
    m_scratch.append(Prefix);
    m_scratch.append(buffer.view());
    return m_scratch;
}

} // namespace ALog::Converters
