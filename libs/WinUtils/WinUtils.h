#pragma once

// Windows helpers: registry reads, the start-with-Windows check, and the VPN service's state and start
// type. Stateless free functions over the platform seam; every failure is logged at error level and
// comes back as a neutral result (no value, empty, false). Nothing throws. Blocking: call them where a
// short wait is acceptable (the program calls them on the GUI thread).

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace WinUtils {

// Other values stand for no root, and every call with them fails.
enum class RegistryRoot : int { LocalMachine = 0, CurrentUser = 1 };

enum class RegistryEntryStatus : int { Exists = 0, Missing = 1, Error = 2 };

enum class ServiceAction : int {
    Start = 0,
    Stop = 1,
    EnableAutostart = 2,
    DisableAutostart = 3,
    EnableAutostartAndStart = 4,
    DisableAutostartAndStop = 5,
};

// Nothing (read failed or type not supported), a string (REG_SZ) or bytes (REG_BINARY).
using RegistryValue = std::variant<std::monostate, QString, QByteArray>;

// Reads a string or binary value in the 64-bit view, without expanding environment references.
RegistryValue readRegistryEntry(RegistryRoot root, const QString& path, const QString& key);

// Whether a value of any type exists; a missing value is no error and is not logged.
RegistryEntryStatus checkRegistryEntryStatus(RegistryRoot root, const QString& path, const QString& key);

// True when the start entry `name` exists under ...\CurrentVersion\Run and its StartupApproved value
// begins with 0x02 (a start entry the user switched off in the task manager begins with 0x03).
bool isAppAutostartEnabled(RegistryRoot root, const QString& name);

// The service's current state number (4 running, 1 stopped, ...).
std::optional<std::uint32_t> getServiceState(const std::wstring& serviceName);

// True for running, start pending and continue pending.
std::optional<bool> isServiceRunning(const std::wstring& serviceName);

// True for boot, system and automatic start; false for demand (manual) and disabled.
std::optional<bool> isServiceAutoStart(const std::wstring& serviceName);

// Acts through the service control manager; needs administrator rights for everything but queries.
bool setServiceState(const std::wstring& serviceName, ServiceAction action);

// setServiceState, falling back to an elevated PowerShell command when that fails (typically for lack
// of rights).
bool changeServiceState(const std::wstring& serviceName, ServiceAction action);

// Launches PowerShell with the service cmdlet for `action`. True when PowerShell could be launched; the
// outcome of the command itself is not known.
bool changeServiceStateByPowerShell(const std::wstring& serviceName, ServiceAction action);

// Launches `file` with `parameters` hidden: "open" when this process is elevated already, "runas"
// (administrator consent prompt) otherwise. Does not wait for the launched program.
bool runElevationToAdmin(const std::wstring& file, const std::wstring& parameters);

// The system's text for the calling thread's last error; empty when there is none.
QString lastErrorMessage();

} // namespace WinUtils
