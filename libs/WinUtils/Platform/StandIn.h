#pragma once

// The POSIX stand-in for the parts of Windows the program uses (not built on Windows).
//
// Everything lives in one "system root" folder: $CORVO_SYSTEM_ROOT when set, else
// $XDG_DATA_HOME/CorvoVPN/system-root (~/.local/share/CorvoVPN/system-root).
//
//   registry/HKLM|HKCU/<key>/<value>   one file per value: a small header with the type and the original
//                                      name, then the value's bytes exactly as Windows stores them.
//                                      Key and value names match without regard to case, as on Windows.
//   services/<name>                    one file per service: name, start type, program, arguments,
//                                      process id (0 while not running) and the process start time
//                                      (guards against a recycled process id).
//   bin/<name>                         programs the shell launch finds by bare name ("PowerShell").
//   logs/                              shell-launches.log (one line per launch: verb, file, parameters),
//                                      service-control.log (one line per start, stop or start-type change
//                                      request: operation, service, resulting error code),
//                                      <service>.log (output of services started by the stand-in).
//   not-elevated                       marker: this user is not an administrator. The process counts as
//                                      not elevated and opening a service for anything beyond querying
//                                      fails with Error::AccessDenied -- unless the process was launched
//                                      with "runas" (consent given), which the stand-in passes on to it
//                                      in CORVO_ELEVATED=1.
//   deny-service-manager               marker: opening the service control manager fails (access denied).
//   consent-declined                   marker: the user declines every "runas" prompt (Error::Cancelled).
//   hypervisor                         optional: "1" or "0" overrides the CPUID hypervisor bit.
//
// Writers replace files atomically (write + rename) and the service table is edited under a lock, so the
// client, the development service and the PowerShell stand-in may work on one root at the same time.

#ifdef _WIN32
#error "The stand-in is the POSIX implementation of the platform seam."
#endif

#include <WinUtils/Platform/Errors.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace WinPlatform::StandIn {

std::filesystem::path systemRoot();

enum class Marker { NotElevated, DenyServiceManager, ConsentDeclined };
bool hasMarker(Marker marker);
void setMarker(Marker marker, bool present);

struct ServiceEntry
{
    std::string name;
    std::uint32_t startType = 3; // StartType::Demand
    std::string program;         // absolute path of the service program
    std::vector<std::string> arguments;
    std::int64_t processId = 0;
    std::uint64_t processStartTime = 0; // /proc/<pid>/stat field 22 of that process, 0 when unknown
    bool stopRequested = false;
};

// Creates or replaces a service definition. A running process recorded for it is kept.
ErrorCode installService(const ServiceEntry& entry);
ErrorCode removeService(const std::string& name);
std::optional<ServiceEntry> readService(const std::string& name);

// A service program that runs records itself here (process id = the caller's), creating the entry with
// `program`, `arguments` and `defaultStartType` when it does not exist yet; the start type of an existing
// entry is kept. `processId` 0 marks it as not running (keeping the definition), e.g. on orderly exit.
ErrorCode recordServiceProcess(const std::string& name, std::int64_t processId, const std::string& program = {},
                               const std::vector<std::string>& arguments = {},
                               std::uint32_t defaultStartType = 2);

// Whether the recorded process of the entry still lives (not a zombie, not a recycled id).
bool processAlive(const ServiceEntry& entry);

// Start time of a process as /proc reports it, 0 when it is gone.
std::uint64_t processStartTime(std::int64_t processId);

// Splits a Windows command line into arguments (quotes and backslashes as CommandLineToArgvW does).
std::vector<std::string> splitCommandLine(std::string_view commandLine);

} // namespace WinPlatform::StandIn
