#include "StandInInternal.h"

#include <WinUtils/Platform/Registry.h>

#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace WinPlatform {

using namespace StandIn::Detail;

namespace {

// A value file: this header, then the value's bytes.
constexpr std::string_view kMagic = "CORVO-REGISTRY-VALUE 1\n";

struct StoredValue
{
    std::uint32_t type = RegType::None;
    std::string bytes;
};

std::optional<fs::path> rootFolder(RegistryRoot root)
{
    switch (root) {
    case RegistryRoot::LocalMachine:
        return StandIn::systemRoot() / "registry" / "HKLM";
    case RegistryRoot::CurrentUser:
        return StandIn::systemRoot() / "registry" / "HKCU";
    }
    return std::nullopt;
}

// Key paths use backslashes; empty components (doubled or trailing separators) are ignored as
// Windows does with a trailing one.
fs::path keyFolder(const fs::path& rootDir, std::u16string_view keyPath)
{
    fs::path folder = rootDir;
    const std::string path = toUtf8(keyPath);
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = std::min(path.find('\\', start), path.size());
        if (end > start)
            folder /= encodeName(foldCase(std::string_view(path).substr(start, end - start)));
        start = end + 1;
    }
    return folder;
}

fs::path valueFile(const fs::path& keyDir, std::u16string_view valueName)
{
    // Value files carry a suffix that encoded key names never have, so a value and a subkey of the
    // same name do not collide.
    return keyDir / (encodeName(foldCase(toUtf8(valueName))) + ".value");
}

std::optional<StoredValue> parseValue(const std::string& content)
{
    if (content.compare(0, kMagic.size(), kMagic) != 0)
        return std::nullopt;
    const auto typeEnd = content.find('\n', kMagic.size());
    if (typeEnd == std::string::npos)
        return std::nullopt;
    const std::string typeLine = content.substr(kMagic.size(), typeEnd - kMagic.size());
    if (typeLine.rfind("type ", 0) != 0)
        return std::nullopt;
    const auto nameEnd = content.find('\n', typeEnd + 1);
    if (nameEnd == std::string::npos)
        return std::nullopt;
    StoredValue value;
    try {
        value.type = static_cast<std::uint32_t>(std::stoul(typeLine.substr(5)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    value.bytes = content.substr(nameEnd + 1);
    return value;
}

std::uint32_t acceptFlagOf(std::uint32_t type)
{
    switch (type) {
    case RegType::None:
        return 0x00000001;
    case RegType::String:
        return RegAccept::String;
    case RegType::ExpandString:
        return RegAccept::ExpandString;
    case RegType::Binary:
        return RegAccept::Binary;
    case RegType::Dword:
        return RegAccept::Dword;
    case RegType::MultiString:
        return RegAccept::MultiString;
    case RegType::Qword:
        return RegAccept::Qword;
    default:
        return RegAccept::Any; // other types only pass "any type"
    }
}

bool isStringType(std::uint32_t type)
{
    return type == RegType::String || type == RegType::ExpandString || type == RegType::MultiString;
}

} // namespace

ErrorCode regGetValue(RegistryRoot root, std::u16string_view keyPath, std::u16string_view valueName,
                      std::uint32_t accept, std::uint32_t* type, void* data, std::uint32_t* size)
{
    const auto rootDir = rootFolder(root);
    if (!rootDir)
        return Error::InvalidHandle;
    if (data && !size)
        return Error::InvalidParameter;
    const auto content = readFile(valueFile(keyFolder(*rootDir, keyPath), valueName));
    if (!content)
        return Error::FileNotFound;
    auto value = parseValue(*content);
    if (!value)
        return Error::FileNotFound; // an unreadable file is no value at all
    // No expansion of environment references: REG_EXPAND_SZ passes only when the caller accepts it as
    // such, and is returned as it is stored.
    if ((accept & acceptFlagOf(value->type)) != acceptFlagOf(value->type))
        return Error::UnsupportedType;
    // Like RegGetValueW, strings come back NUL-terminated even when stored without the terminator.
    if (isStringType(value->type)) {
        auto& bytes = value->bytes;
        if (bytes.size() % 2 != 0)
            bytes += '\0';
        if (bytes.size() < 2 || bytes[bytes.size() - 1] != '\0' || bytes[bytes.size() - 2] != '\0')
            bytes.append(2, '\0');
    }
    const auto needed = static_cast<std::uint32_t>(value->bytes.size());
    if (type)
        *type = value->type;
    if (!data) {
        if (size)
            *size = needed;
        return Error::Success;
    }
    if (*size < needed) {
        *size = needed;
        return Error::MoreData;
    }
    std::memcpy(data, value->bytes.data(), needed);
    *size = needed;
    return Error::Success;
}

ErrorCode regSetValue(RegistryRoot root, std::u16string_view keyPath, std::u16string_view valueName,
                      std::uint32_t type, const void* data, std::uint32_t size)
{
    const auto rootDir = rootFolder(root);
    if (!rootDir)
        return Error::InvalidHandle;
    if (!data && size > 0)
        return Error::InvalidParameter;
    std::string content(kMagic);
    content += "type " + std::to_string(type) + "\n";
    // The original spelling, for people reading the folder.
    std::string name = toUtf8(valueName);
    for (auto& c : name) {
        if (c == '\n')
            c = ' ';
    }
    content += "name " + name + "\n";
    if (size > 0)
        content.append(static_cast<const char*>(data), size);
    return writeFileAtomically(valueFile(keyFolder(*rootDir, keyPath), valueName), content) ? Error::Success
                                                                                           : Error::AccessDenied;
}

ErrorCode regDeleteValue(RegistryRoot root, std::u16string_view keyPath, std::u16string_view valueName)
{
    const auto rootDir = rootFolder(root);
    if (!rootDir)
        return Error::InvalidHandle;
    std::error_code ec;
    return fs::remove(valueFile(keyFolder(*rootDir, keyPath), valueName), ec) ? Error::Success
                                                                              : Error::FileNotFound;
}

} // namespace WinPlatform
