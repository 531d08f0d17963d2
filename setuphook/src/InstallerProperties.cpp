#include "InstallerProperties.h"

#include "Text.h"

#include <new>

namespace setuphook {

namespace {
constexpr unsigned ErrorSuccess = 0;
constexpr unsigned ErrorMoreData = 234;
} // namespace

std::optional<std::u16string> tryReadProperty(InstallerSession& session, const char16_t* name)
{
    // Most properties are short: a first read into a local buffer answers them in one call instead of a
    // size probe and a read (each call is a round trip to the installer when the action runs out of process).
    constexpr std::uint32_t LocalUnits = 256;
    char16_t local[LocalUnits] = {0};
    std::uint32_t size = LocalUnits;
    const unsigned rc = session.getProperty(name, local, &size);
    if (rc == ErrorSuccess)
        return std::u16string(local, size < LocalUnits ? size : LocalUnits - 1);
    if (rc != ErrorMoreData)
        return std::nullopt;
    try {
        std::u16string value(static_cast<std::size_t>(size) + 1, u'\0');
        std::uint32_t capacity = size + 1;
        if (session.getProperty(name, value.data(), &capacity) != ErrorSuccess)
            return std::nullopt;
        value.resize(capacity < value.size() ? capacity : value.size() - 1);
        return value;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::u16string readPropertyWide(InstallerSession& session, const char16_t* name)
{
    return tryReadProperty(session, name).value_or(std::u16string());
}

std::string readProperty(InstallerSession& session, const char16_t* name)
{
    return toUtf8(readPropertyWide(session, name));
}

} // namespace setuphook
