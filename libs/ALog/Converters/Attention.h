#pragma once

#include <ALog/IConverter.h>

namespace ALog::Converters {

// Marks a line for the eye: "  !!!  " in front of it.
class Attention : public IConverter
{
public:
    static constexpr const char* Prefix = "  !!!  ";

    const Buffer& convert(const Buffer& buffer, const Record& record) override;

private:
    Buffer m_scratch;
    Buffer m_spare;
};

} // namespace ALog::Converters
