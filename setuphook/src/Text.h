#pragma once

#include <string>
#include <string_view>

namespace setuphook {

// UTF-16 to UTF-8. Unpaired surrogates become U+FFFD, so the result is always valid UTF-8 and the
// JSON writers never see a byte sequence they would reject.
std::string toUtf8(std::u16string_view text);
// UTF-8 to UTF-16 (for the wide Windows calls). Invalid bytes become U+FFFD.
std::u16string toUtf16(std::string_view text);

// The contents of a JSON string literal (without the surrounding quotes).
std::string jsonEscape(std::string_view text);

// Query-component encoding: everything but the unreserved characters as %XX of the UTF-8 bytes.
std::string percentEncode(std::string_view text);

} // namespace setuphook
