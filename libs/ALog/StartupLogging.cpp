/*
 * Wires the application logger's pipeline from shared parts kept in Private, so the accessors hand
 * out the same sink and filter chains the logger uses. The constructor fills the pipeline before
 * marking the holder ready, and the destructor clears readiness and the logger before unpublishing
 * and freeing the holder, so the published pointer never outlives its object.
 */
#include "StartupLogging.h"

#include <ALog/Converters/Attention.h>
#include <ALog/Filters/Functor.h>
#include <ALog/Filters/Module.h>
#include <ALog/Filters/Severity.h>
#include <ALog/QtQmlAdapter.h>
#include <ALog/Record.h>
#include <ALog/Severity.h>
#include <ALog/Sinks/Console.h>
#include <ALog/Sinks/File.h>

#include <QStandardPaths>

#include <filesystem>
#include <string_view>

namespace ALog {

namespace {

// Matched as a substring of a record's text; the third filter rejects any record containing it.
constexpr std::string_view KnownQmlWarning =
    "qrc:/components/CCountryList.qml:51: Error: A QmlLoggingCatgory was provided without a valid name";

} // namespace

struct StartupLogging::Private
{
    std::shared_ptr<Sinks::Chain> sinks;
    std::shared_ptr<Converters::Attention> attention;
    std::shared_ptr<Filters::Chain> filters;
    std::unique_ptr<DefaultLoggerHolder> holder;
    std::shared_ptr<Logger> logger;
    std::unique_ptr<QtQmlAdapter> bridge;
};

StartupLogging::StartupLogging()
    : StartupLogging(defaultLogFilePath())
{
}

StartupLogging::StartupLogging(const QString& logFilePath)
    : d(std::make_unique<Private>())
{
    // 1. The application sink chain.
    d->sinks = std::make_shared<Sinks::Chain>();
    // An empty path leaves the file out; the chain may then be empty, yet the pipeline still
    // filters and formats every record, because its own sink chain holds this chain as a member.
    if (!logFilePath.isEmpty())
        d->sinks->add(std::make_shared<Sinks::File>(std::filesystem::path(logFilePath.toStdU16String())));
    // Only the exact value "1" turns the console on; "true" or "yes" do not.
    if (qEnvironmentVariable("CORVO_LOG_CONSOLE") == QLatin1String("1"))
        d->sinks->add(std::make_shared<Sinks::Console>(0));

    // 2. Warn and above get the attention mark.
    d->attention = std::make_shared<Converters::Attention>();
    d->attention->filters().add(std::make_shared<Filters::Severity>(Warn, Filters::Severity::AtOrAbove));

    // 3. Filters.
    d->filters = makeFilters();

    // 4. Holder (not ready yet) and the application logger.
    d->holder = std::make_unique<DefaultLoggerHolder>();
    DefaultLoggerHolder::publish(d->holder.get());
    d->logger = std::make_shared<Logger>();
    d->holder->setLogger(d->logger);

    // 5.
    d->logger->setMode(0);
    d->logger->setAutoFlush(true);

    // 6. The formatter stays Formatters::Default.
    Sinks::Pipeline& pipeline = d->logger->pipeline();
    // Each chain is cleared before the shared part is added, replacing whatever the pipeline held
    // instead of appending to it.
    pipeline.converters().clear();
    pipeline.converters().add(d->attention);
    pipeline.sinks().clear();
    pipeline.sinks().add(d->sinks);
    pipeline.filters().clear();
    pipeline.filters().add(d->filters);

    // 7. From here on module loggers attach and write their pending records.
    d->holder->setReady(true);

    // 8.
    d->bridge = std::make_unique<QtQmlAdapter>(false);
}

StartupLogging::~StartupLogging()
{
    // The bridge goes first, while the logger it writes to still exists.
    d->bridge.reset();
    d->holder->setReady(false);
    d->holder->setLogger(nullptr);
    d->logger.reset();
    DefaultLoggerHolder::publish(nullptr);
    d->holder.reset();
    d->filters.reset();
    d->attention.reset();
    d->sinks.reset();
}

QString StartupLogging::defaultLogFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/logs/corvo-app.log";
}

std::shared_ptr<Filters::Chain> StartupLogging::makeFilters()
{
    auto filters = std::make_shared<Filters::Chain>();
    filters->add(std::make_shared<Filters::Module>("VpnController_VpnEngine", false, IFilter::RejectOnly));
    filters->add(std::make_shared<Filters::Module>("qt.qpa.mime", false, IFilter::RejectOnly));
    filters->add(std::make_shared<Filters::Functor>(
        [](const Record& record) -> Internal::optional_bool {
            // True while the known warning is absent; a record containing it yields false.
            return record.text().find(KnownQmlWarning) == std::string_view::npos;
        },
        IFilter::RejectOnly));
    // Verb is the lowest severity, so this at-or-above test matches every record with a listed
    // severity.
    filters->add(std::make_shared<Filters::Severity>(Verb, Filters::Severity::AtOrAbove, IFilter::PassVerdict));
    return filters;
}

const std::shared_ptr<Sinks::Chain>& StartupLogging::sinks() const noexcept
{
    return d->sinks;
}

const std::shared_ptr<Filters::Chain>& StartupLogging::filters() const noexcept
{
    return d->filters;
}

const std::shared_ptr<Logger>& StartupLogging::logger() const noexcept
{
    return d->logger;
}

} // namespace ALog
