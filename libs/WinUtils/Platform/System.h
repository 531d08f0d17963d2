#pragma once

// Small facts and switches the program takes from the system.

#include <cstdint>
#include <optional>
#include <string>

namespace WinPlatform {

// GetUserNameW (buffer of 257 characters); no value when the call fails.
std::optional<std::u16string> currentUserName();

// Whether the process with that id still runs (OpenProcess and a zero wait on it; a process of another
// user that may not be opened counts as running). The stand-in: kill(pid, 0) and /proc, zombies ended.
bool processRunning(std::int64_t processId);

// CPUID leaf 1, ECX bit 31: running under a hypervisor.
bool hypervisorPresent();

namespace ExecutionState {
inline constexpr std::uint32_t SystemRequired = 0x00000001;
inline constexpr std::uint32_t DisplayRequired = 0x00000002;
inline constexpr std::uint32_t Continuous = 0x80000000;
} // namespace ExecutionState

// SetThreadExecutionState; returns the previous state (0 on failure).
std::uint32_t setThreadExecutionState(std::uint32_t flags);

// Restores a top-level window from minimised and brings it to the front even when another process owns
// the foreground: ShowWindow(SW_RESTORE), then BringWindowToTop with the input of the foreground
// window's thread attached for the moment. `windowHandle` is the native HWND (QWindow::winId()).
// Returns BringWindowToTop's result. Outside Windows there is nothing to do and it returns false; Qt's
// own raise and activation are the caller's part.
bool restoreAndBringToFront(std::uintptr_t windowHandle);

// Forces what was written through the C runtime descriptor onto the disk (fsync; _commit on Windows).
// False when the system reports a failure, a full disk among them; errno then says which.
bool syncToDisk(int fileDescriptor);

} // namespace WinPlatform
