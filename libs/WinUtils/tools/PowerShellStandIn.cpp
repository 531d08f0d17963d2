// Stands in for "PowerShell" on the POSIX build, so that the elevated fallback of the service controls
// runs end to end. It understands only the service cmdlets the client sends, separated by ";":
//
//   Start-Service -Name <name>
//   Stop-Service -Name <name>
//   Set-Service -Name <name> -StartupType Automatic|Manual|Disabled
//
// and carries them out through the platform seam with the rights of its own process (launched with
// "runas", it counts as elevated). Anything else is reported on standard error and makes the exit code 1,
// as PowerShell reports a failing cmdlet. Nobody reads the result: the client only learns whether the
// launch worked, exactly as with the real PowerShell.

#include <WinUtils/Platform/Services.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace WinPlatform;

std::string folded(std::string text)
{
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::vector<std::string> words(const std::string& command)
{
    std::vector<std::string> out;
    std::istringstream in(command);
    std::string word;
    while (in >> word)
        out.push_back(word);
    return out;
}

std::optional<std::string> parameter(const std::vector<std::string>& commandWords, const std::string& name)
{
    for (std::size_t i = 1; i + 1 < commandWords.size(); ++i) {
        if (folded(commandWords[i]) == folded(name))
            return commandWords[i + 1];
    }
    return std::nullopt;
}

bool report(const std::string& cmdlet, const std::string& service)
{
    std::cerr << cmdlet << " : Service '" << service << "' failed: " << toUtf8(errorMessage(lastError())) << "\n";
    return false;
}

bool runCommand(const std::string& command)
{
    const auto commandWords = words(command);
    if (commandWords.empty())
        return true;
    const std::string cmdlet = folded(commandWords.front());
    const auto name = parameter(commandWords, "-Name");
    if (!name) {
        std::cerr << commandWords.front() << " : missing -Name\n";
        return false;
    }

    const auto manager = openServiceManager(ScmAccess::Connect);
    if (!manager)
        return report(commandWords.front(), *name);
    const std::u16string serviceName = fromUtf8(*name);

    if (cmdlet == "start-service" || cmdlet == "stop-service") {
        const bool start = cmdlet == "start-service";
        const auto service = openService(manager, serviceName,
                                         (start ? ServiceAccess::Start : ServiceAccess::Stop) | ServiceAccess::QueryStatus);
        ServiceStatus status;
        if (!service || !queryServiceStatus(service, status))
            return report(commandWords.front(), *name);
        // Like the cmdlets: starting a running service or stopping a stopped one is no error.
        if (start && status.currentState == ServiceState::Running)
            return true;
        if (!start && status.currentState == ServiceState::Stopped)
            return true;
        if (!(start ? startService(service) : stopService(service)))
            return report(commandWords.front(), *name);
        return true;
    }
    if (cmdlet == "set-service") {
        const auto type = parameter(commandWords, "-StartupType");
        std::uint32_t startType = 0;
        if (type && folded(*type) == "automatic")
            startType = StartType::Automatic;
        else if (type && folded(*type) == "manual")
            startType = StartType::Demand;
        else if (type && folded(*type) == "disabled")
            startType = StartType::Disabled;
        else {
            std::cerr << "Set-Service : unsupported -StartupType\n";
            return false;
        }
        const auto service = openService(manager, serviceName, ServiceAccess::ChangeConfig);
        if (!service || !changeServiceStartType(service, startType))
            return report(commandWords.front(), *name);
        return true;
    }
    std::cerr << "The term '" << commandWords.front() << "' is not recognized by this PowerShell stand-in.\n";
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    // PowerShell joins its arguments into one command text.
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += ' ';
        text += argv[i];
    }
    bool ok = true;
    std::istringstream commands(text);
    std::string command;
    while (std::getline(commands, command, ';'))
        ok = runCommand(command) && ok;
    return ok ? 0 : 1;
}
