#pragma once

#include <QString>

// The one place that acts on the client's autostart requests (saEnableAutostart / saDisableAutostart).
// For now it only reports what it would do.
class AutostartRequests
{
public:
    // Create the machine-wide start entry appName whose command is appPath.
    void enable(const QString& appName, const QString& appPath);
    // Remove or disable the start entry appName.
    void disable(const QString& appName);
};
