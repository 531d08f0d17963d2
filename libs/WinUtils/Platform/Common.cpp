/*
 * Converts text between UTF-16 and UTF-8, putting U+FFFD in place of malformed input. It also
 * stores text as REG_SZ bytes through regSetValue and gives ServiceHandle its move assignment. The
 * converters keep no state.
 */
#include <WinUtils/Platform/Errors.h>
#include <WinUtils/Platform/Registry.h>
#include <WinUtils/Platform/Services.h>

namespace WinPlatform {

// A surrogate pair is joined first: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
// written as F0 9F 98 80. The reserve is only a lower bound.
std::string toUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // The bounds check turns a high surrogate at the very end into U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // lone surrogate
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The lead byte sets how many continuation bytes follow. On a bad lead or continuation byte, one
// U+FFFD is written and only the lead byte is skipped, so the next bytes are read again as a new
// sequence.
std::u16string fromUtf8(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < text.size()) {
        const unsigned char lead = byteAt(i);
        std::size_t extra = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            c = lead & 0x1F;
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            c = lead & 0x0F;
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            c = lead & 0x07;
            extra = 3;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        // All continuation bytes must exist: for "E2 82" at the end, i = 0 and extra = 2, and 2 <
        // 2 fails.
        bool valid = i + extra < text.size();
        for (std::size_t k = 1; valid && k <= extra; ++k)
            valid = (byteAt(i + k) & 0xC0) == 0x80;
        if (!valid) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        for (std::size_t k = 1; k <= extra; ++k)
            c = (c << 6) | (byteAt(i + k) & 0x3F);
        i += extra + 1;
        // Values above U+10FFFF and surrogate code points cannot be written to UTF-16, so they
        // become U+FFFD.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += u'\uFFFD';
        } else if (c >= 0x10000) {
            // 0x1F600 - 0x10000 = 0xF600; 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF =
            // 0x200 gives DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Each UTF-16 unit is written low byte first, NUL included: "ab" gives 61 00 62 00 00 00, size 6.
ErrorCode regSetString(RegistryRoot root, std::u16string_view keyPath, std::u16string_view valueName,
                       std::u16string_view text)
{
    std::u16string terminated(text);
    terminated += u'\0';
    std::string bytes;
    for (const char16_t c : terminated) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return regSetValue(root, keyPath, valueName, RegType::String, bytes.data(),
                       static_cast<std::uint32_t>(bytes.size()));
}

ServiceHandle& ServiceHandle::operator=(ServiceHandle&& other) noexcept
{
    // Without this check, self-assignment would close the handle it keeps.
    if (this != &other) {
        // The handle held so far is closed only when `previous` is destroyed, after the new handle
        // has been taken over.
        const ServiceHandle previous(m_native); // closes the handle held so far
        m_native = other.m_native;
        other.m_native = nullptr;
    }
    return *this;
}

} // namespace WinPlatform
