/*
 * A filter that defers its verdict to a std::function, with the mode handed on to IFilter.
 */
#pragma once

#include <ALog/IFilter.h>

#include <functional>

namespace ALog::Filters {

// The verdict of a callable.
class Functor : public IFilter
{
public:
    using Function = std::function<Internal::optional_bool(const Record&)>;

    explicit Functor(Function function, int mode = PassVerdict) : IFilter(mode), m_function(std::move(function)) {}

    Internal::optional_bool filterImpl(const Record& record) const override;

private:
    // May be empty; filterImpl then returns undecided.
    Function m_function;
};

} // namespace ALog::Filters
