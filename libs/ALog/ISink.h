#pragma once

#include <ALog/Buffer.h>

namespace ALog {

class Record;

// A destination of formatted lines. The application logger serialises calls, so a sink sees one line
// at a time.
class ISink
{
public:
    virtual ~ISink();
    virtual void write(const Buffer& buffer, const Record& record) = 0;
    virtual void flush() = 0;
};

} // namespace ALog
