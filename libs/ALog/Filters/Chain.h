#pragma once

#include <ALog/IChain.h>
#include <ALog/IFilter.h>

namespace ALog::Filters {

// The first member with a decided verdict wins; without one, the chain's default verdict (accept unless
// changed; clear() restores it).
class Chain : public IFilter, public Internal::IChain<IFilter, Chain>
{
public:
    explicit Chain(bool defaultVerdict = true) noexcept : m_default(defaultVerdict) {}

    Internal::optional_bool filter(const Record& record) const override;

    void clear();
    bool defaultVerdict() const noexcept { return m_default; }
    void setDefaultVerdict(bool verdict) noexcept { m_default = verdict; }

private:
    bool m_default;
};

} // namespace ALog::Filters
