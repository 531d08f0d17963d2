#pragma once

#include <ALog/Buffer.h>

namespace ALog {

class Record;

// Turns a record into the bytes of one line (no line end). The result refers to the formatter's own
// scratch buffer and stays valid until its next format() call; the pipeline calls it under the logger's
// lock, so scratch space is reused instead of allocated per record.
class IFormatter
{
public:
    virtual ~IFormatter();
    virtual const Buffer& format(const Record& record) = 0;
};

} // namespace ALog
