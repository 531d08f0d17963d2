#pragma once

#include <ALog/OptionalBool.h>

namespace ALog {

class Record;

// Decides whether a record goes on. The mode word adjusts the concrete test's verdict:
// low bits 0 pass it through, 1 keep only acceptance, 2 keep only rejection (any other value: undecided);
// AcceptWhenUndecided / RejectWhenUndecided give a verdict where the concrete test has none.
class IFilter
{
public:
    enum Mode : int {
        PassVerdict = 0,
        AcceptOnly = 1,
        RejectOnly = 2,
        AcceptWhenUndecided = 0x400,
        RejectWhenUndecided = 0x800,
    };

    explicit IFilter(int mode = PassVerdict) noexcept : m_mode(mode) {}
    virtual ~IFilter();

    virtual Internal::optional_bool filter(const Record& record) const;
    virtual Internal::optional_bool filterImpl(const Record& record) const;

    int mode() const noexcept { return m_mode; }
    void setMode(int mode) noexcept { m_mode = mode; }

private:
    int m_mode;
};

} // namespace ALog
