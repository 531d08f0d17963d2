#pragma once

#include <ALog/IFilter.h>

#include <string>

namespace ALog::Filters {

// Decided verdict: (record's module == name) == expected. A record without a module matches no name.
class Module : public IFilter
{
public:
    Module(std::string name, bool expected, int mode = PassVerdict)
        : IFilter(mode), m_name(std::move(name)), m_expected(expected)
    {
    }

    Internal::optional_bool filterImpl(const Record& record) const override;

private:
    std::string m_name;
    bool m_expected;
};

} // namespace ALog::Filters
