/*
 * Wraps the Win32 registry calls behind the platform's root enum and UTF-16 strings, and passes
 * the raw Win32 status back as the error code. Each call opens keys in the 64-bit view, does one
 * operation and closes the key again, so no handle outlives a call.
 */
#include <WinUtils/Platform/Registry.h>

#include <windows.h>

#include <string>

namespace WinPlatform {

namespace {

// Returns null for a value outside the enum, and each public function turns that into
// InvalidHandle.
HKEY rootKey(RegistryRoot root)
{
    switch (root) {
    case RegistryRoot::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case RegistryRoot::CurrentUser:
        return HKEY_CURRENT_USER;
    }
    return nullptr;
}

// Copies each UTF-16 unit into a wchar_t, which holds the same text on Windows, where wchar_t is
// 16 bits.
std::wstring wide(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

} // namespace

ErrorCode regGetValue(RegistryRoot root, std::u16string_view keyPath, std::u16string_view valueName,
                      std::uint32_t accept, std::uint32_t* type, void* data, std::uint32_t* size)
{
    const HKEY rootHandle = rootKey(root);
    if (!rootHandle)
        return Error::InvalidHandle;
    // The key is opened in the 64-bit view first: RegGetValueW's own view flag exists only from
    // Windows 10 on.
    HKEY key = nullptr;
    LSTATUS status = ::RegOpenKeyExW(rootHandle, wide(keyPath).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key);
    if (status != ERROR_SUCCESS)
        return static_cast<ErrorCode>(status);
    DWORD valueType = 0;
    // size is both input and output: it gives the buffer capacity and receives the byte count.
    // Passing a null data pointer with a size asks only for the size.
    DWORD valueSize = size ? *size : 0;
    // RRF_NOEXPAND returns REG_EXPAND_SZ text without expanding its environment variables.
    status = ::RegGetValueW(key, nullptr, wide(valueName).c_str(), accept | RRF_NOEXPAND, &valueType, data,
                            size ? &valueSize : nullptr);
    ::RegCloseKey(key);
    // type and size are written back even on failure; after ERROR_MORE_DATA, size holds the length
    // needed.
    if (type)
        *type = valueType;
    if (size)
        *size = valueSize;
    return static_cast<ErrorCode>(status);
}

ErrorCode regSetValue(RegistryRoot root, std::u16string_view keyPath, std::u16string_view valueName,
                      std::uint32_t type, const void* data, std::uint32_t size)
{
    const HKEY rootHandle = rootKey(root);
    if (!rootHandle)
        return Error::InvalidHandle;
    HKEY key = nullptr;
    // Creates any missing part of the key path, so setting a value under a new key succeeds. The
    // key is non-volatile and survives restarts.
    LSTATUS status = ::RegCreateKeyExW(rootHandle, wide(keyPath).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return static_cast<ErrorCode>(status);
    status = ::RegSetValueExW(key, wide(valueName).c_str(), 0, type, static_cast<const BYTE*>(data), size);
    ::RegCloseKey(key);
    return static_cast<ErrorCode>(status);
}

ErrorCode regDeleteValue(RegistryRoot root, std::u16string_view keyPath, std::u16string_view valueName)
{
    const HKEY rootHandle = rootKey(root);
    if (!rootHandle)
        return Error::InvalidHandle;
    HKEY key = nullptr;
    // Unlike setting, deleting opens the key without creating it, so a missing key returns its
    // open error.
    LSTATUS status = ::RegOpenKeyExW(rootHandle, wide(keyPath).c_str(), 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key);
    if (status != ERROR_SUCCESS)
        return static_cast<ErrorCode>(status);
    status = ::RegDeleteValueW(key, wide(valueName).c_str());
    ::RegCloseKey(key);
    return static_cast<ErrorCode>(status);
}

} // namespace WinPlatform
