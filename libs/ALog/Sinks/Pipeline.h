#pragma once

#include <ALog/Converters/Chain.h>
#include <ALog/Filters/Chain.h>
#include <ALog/IFormatter.h>
#include <ALog/ISink.h>
#include <ALog/Sinks/Chain.h>

#include <memory>

namespace ALog::Sinks {

// filters -> formatter -> converters -> sinks. With no sinks at all the record is not even filtered or
// formatted; without a formatter the incoming buffer is passed on as the line.
class Pipeline : public ISink
{
public:
    Pipeline();
    ~Pipeline() override;

    void write(const Buffer& buffer, const Record& record) override;
    void flush() override;

    Filters::Chain& filters() noexcept { return m_filters; }
    Converters::Chain& converters() noexcept { return m_converters; }
    Chain& sinks() noexcept { return m_sinks; }

    const std::shared_ptr<IFormatter>& formatter() const noexcept { return m_formatter; }
    void setFormatter(std::shared_ptr<IFormatter> formatter) { m_formatter = std::move(formatter); }

private:
    Filters::Chain m_filters;
    std::shared_ptr<IFormatter> m_formatter;
    Converters::Chain m_converters;
    Chain m_sinks;
};

} // namespace ALog::Sinks
