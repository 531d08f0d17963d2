#pragma once

#include <ALog/IChain.h>
#include <ALog/IConverter.h>

namespace ALog::Converters {

// Applies each member's conditional conversion in order, each on the previous result.
class Chain : public IConverter, public Internal::IChain<IConverter, Chain>
{
public:
    const Buffer& convert(const Buffer& buffer, const Record& record) override;
};

} // namespace ALog::Converters
