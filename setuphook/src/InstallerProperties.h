#pragma once

#include "Platform.h"

#include <optional>
#include <string>

namespace setuphook {

// Null when the session could not answer; an undefined property reads as the empty text.
std::optional<std::u16string> tryReadProperty(InstallerSession& session, const char16_t* name);
// Empty text when the property is missing or cannot be read.
std::u16string readPropertyWide(InstallerSession& session, const char16_t* name);
std::string readProperty(InstallerSession& session, const char16_t* name);   // UTF-8

} // namespace setuphook
