/*
 * Applies a filter's mode word to the verdict of its concrete test: an undecided verdict gets the
 * fallback bits, a decided one is masked by the low mode bits.
 */
#include "IFilter.h"

namespace ALog {

IFilter::~IFilter() = default;

Internal::optional_bool IFilter::filter(const Record& record) const
{
    const Internal::optional_bool verdict = filterImpl(record);
    // Accept wins when both fallback bits are set.
    if (!verdict.isDecided()) {
        if (m_mode & AcceptWhenUndecided)
            return true;
        if (m_mode & RejectWhenUndecided)
            return false;
        return {};
    }
    // Fallback bits are masked out first, so mode 0x401 still selects AcceptOnly.
    switch (m_mode & ~(AcceptWhenUndecided | RejectWhenUndecided)) {
    case PassVerdict:
        return verdict;
    case AcceptOnly:
        return verdict.isAccepted() ? verdict : Internal::optional_bool();
    case RejectOnly:
        return verdict.isRejected() ? verdict : Internal::optional_bool();
    default:
        return {};
    }
}

Internal::optional_bool IFilter::filterImpl(const Record&) const
{
    return {};
}

} // namespace ALog
