#pragma once

// What the multi-process tests and their probe need from the system beyond Qt: one side per system
// (Platform/posix, Platform/win32 beside this file), so that both build and run everywhere.

#include <QString>

namespace ProbeSystem {

// Lowers this process's limit of open files to `count`. Windows has no such limit per process: false.
bool lowerOpenFileLimit(int count);

// Stops every thread of another process, and lets them run again.
bool pauseProcess(qint64 processId);
bool resumeProcess(qint64 processId);

// Whether the block's lock is a file in the temporary folder (POSIX), where anyone may plant something
// under its name; on Windows it is a named mutex.
bool blockLockIsAFile();

// Whether the block stays when every process attached to it has died (a System V segment does; a
// Windows mapping ends with its last handle, so a killed lone primary leaves nothing behind).
bool blockOutlivesItsProcesses();

// Whether this is a Windows program running under wine.
bool runningUnderWine();

// A named pipe (FIFO) in the file system, where the lock is a file.
bool makeFifo(const QString& path);

} // namespace ProbeSystem
