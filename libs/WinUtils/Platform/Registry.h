#pragma once

// Registry access, always in the 64-bit view (also from the 32-bit program), never expanding environment
// references. Values are raw bytes exactly as Windows stores them (REG_SZ: UTF-16LE with its NUL).

#include <WinUtils/Platform/Errors.h>

#include <cstdint>
#include <string_view>

namespace WinPlatform {

// Numeric values are the ones callers pass around; anything else stands for "no root" and every call
// with it fails with Error::InvalidHandle, as a null HKEY does.
enum class RegistryRoot : int { LocalMachine = 0, CurrentUser = 1 };

namespace RegType {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t String = 1;       // REG_SZ
inline constexpr std::uint32_t ExpandString = 2; // REG_EXPAND_SZ
inline constexpr std::uint32_t Binary = 3;       // REG_BINARY
inline constexpr std::uint32_t Dword = 4;        // REG_DWORD
inline constexpr std::uint32_t MultiString = 7;  // REG_MULTI_SZ
inline constexpr std::uint32_t Qword = 11;       // REG_QWORD
} // namespace RegType

// Type restriction flags of RegGetValueW (RRF_RT_*). The seam adds the 64-bit view and "no expansion"
// itself, so callers only say which types they accept.
namespace RegAccept {
inline constexpr std::uint32_t String = 0x00000002;
inline constexpr std::uint32_t ExpandString = 0x00000004;
inline constexpr std::uint32_t Binary = 0x00000008;
inline constexpr std::uint32_t Dword = 0x00000010;
inline constexpr std::uint32_t MultiString = 0x00000020;
inline constexpr std::uint32_t Qword = 0x00000040;
inline constexpr std::uint32_t Any = 0x0000ffff;
} // namespace RegAccept

// RegGetValueW. With `data` null only `type` and `size` are reported. A value whose type is not in
// `accept` fails with Error::UnsupportedType; a missing key or value with Error::FileNotFound; a buffer
// smaller than the value with Error::MoreData (and `size` set to what is needed).
// `type` and `size` may be null when the caller does not need them (then `data` must be null too).
ErrorCode regGetValue(RegistryRoot root, std::u16string_view keyPath, std::u16string_view valueName,
                      std::uint32_t accept, std::uint32_t* type, void* data, std::uint32_t* size);

// RegSetKeyValueW: creates the key when needed and stores `size` bytes of `data` with `type`.
ErrorCode regSetValue(RegistryRoot root, std::u16string_view keyPath, std::u16string_view valueName,
                      std::uint32_t type, const void* data, std::uint32_t size);

// RegDeleteKeyValueW. A missing value gives Error::FileNotFound.
ErrorCode regDeleteValue(RegistryRoot root, std::u16string_view keyPath, std::u16string_view valueName);

// Convenience for writers: a REG_SZ value from text (NUL appended as Windows expects).
ErrorCode regSetString(RegistryRoot root, std::u16string_view keyPath, std::u16string_view valueName,
                       std::u16string_view text);

} // namespace WinPlatform
