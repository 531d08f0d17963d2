/*
 * Offers two shell calls: reading whether the current process token is elevated, and launching a
 * file or command through ShellExecuteW with a verb.
 */
#include <WinUtils/Platform/Shell.h>

#include <windows.h>

#include <shellapi.h>

#include <string>

namespace WinPlatform {

bool queryProcessElevation(bool& elevated)
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation {};
    DWORD size = sizeof elevation;
    const BOOL ok = ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    // The error is saved before CloseHandle and restored afterwards, so a failed query still
    // reports GetTokenInformation's error.
    const DWORD error = ::GetLastError();
    ::CloseHandle(token);
    ::SetLastError(error);
    if (!ok)
        return false;
    elevated = elevation.TokenIsElevated != 0;
    return true;
}

std::intptr_t shellExecute(std::u16string_view verb, std::u16string_view file, std::u16string_view parameters,
                           bool hidden)
{
    const std::wstring verbText(verb.begin(), verb.end());
    const std::wstring fileText(file.begin(), file.end());
    const std::wstring parameterText(parameters.begin(), parameters.end());
    // Passing a null parameter pointer is avoided: an empty view still yields an empty C string.
    const HINSTANCE result = ::ShellExecuteW(nullptr, verbText.c_str(), fileText.c_str(), parameterText.c_str(),
                                             nullptr, hidden ? SW_HIDE : SW_SHOWNORMAL);
    // ShellExecuteW returns a value above 32 on success and an error code of 32 or less otherwise;
    // the caller tests the integer.
    return reinterpret_cast<std::intptr_t>(result);
}

} // namespace WinPlatform
