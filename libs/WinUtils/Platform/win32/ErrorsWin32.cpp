/*
 * Maps the platform error API onto the thread's Win32 last-error value and turns codes into system
 * message text.
 */
#include <WinUtils/Platform/Errors.h>

#include <windows.h>

#include <string>

namespace WinPlatform {

ErrorCode lastError()
{
    return ::GetLastError();
}

void setLastError(ErrorCode code)
{
    ::SetLastError(code);
}

std::u16string errorMessage(ErrorCode code)
{
    if (code == Error::Success)
        return {};
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    // When the system has no text for the code, a generic message is built instead, for example
    // "System error 1234.".
    if (length == 0 || !buffer) {
        if (buffer)
            ::LocalFree(buffer);
        return fromUtf8("System error " + std::to_string(code) + ".");
    }
    std::u16string text(reinterpret_cast<const char16_t*>(buffer), length);
    ::LocalFree(buffer);
    // System messages end with CRLF, which is removed here.
    if (text.ends_with(u"\r\n"))
        text.resize(text.size() - 2);
    return text;
}

} // namespace WinPlatform
