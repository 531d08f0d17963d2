#pragma once

#include <ALog/IChain.h>
#include <ALog/ISink.h>

namespace ALog::Sinks {

// Passes each line and each flush to every member in order.
class Chain : public ISink, public Internal::IChain<ISink, Chain>
{
public:
    void write(const Buffer& buffer, const Record& record) override;
    void flush() override;
};

} // namespace ALog::Sinks
