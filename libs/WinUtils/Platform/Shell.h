#pragma once

// Process elevation and shell launches.

#include <WinUtils/Platform/Errors.h>

#include <cstdint>
#include <string_view>

namespace WinPlatform {

// TokenElevation of the current process token. False when the token cannot be read (lastError() says
// why); `elevated` is then left untouched.
bool queryProcessElevation(bool& elevated);

// ShellExecuteW with no owner window and no working directory. `verb` is "open" or "runas" ("runas" asks
// the user for administrator consent). Returns the shell result: above 32 means launched; otherwise
// lastError() holds the reason (Error::Cancelled when the user declined the consent prompt).
// The launched program is not waited for.
std::intptr_t shellExecute(std::u16string_view verb, std::u16string_view file, std::u16string_view parameters,
                           bool hidden);

} // namespace WinPlatform
