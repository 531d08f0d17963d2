#pragma once

#include <ALog/IFilter.h>

namespace ALog::Filters {

// Decided verdict: severity >= threshold (comparison AtOrAbove) or severity < threshold (any other value).
class Severity : public IFilter
{
public:
    enum Comparison : int { Below = 0, AtOrAbove = 1 };

    explicit Severity(int threshold, int comparison = AtOrAbove, int mode = PassVerdict) noexcept
        : IFilter(mode), m_threshold(threshold), m_comparison(comparison)
    {
    }

    Internal::optional_bool filterImpl(const Record& record) const override;

private:
    int m_threshold;
    int m_comparison;
};

} // namespace ALog::Filters
