#pragma once

#include <ALog/Buffer.h>
#include <ALog/Filters/Chain.h>

namespace ALog {

class Record;

// Rewrites a formatted line. Each converter has its own filter chain (empty: applies to every record);
// a record the chain rejects passes through unchanged. convert() may return the input itself or its own
// scratch buffer, valid until its next call.
class IConverter
{
public:
    virtual ~IConverter();
    virtual const Buffer& convert(const Buffer& buffer, const Record& record) = 0;

    // convert() where the converter's filters do not reject the record, the input otherwise.
    const Buffer& convertIfAccepted(const Buffer& buffer, const Record& record);

    Filters::Chain& filters() noexcept { return m_filters; }
    const Filters::Chain& filters() const noexcept { return m_filters; }

private:
    Filters::Chain m_filters;
};

} // namespace ALog
