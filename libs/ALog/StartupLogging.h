#pragma once

#include <ALog/DefaultLoggerHolder.h>
#include <ALog/Filters/Chain.h>
#include <ALog/Sinks/Chain.h>

#include <QString>

#include <memory>

namespace ALog {

class QtQmlAdapter;

// The program's logging set-up, built once in main() right after the application object:
// application sink chain (the log file, plus the console when CORVO_LOG_CONSOLE=1), the attention mark
// for Warn and above, the filters that drop the modules "VpnController_VpnEngine" and "qt.qpa.mime" and
// one known-harmless QML warning, the application logger (synchronous, auto-flush), the ready holder,
// and the Qt message bridge. Destruction undoes it in reverse order; module loggers that already hold the
// logger keep writing through it.
class StartupLogging
{
public:
    // Log file: AppLocalDataLocation + "/logs/corvo-app.log" (application identity must be set).
    StartupLogging();
    explicit StartupLogging(const QString& logFilePath);
    ~StartupLogging();
    StartupLogging(const StartupLogging&) = delete;
    StartupLogging& operator=(const StartupLogging&) = delete;

    static QString defaultLogFilePath();
    // The filter chain of the application logger (a new one per call).
    static std::shared_ptr<Filters::Chain> makeFilters();

    const std::shared_ptr<Sinks::Chain>& sinks() const noexcept;
    const std::shared_ptr<Filters::Chain>& filters() const noexcept;
    const std::shared_ptr<Logger>& logger() const noexcept;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ALog
