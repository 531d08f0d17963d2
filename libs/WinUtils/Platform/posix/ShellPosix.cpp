#include "StandInInternal.h"

#include <WinUtils/Platform/Shell.h>

#include <system_error>

namespace fs = std::filesystem;

namespace WinPlatform {

using namespace StandIn;
using namespace StandIn::Detail;

namespace {

// ShellExecute results at or below 32 are errors; these are the ones the stand-in gives.
constexpr std::intptr_t kShellFileNotFound = 2;
constexpr std::intptr_t kShellAccessDenied = 5;
constexpr std::intptr_t kShellNoAssociation = 31;
constexpr std::intptr_t kShellLaunched = 42;

std::intptr_t shellFailure(std::intptr_t result, ErrorCode error)
{
    setLastError(error);
    return result;
}

// A bare name is looked up in the system root's bin folder (ignoring case and a ".exe" suffix), then the
// PowerShell stand-in built with this library, then PATH.
std::optional<std::string> resolveProgram(const std::string& file)
{
    if (file.find('/') != std::string::npos)
        return findProgram(file);
    std::string wanted = foldCase(file);
    if (wanted.size() > 4 && wanted.ends_with(".exe"))
        wanted.resize(wanted.size() - 4);
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(systemRoot() / "bin", ec)) {
        std::string name = foldCase(item.path().filename().string());
        if (name.size() > 4 && name.ends_with(".exe"))
            name.resize(name.size() - 4);
        if (name == wanted)
            return item.path().string();
    }
#ifdef CORVO_POWERSHELL_STANDIN
    if (wanted == "powershell" && fs::exists(CORVO_POWERSHELL_STANDIN, ec))
        return std::string(CORVO_POWERSHELL_STANDIN);
#endif
    return findProgram(file);
}

} // namespace

bool queryProcessElevation(bool& elevated)
{
    elevated = processElevated();
    setLastError(Error::Success);
    return true;
}

std::intptr_t shellExecute(std::u16string_view verb, std::u16string_view file, std::u16string_view parameters,
                           bool /*hidden*/)
{
    const std::string verbText = foldCase(toUtf8(verb));
    const std::string fileText = toUtf8(file);
    const std::string parameterText = toUtf8(parameters);
    appendLine(systemRoot() / "logs" / "shell-launches.log", verbText + "\t" + fileText + "\t" + parameterText);

    if (verbText != "open" && verbText != "runas")
        return shellFailure(kShellNoAssociation, Error::NoAssociation);
    const bool elevated = processElevated();
    // An elevated process is not prompted again; otherwise "runas" is where the user may say no.
    if (verbText == "runas" && !elevated && hasMarker(Marker::ConsentDeclined))
        return shellFailure(kShellAccessDenied, Error::Cancelled);

    const auto program = resolveProgram(fileText);
    if (!program)
        return shellFailure(kShellFileNotFound, Error::FileNotFound);

    std::vector<std::string> env {"CORVO_SYSTEM_ROOT=" + systemRoot().string()};
    if (verbText == "runas" || elevated)
        env.emplace_back("CORVO_ELEVATED=1");
    const auto launched = launchDetached(*program, splitCommandLine(parameterText), env,
                                         systemRoot() / "logs" / "shell-launch-output.log");
    if (launched.error == Error::FileNotFound)
        return shellFailure(kShellFileNotFound, launched.error);
    if (launched.error != Error::Success)
        return shellFailure(kShellAccessDenied, launched.error);
    setLastError(Error::Success);
    return kShellLaunched;
}

} // namespace WinPlatform
