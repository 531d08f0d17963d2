/*
 * Keeps a per-thread last error code and turns codes into the English texts Windows gives them.
 * setLastError stores into a thread_local, so each thread reads back only what it set itself, much
 * as with GetLastError. errorMessage looks the code up in a fixed table and falls back to a
 * generic numbered text.
 */
#include <WinUtils/Platform/Errors.h>

#include <string_view>

namespace WinPlatform {

namespace {

// Each thread starts at Success, and a setLastError on another thread never reaches this copy.
thread_local ErrorCode t_lastError = Error::Success;

// The English system texts of the codes the stand-in produces, as Windows words them.
struct MessageEntry
{
    ErrorCode code;
    std::string_view text;
};

// errorMessage scans this table from the front, so if a code were listed twice only its first text
// would ever be returned.
constexpr MessageEntry kMessages[] = {
    {Error::FileNotFound, "The system cannot find the file specified."},
    {Error::PathNotFound, "The system cannot find the path specified."},
    {Error::AccessDenied, "Access is denied."},
    {Error::InvalidHandle, "The handle is invalid."},
    {Error::NotEnoughMemory, "Not enough memory resources are available to process this command."},
    {Error::InvalidParameter, "The parameter is incorrect."},
    {Error::InsufficientBuffer, "The data area passed to a system call is too small."},
    {Error::MoreData, "More data is available."},
    {Error::ServiceRequestTimeout,
     "The service did not respond to the start or control request in a timely fashion."},
    {Error::ServiceAlreadyRunning, "An instance of the service is already running."},
    {Error::ServiceDisabled, "The service cannot be started, either because it is disabled or because it has no "
                             "enabled devices associated with it."},
    {Error::ServiceDoesNotExist, "The specified service does not exist as an installed service."},
    {Error::ServiceCannotAcceptControl, "The service cannot accept control messages at this time."},
    {Error::ServiceNotActive, "The service has not been started."},
    {Error::NoAssociation, "No application is associated with the specified file for this operation."},
    {Error::Cancelled, "The operation was canceled by the user."},
    {Error::UnsupportedType, "Data of this type is not supported."},
};

} // namespace

ErrorCode lastError()
{
    return t_lastError;
}

void setLastError(ErrorCode code)
{
    t_lastError = code;
}

std::u16string errorMessage(ErrorCode code)
{
    // Success yields an empty string rather than any table text.
    if (code == Error::Success)
        return {};
    for (const auto& entry : kMessages) {
        if (entry.code == code)
            return fromUtf8(entry.text);
    }
    // A code missing from the table yields a generic text, e.g. 1234 gives "System error 1234.".
    return fromUtf8("System error " + std::to_string(code) + ".");
}

} // namespace WinPlatform
