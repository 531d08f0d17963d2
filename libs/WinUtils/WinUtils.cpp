/*
 * Offers Qt-facing helpers for the registry, startup entries and Windows services, built on the
 * WinPlatform layer. Registry reads ask for the size first, then the data, and return a QString or
 * QByteArray variant. App autostart counts as enabled only when the Run value exists and its
 * StartupApproved entry begins with the enabled byte. Service operations open the service with
 * only the rights the action needs, read its state and act. changeServiceState falls back to an
 * elevated PowerShell command when the direct call fails.
 */
#include <WinUtils/WinUtils.h>

#include <ALog/ALog.h>
#include <WinUtils/Platform/Registry.h>
#include <WinUtils/Platform/Services.h>
#include <WinUtils/Platform/Shell.h>

#include <cstring>
#include <memory>

ALOG_MODULE("WinUtils");

namespace WinUtils {

namespace {

namespace P = WinPlatform;

// Each value under this Run key names a program started when the user signs in.
const QString kRunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
// Holds the enable switch of each Run entry as a binary value with the same name as the Run value.
const QString kStartupApprovedKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
// First byte of a StartupApproved value that marks the entry as enabled; isAppAutostartEnabled
// compares against it.
constexpr char kApprovedEnabled = 0x02;

P::RegistryRoot platformRoot(RegistryRoot root)
{
    // The two RegistryRoot enums must share their underlying values, because the cast does not
    // check them.
    return static_cast<P::RegistryRoot>(static_cast<int>(root));
}

std::u16string platformName(const std::wstring& name)
{
    // Converts through QString, so the wide string comes out as UTF-16 whatever the size of
    // wchar_t.
    return QString::fromStdWString(name).toStdU16String();
}

// The reason text is taken before anything else runs: logging itself may touch the thread's last error.
QByteArray lastErrorText()
{
    return lastErrorMessage().toUtf8();
}

struct LocalFreeDeleter
{
    // Lets unique_ptr free the configuration buffer from localAlloc on every return path.
    void operator()(void* memory) const { P::localFree(memory); }
};

// Returns 0 for an action outside the enum, which setServiceState rejects before opening anything.
// QueryStatus is in every set because setServiceState reads the state before it acts.
std::uint32_t rightsFor(ServiceAction action)
{
    using namespace P::ServiceAccess;
    switch (action) {
    case ServiceAction::Start:
        return Start | QueryStatus;
    case ServiceAction::Stop:
        return Stop | QueryStatus;
    case ServiceAction::EnableAutostart:
    case ServiceAction::DisableAutostart:
        return ChangeConfig | QueryStatus;
    case ServiceAction::EnableAutostartAndStart:
        return Start | ChangeConfig | QueryStatus;
    case ServiceAction::DisableAutostartAndStop:
        return Stop | ChangeConfig | QueryStatus;
    }
    return 0;
}

bool runningState(std::uint32_t state)
{
    // Any other state counts as not running.
    return state == P::ServiceState::Running || state == P::ServiceState::StartPending
        || state == P::ServiceState::ContinuePending;
}

// The helpers of setServiceState give the failure's log text (nullptr on success) instead of logging it
// themselves, so that the records carry setServiceState as their function. The caller reads the system
// error at once: nothing runs between the failed call and the return.
const char* changeStartType(const P::ServiceHandle& service, std::uint32_t startType)
{
    // On failure, the log prefix names Autostart for Automatic and Manual for any other start
    // type.
    if (P::changeServiceStartType(service, startType))
        return nullptr;
    return startType == P::StartType::Automatic ? "setServiceState -- ChangeServiceConfigW to Autostart failed "
                                                : "setServiceState -- ChangeServiceConfigW to Manual failed ";
}

// A service that is starting (or resuming) counts as running, and one that is stopping as stopped:
// asking again would only fail ("already running", "cannot accept control") and send the caller to the
// elevated fallback for nothing.
const char* startIfNeeded(const P::ServiceHandle& service, std::uint32_t state)
{
    if (runningState(state) || P::startService(service))
        return nullptr;
    return "setServiceState -- StartServiceW failed ";
}

const char* stopIfNeeded(const P::ServiceHandle& service, std::uint32_t state)
{
    if (state == P::ServiceState::Stopped || state == P::ServiceState::StopPending || P::stopService(service))
        return nullptr;
    return "setServiceState -- ControlService failed ";
}

// Combined actions change the start type first and stop there if that fails, so the service is
// started or stopped only once its start type is set. An action outside the enum yields nullptr,
// but rightsFor has already rejected such actions.
const char* act(const P::ServiceHandle& service, ServiceAction action, std::uint32_t state)
{
    switch (action) {
    case ServiceAction::Start:
        return startIfNeeded(service, state);
    case ServiceAction::Stop:
        return stopIfNeeded(service, state);
    case ServiceAction::EnableAutostart:
        return changeStartType(service, P::StartType::Automatic);
    case ServiceAction::DisableAutostart:
        return changeStartType(service, P::StartType::Demand);
    case ServiceAction::EnableAutostartAndStart:
        if (const char* failure = changeStartType(service, P::StartType::Automatic))
            return failure;
        return startIfNeeded(service, state);
    case ServiceAction::DisableAutostartAndStop:
        if (const char* failure = changeStartType(service, P::StartType::Demand))
            return failure;
        return stopIfNeeded(service, state);
    }
    return nullptr;
}

// Builds the PowerShell form of each action with the name inserted as given. For combined actions,
// start or stop comes before the start type change, for example "Start-Service -Name svc;
// Set-Service -Name svc -StartupType Automatic". An unknown action gives an empty string.
std::wstring powerShellCommand(const std::wstring& name, ServiceAction action)
{
    const std::wstring start = L"Start-Service -Name " + name;
    const std::wstring stop = L"Stop-Service -Name " + name;
    const std::wstring automatic = L"Set-Service -Name " + name + L" -StartupType Automatic";
    const std::wstring manual = L"Set-Service -Name " + name + L" -StartupType Manual";
    switch (action) {
    case ServiceAction::Start:
        return start;
    case ServiceAction::Stop:
        return stop;
    case ServiceAction::EnableAutostart:
        return automatic;
    case ServiceAction::DisableAutostart:
        return manual;
    case ServiceAction::EnableAutostartAndStart:
        return start + L"; " + automatic;
    case ServiceAction::DisableAutostartAndStop:
        return stop + L"; " + manual;
    }
    return {};
}

} // namespace

RegistryValue readRegistryEntry(RegistryRoot root, const QString& path, const QString& key)
{
    const std::u16string keyPath = path.toStdU16String();
    const std::u16string valueName = key.toStdU16String();
    // Limiting the call to string and binary makes it fail for other types, and that failure is
    // logged with its error code.
    constexpr std::uint32_t accept = P::RegAccept::String | P::RegAccept::Binary;

    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // The first call passes no buffer and learns the value's type and size in bytes.
    P::ErrorCode error = P::regGetValue(platformRoot(root), keyPath, valueName, accept, &type, nullptr, &size);
    // A missing key or value comes back as FileNotFound and is logged apart from other errors.
    if (error == P::Error::FileNotFound) {
        LOG_ERROR << "Missing registry value! Path: " << path << ", key: " << key;
        return {};
    }
    if (error != P::Error::Success) {
        LOG_ERROR << "Failed to get registry value type and size! " << "Path: " << path << ", key: " << key
                  << ", error code: " << error;
        return {};
    }

    // If the value grows between the two calls, the second call fails on the too-small buffer and
    // is logged.
    QByteArray buffer(static_cast<int>(size), '\0');
    error = P::regGetValue(platformRoot(root), keyPath, valueName, accept, &type, buffer.data(), &size);
    if (error != P::Error::Success) {
        LOG_ERROR << "Failed to read registry value! Path: " << path << ", key: " << key
                  << ", error code: " << error;
        return {};
    }
    // The second call may write fewer bytes than the first announced, so the buffer is cut to the
    // bytes actually read.
    buffer.truncate(static_cast<int>(size));

    if (type == P::RegType::String) {
        // The string data is UTF-16 bytes taken as size/2 code units, which drops an odd trailing
        // byte. The text is then cut at the first NUL; for example, 12 bytes for "hello" plus NUL
        // give 6 units, cut to 5. With no NUL, the whole text stays.
        std::u16string text(static_cast<std::size_t>(buffer.size()) / 2, u'\0');
        std::memcpy(text.data(), buffer.constData(), text.size() * 2);
        text.resize(std::min(text.find(u'\0'), text.size()));
        return QString::fromStdU16String(text);
    }
    if (type == P::RegType::Binary)
        return buffer;
    LOG_ERROR << "Unsupported registry value type! Path: " << path << ", key: " << key << ", type: " << type;
    return {};
}

RegistryEntryStatus checkRegistryEntryStatus(RegistryRoot root, const QString& path, const QString& key)
{
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // Accepts any type and passes no buffer, so only existence is checked. Any error other than
    // FileNotFound, such as access denied, gives Error.
    const P::ErrorCode error = P::regGetValue(platformRoot(root), path.toStdU16String(), key.toStdU16String(),
                                              P::RegAccept::Any, &type, nullptr, &size);
    if (error == P::Error::Success)
        return RegistryEntryStatus::Exists;
    if (error == P::Error::FileNotFound)
        return RegistryEntryStatus::Missing;
    LOG_ERROR << "Failed to check registry value existence! Path: " << path << ", key: " << key;
    return RegistryEntryStatus::Error;
}

bool isAppAutostartEnabled(RegistryRoot root, const QString& name)
{
    switch (checkRegistryEntryStatus(root, kRunKey, name)) {
    case RegistryEntryStatus::Missing:
        return false;
    case RegistryEntryStatus::Error:
        LOG_ERROR << "Failed to check if the app is set to start on system startup!";
        return false;
    case RegistryEntryStatus::Exists:
        break;
    }
    // readRegistryEntry logs when the approval value is missing. A missing, non-binary or empty
    // value counts as disabled, as does one whose first byte is not the enabled marker.
    const RegistryValue approval = readRegistryEntry(root, kStartupApprovedKey, name);
    const auto* bytes = std::get_if<QByteArray>(&approval);
    return bytes && !bytes->isEmpty() && bytes->front() == kApprovedEnabled;
}

std::optional<std::uint32_t> getServiceState(const std::wstring& serviceName)
{
    // Connect access is enough to open a service by name; the service itself is opened with
    // QueryStatus only.
    const auto manager = P::openServiceManager(P::ScmAccess::Connect);
    if (!manager) {
        const auto reason = lastErrorText();
        LOG_ERROR << "isServiceRunning  -- OpenSCManager failed " << reason.constData();
        return std::nullopt;
    }
    const auto service = P::openService(manager, platformName(serviceName), P::ServiceAccess::QueryStatus);
    if (!service) {
        const auto reason = lastErrorText();
        LOG_ERROR << "isServiceRunning  -- OpenServiceW failed " << reason.constData();
        return std::nullopt;
    }
    P::ServiceStatus status;
    if (!P::queryServiceStatus(service, status)) {
        const auto reason = lastErrorText();
        LOG_ERROR << "isServiceRunning  -- QueryServiceStatusEx failed " << reason.constData();
        return std::nullopt;
    }
    // The raw state is returned; isServiceRunning maps it to running or not.
    return status.currentState;
}

std::optional<bool> isServiceRunning(const std::wstring& serviceName)
{
    // nullopt means the state could not be read, which differs from false meaning not running.
    const auto state = getServiceState(serviceName);
    if (!state)
        return std::nullopt;
    return runningState(*state);
}

std::optional<bool> isServiceAutoStart(const std::wstring& serviceName)
{
    const auto manager = P::openServiceManager(P::ScmAccess::Connect);
    if (!manager) {
        const auto reason = lastErrorText();
        LOG_ERROR << "getServiceStartType failed OpenSCManager -- " << reason.constData();
        return std::nullopt;
    }
    const auto service = P::openService(manager, platformName(serviceName), P::ServiceAccess::QueryConfig);
    if (!service) {
        const auto reason = lastErrorText();
        LOG_ERROR << "getServiceStartType failed OpenServiceW -- " << reason.constData();
        return std::nullopt;
    }
    std::uint32_t needed = 0;
    // The first call passes no buffer and must fail with InsufficientBuffer to report the size;
    // success or any other error counts as failure.
    if (P::queryServiceConfig(service, nullptr, 0, needed) || P::lastError() != P::Error::InsufficientBuffer) {
        const auto reason = lastErrorText();
        LOG_ERROR << "getServiceStartType failed QueryServiceConfig -- " << reason.constData();
        return std::nullopt;
    }
    // LocalFreeDeleter frees the buffer on every return below.
    const std::unique_ptr<void, LocalFreeDeleter> config(P::localAlloc(needed));
    if (!config) {
        const auto reason = lastErrorText();
        LOG_ERROR << "getServiceStartType unexpected lpsc -- " << reason.constData();
        return std::nullopt;
    }
    if (!P::queryServiceConfig(service, config.get(), needed, needed)) {
        const auto reason = lastErrorText();
        LOG_ERROR << "getServiceStartType failed QueryServiceConfig with allocated buffer -- " << reason.constData();
        return std::nullopt;
    }
    const std::uint32_t startType = P::startTypeOf(config.get());
    // Boot and System start types also count as automatic; any other start type, such as demand
    // start, counts as not automatic.
    return startType == P::StartType::Boot || startType == P::StartType::System
        || startType == P::StartType::Automatic;
}

bool setServiceState(const std::wstring& serviceName, ServiceAction action)
{
    // Only the rights for this action are requested, so a user who may start a service but not
    // reconfigure it can still run Start.
    const std::uint32_t rights = rightsFor(action);
    if (rights == 0) {
        LOG_ERROR << "setServiceState -- unknown action " << static_cast<int>(action);
        return false;
    }
    const auto manager = P::openServiceManager(P::ScmAccess::Connect);
    if (!manager) {
        const auto reason = lastErrorText();
        LOG_ERROR << "setServiceState -- OpenSCManager failed " << reason.constData();
        return false;
    }
    const auto service = P::openService(manager, platformName(serviceName), rights);
    if (!service) {
        const auto reason = lastErrorText();
        LOG_ERROR << "setServiceState -- OpenServiceW failed " << reason.constData();
        return false;
    }
    P::ServiceStatus status;
    if (!P::queryServiceStatus(service, status)) {
        const auto reason = lastErrorText();
        LOG_ERROR << "setServiceState -- QueryServiceStatusEx failed " << reason.constData();
        return false;
    }

    // act returns nullptr on success or the log prefix of the failed step. The error text is read
    // before logging, so the log cannot change it.
    if (const char* failure = act(service, action, status.currentState)) {
        const auto reason = lastErrorText();
        LOG_ERROR << failure << reason.constData();
        return false;
    }
    return true;
}

bool changeServiceState(const std::wstring& serviceName, ServiceAction action)
{
    // Any false result leads to the PowerShell fallback, including a service that cannot be opened
    // or queried.
    if (setServiceState(serviceName, action))
        return true;
    return changeServiceStateByPowerShell(serviceName, action);
}

bool changeServiceStateByPowerShell(const std::wstring& serviceName, ServiceAction action)
{
    const std::wstring command = powerShellCommand(serviceName, action);
    if (command.empty()) {
        LOG_ERROR << "changeServiceStateByPowerShell -- unknown action " << static_cast<int>(action);
        return false;
    }
    // Success means PowerShell was launched through runElevationToAdmin, not that its command
    // succeeded.
    return runElevationToAdmin(L"PowerShell", command);
}

bool runElevationToAdmin(const std::wstring& file, const std::wstring& parameters)
{
    bool elevated = false;
    if (!P::queryProcessElevation(elevated))
        elevated = false; // an unreadable token counts as not elevated
    // An elevated process uses the "open" verb and runs the program without a consent prompt,
    // while "runas" asks for elevation. The window is hidden either way.
    const std::intptr_t result = P::shellExecute(elevated ? u"open" : u"runas", platformName(file),
                                                 platformName(parameters), true);
    // Values of 32 or less are error codes from the shell.
    if (result > 32)
        return true;
    const auto reason = lastErrorText();
    LOG_ERROR << "runElevationToAdmin failed -- " << reason.constData();
    return false;
}

QString lastErrorMessage()
{
    // Reads the thread's last error at the moment of the call, so it must come before anything
    // that may change it. Success gives an empty string.
    return QString::fromStdU16String(P::errorMessage(P::lastError()));
}

} // namespace WinUtils
