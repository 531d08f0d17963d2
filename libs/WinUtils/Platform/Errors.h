#pragma once

// System error codes and texts, the way Windows reports them. The POSIX stand-in returns the same numbers
// so that callers (and their log lines) behave identically on both platforms.

#include <cstdint>
#include <string>

namespace WinPlatform {

using ErrorCode = std::uint32_t;

namespace Error {
inline constexpr ErrorCode Success = 0;
inline constexpr ErrorCode FileNotFound = 2;
inline constexpr ErrorCode PathNotFound = 3;
inline constexpr ErrorCode AccessDenied = 5;
inline constexpr ErrorCode InvalidHandle = 6;
inline constexpr ErrorCode NotEnoughMemory = 8;
inline constexpr ErrorCode InvalidParameter = 87;
inline constexpr ErrorCode InsufficientBuffer = 122;
inline constexpr ErrorCode MoreData = 234;
inline constexpr ErrorCode ServiceRequestTimeout = 1053;
inline constexpr ErrorCode ServiceAlreadyRunning = 1056;
inline constexpr ErrorCode ServiceDisabled = 1058;
inline constexpr ErrorCode ServiceDoesNotExist = 1060;
inline constexpr ErrorCode ServiceCannotAcceptControl = 1061;
inline constexpr ErrorCode ServiceNotActive = 1062;
inline constexpr ErrorCode NoAssociation = 1155;
inline constexpr ErrorCode Cancelled = 1223;
inline constexpr ErrorCode UnsupportedType = 1630;
} // namespace Error

// The calling thread's last error (GetLastError / SetLastError). Every seam call that reports failure
// through a bool or an empty handle leaves its error code here.
ErrorCode lastError();
void setLastError(ErrorCode code);

// The system's message for `code` in the user's default language, without the trailing line break.
// Empty for Success. A code the system has no text for gives "System error <code>." so that a log line
// never ends in nothing.
std::u16string errorMessage(ErrorCode code);

// UTF-16 <-> UTF-8 helpers for the Qt-free users of the seam (tools, tests, the development service).
std::string toUtf8(std::u16string_view text);
std::u16string fromUtf8(std::string_view text);

} // namespace WinPlatform
