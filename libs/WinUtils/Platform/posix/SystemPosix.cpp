#include "StandInInternal.h"

#include <WinUtils/Platform/System.h>

#include <atomic>
#include <cerrno>
#include <pwd.h>
#include <unistd.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace WinPlatform {

std::optional<std::u16string> currentUserName()
{
    passwd entry {};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_name)
        return std::nullopt;
    return fromUtf8(found->pw_name);
}

bool processRunning(std::int64_t processId)
{
    // Ids that do not fit pid_t are rejected, so truncation cannot name another process; for
    // example, 2^40 fails where pid_t is 32 bits.
    if (processId <= 0 || processId != static_cast<pid_t>(processId))
        return false;
    StandIn::ServiceEntry entry;
    entry.processId = processId;
    return StandIn::processAlive(entry);
}

bool hypervisorPresent()
{
    // Tests and virtual-machine experiments may pin the answer in the system root.
    if (const auto overridden = StandIn::Detail::readFile(StandIn::systemRoot() / "hypervisor")) {
        // Only the first character counts; a file starting with anything else falls through to the
        // CPU check.
        if (overridden->starts_with('1'))
            return true;
        if (overridden->starts_with('0'))
            return false;
    }
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    // Bit 31 of ECX from CPUID leaf 1 is the hypervisor-present bit; other architectures always
    // answer false.
    return (ecx & (1u << 31)) != 0;
#else
    return false;
#endif
}

std::uint32_t setThreadExecutionState(std::uint32_t flags)
{
    // Nothing to keep awake here; the value is kept so that callers see Windows' contract.
    static std::atomic<std::uint32_t> state {ExecutionState::Continuous};
    // Without the Continuous flag nothing is stored and the current state is returned. With it,
    // the new flags replace the old ones and the old value is returned.
    if ((flags & ExecutionState::Continuous) == 0)
        return state.load();
    return state.exchange(flags);
}

bool restoreAndBringToFront(std::uintptr_t /*windowHandle*/)
{
    return false;
}

bool syncToDisk(int fileDescriptor)
{
    int result;
    do {
        result = ::fsync(fileDescriptor);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace WinPlatform
