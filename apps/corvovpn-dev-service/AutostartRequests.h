#pragma once

#include <QString>

// The one place that acts on the client's autostart requests (saEnableAutostart / saDisableAutostart).
// It keeps the machine-wide start entry the way Windows does, in the registry of the platform seam (on
// Linux the stand-in's system root): the command under Software\Microsoft\Windows\CurrentVersion\Run and
// the approval under ...\Explorer\StartupApproved\Run, whose first byte says enabled (0x02) or switched
// off (0x03).
class AutostartRequests
{
public:
    // Create (or re-enable) the start entry appName whose command is appPath.
    void enable(const QString& appName, const QString& appPath);
    // Switch the start entry appName off, as the task manager does; the command stays.
    void disable(const QString& appName);
};
