#pragma once

// Building blocks shared by the POSIX stand-in's files.

#include <WinUtils/Platform/Errors.h>
#include <WinUtils/Platform/StandIn.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace WinPlatform::StandIn::Detail {

// Case folding for names that Windows compares without regard to case (ASCII letters; other characters
// are compared as they are).
std::string foldCase(std::string_view text);

// A file-system-safe form of a (folded) name: letters, digits, '-' and '_' stay, everything else becomes
// %XX of its UTF-8 bytes.
std::string encodeName(std::string_view name);

std::optional<std::string> readFile(const std::filesystem::path& path);

// Writes a temporary file beside `path` and renames it over `path`, so readers never see half a file.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view content);

void appendLine(const std::filesystem::path& path, std::string_view line);

// Exclusive lock on the service table for the lifetime of the object (flock on services/.lock).
class ServiceTableLock
{
public:
    ServiceTableLock();
    ~ServiceTableLock();
    ServiceTableLock(const ServiceTableLock&) = delete;
    ServiceTableLock& operator=(const ServiceTableLock&) = delete;

private:
    int m_fd = -1;
};

std::optional<ServiceEntry> readServiceUnlocked(const std::string& name);
ErrorCode writeServiceUnlocked(const ServiceEntry& entry);

// Whether this process may do what an administrator may: no "not-elevated" marker, or launched with
// consent (CORVO_ELEVATED=1).
bool processElevated();

struct LaunchResult
{
    ErrorCode error = Error::Success;
    std::int64_t processId = 0;
};

// Starts `program` with `arguments` as a detached process (own session, reparented away from the caller,
// standard input from /dev/null, output appended to `outputFile`), with the system root and `extraEnv`
// (NAME=value) in its environment. Reports exec failures (missing program, no permission) as Windows
// error codes. Does not wait for the program.
LaunchResult launchDetached(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& extraEnv, const std::filesystem::path& outputFile);

// Resolves a bare program name through PATH; names with a '/' are returned as they are.
std::optional<std::string> findProgram(const std::string& name);

} // namespace WinPlatform::StandIn::Detail

