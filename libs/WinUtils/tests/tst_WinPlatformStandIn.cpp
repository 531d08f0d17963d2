// The POSIX stand-in of the platform seam: it must answer like Windows (same results, same error codes),
// keep its files safe from odd names, and tell live service processes from dead or recycled ones.

#include <WinUtils/Platform/Errors.h>
#include <WinUtils/Platform/Registry.h>
#include <WinUtils/Platform/Services.h>
#include <WinUtils/Platform/Shell.h>
#include <WinUtils/Platform/StandIn.h>
#include <WinUtils/Platform/Sync.h>
#include <WinUtils/Platform/System.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace WinPlatform;

namespace {

// Waits for something another process does (start, exit). The bound only stops a broken run from
// hanging; no speed is being asserted.
bool eventually(const std::function<bool()>& condition)
{
    // Tries 200 times with 25 ms between tries, so a broken run gives up after about five seconds.
    for (int i = 0; i < 200; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // One more check after the last sleep, so a condition that came true during that final wait
    // still counts.
    return condition();
}

// Reads the whole file as raw bytes. A file that does not exist yet gives an empty string rather
// than an error, which lets the eventually polls read a probe before the launched program has
// written it.
std::string readText(const fs::path& file)
{
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class StandInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so the pattern has to be a writable array. On
        // failure it returns null and the ASSERT ends SetUp.
        char pattern[] = "/tmp/corvo-standin-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // Taken only after mkdtemp has filled in the unique name.
        m_root = pattern;
        ::setenv("CORVO_SYSTEM_ROOT", m_root.c_str(), 1);
        ::unsetenv("CORVO_ELEVATED");
    }

    // Kills only services this fixture installed whose process processAlive still accepts, so a
    // pid since taken by another process is left alone. The error_code overload keeps a failed
    // removal from throwing during teardown.
    void TearDown() override
    {
        for (const auto& name : m_services) {
            if (const auto entry = StandIn::readService(name); entry && StandIn::processAlive(*entry))
                ::kill(static_cast<pid_t>(entry->processId), SIGKILL);
        }
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // The default program sleeps 30 seconds, so a started service stays Running for the whole
    // test. The name is remembered so TearDown can kill it.
    void installSleeper(const std::string& name, std::uint32_t startType = StartType::Demand,
                        const std::string& program = "/bin/sleep")
    {
        StandIn::ServiceEntry entry;
        entry.name = name;
        entry.startType = startType;
        entry.program = program;
        entry.arguments = {"30"};
        ASSERT_EQ(StandIn::installService(entry), Error::Success);
        m_services.push_back(name);
    }

    // Opens fresh handles on each call, so it can run inside an eventually lambda without holding
    // handles. It gives 0 when opening or querying fails, so comparing with Stopped or Running
    // then fails instead of reading an unset status.
    static std::uint32_t stateOf(const std::u16string& name)
    {
        const auto manager = openServiceManager(ScmAccess::Connect);
        const auto service = openService(manager, name, ServiceAccess::QueryStatus);
        ServiceStatus status;
        return service && queryServiceStatus(service, status) ? status.currentState : 0;
    }

    fs::path m_root;
    std::vector<std::string> m_services;
};

// Lays text out as UTF-16 little-endian, low byte first, as the registry stores strings. For
// example, u"a" becomes "a\0" and U+00E9 becomes 0xE9 0x00.
std::string utf16Bytes(std::u16string_view text)
{
    std::string bytes;
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// When error is not Success, type stays 0 and bytes stays empty.
struct ReadOutcome
{
    ErrorCode error = 0;
    std::uint32_t type = 0;
    std::string bytes;
};

// Follows the two-call protocol: the first call, with a null buffer, asks only for the size; the
// second fills a buffer of that size.
ReadOutcome read(RegistryRoot root, std::u16string_view key, std::u16string_view value, std::uint32_t accept)
{
    ReadOutcome outcome;
    std::uint32_t size = 0;
    outcome.error = regGetValue(root, key, value, accept, &outcome.type, nullptr, &size);
    // A failed size query ends here, so a missing value never reaches the buffered call.
    if (outcome.error != Error::Success)
        return outcome;
    outcome.bytes.resize(size);
    outcome.error = regGetValue(root, key, value, accept, &outcome.type, outcome.bytes.data(), &size);
    // Trims the buffer to the size the second call reports.
    outcome.bytes.resize(size);
    return outcome;
}

// ---------------------------------------------------------------------------------------------- registry

TEST_F(StandInTest, RegistryReadsAnswerLikeWindows)
{
    const std::u16string key = u"Software\\CorvoVPN";
    // Five raw bytes, the first being 0x02, read back unchanged as REG_BINARY.
    const std::string binary("\x02\x00\x00\x00\xff", 5);
    const std::uint32_t number = 7;
    ASSERT_EQ(regSetString(RegistryRoot::LocalMachine, key, u"StartupCommand", u"\"C:\\Corvo\\gui.exe\" \u00e9"), 0u);
    ASSERT_EQ(regSetValue(RegistryRoot::LocalMachine, key, u"Approved", RegType::Binary, binary.data(), 5), 0u);
    ASSERT_EQ(regSetValue(RegistryRoot::LocalMachine, key, u"Count", RegType::Dword, &number, 4), 0u);
    // Four bytes, "a" and "b" as UTF-16 code units with no terminating NUL; the matching case
    // expects six bytes back, with the terminator added.
    ASSERT_EQ(regSetValue(RegistryRoot::CurrentUser, key, u"Unterminated", RegType::String, "a\0b\0", 4), 0u);

    // The same pair of types that readRegistryEntry accepts.
    const std::uint32_t stringOrBinary = RegAccept::String | RegAccept::Binary;
    struct Case
    {
        RegistryRoot root;
        std::u16string key;
        std::u16string value;
        std::uint32_t accept;
        ErrorCode error;
        std::uint32_t type;
        std::string bytes;
    };
    // The DWORD value Count is refused with UnsupportedType when only string or binary is
    // accepted. Under Any it comes back as four little-endian bytes, for example 7 becomes 07 00
    // 00 00. Roots 2 and -1 lie outside the enum and give InvalidHandle.
    const Case cases[] = {
        {RegistryRoot::LocalMachine, key, u"StartupCommand", stringOrBinary, Error::Success, RegType::String,
         utf16Bytes(std::u16string(u"\"C:\\Corvo\\gui.exe\" \u00e9") + u'\0')},
        // Names are matched without regard to case, as on Windows.
        {RegistryRoot::LocalMachine, u"SOFTWARE\\corvovpn", u"startupcommand", stringOrBinary, Error::Success,
         RegType::String, utf16Bytes(std::u16string(u"\"C:\\Corvo\\gui.exe\" \u00e9") + u'\0')},
        {RegistryRoot::LocalMachine, key, u"Approved", stringOrBinary, Error::Success, RegType::Binary, binary},
        {RegistryRoot::LocalMachine, key, u"Count", stringOrBinary, Error::UnsupportedType, 0, {}},
        {RegistryRoot::LocalMachine, key, u"Count", RegAccept::Any, Error::Success, RegType::Dword,
         std::string("\x07\x00\x00\x00", 4)},
        {RegistryRoot::LocalMachine, key, u"Missing", RegAccept::Any, Error::FileNotFound, 0, {}},
        {RegistryRoot::LocalMachine, u"Software\\NoSuchKey", u"StartupCommand", RegAccept::Any, Error::FileNotFound, 0, {}},
        // The two roots are separate.
        {RegistryRoot::CurrentUser, key, u"StartupCommand", RegAccept::Any, Error::FileNotFound, 0, {}},
        // Strings come back terminated even when stored without the NUL.
        {RegistryRoot::CurrentUser, key, u"Unterminated", RegAccept::String, Error::Success, RegType::String,
         std::string("a\0b\0\0\0", 6)},
        {static_cast<RegistryRoot>(2), key, u"StartupCommand", RegAccept::Any, Error::InvalidHandle, 0, {}},
        {static_cast<RegistryRoot>(-1), key, u"StartupCommand", RegAccept::Any, Error::InvalidHandle, 0, {}},
    };
    // Type and bytes are compared only for successful reads; failing cases check just the error
    // code.
    for (const auto& c : cases) {
        // Labels each failure with its key and value, since every case shares one loop.
        SCOPED_TRACE(toUtf8(c.key) + " / " + toUtf8(c.value));
        const auto outcome = read(c.root, c.key, c.value, c.accept);
        EXPECT_EQ(outcome.error, c.error);
        if (c.error == Error::Success) {
            EXPECT_EQ(outcome.type, c.type);
            EXPECT_EQ(outcome.bytes, c.bytes);
        }
    }
}

// The buffer given is a third of the value's size.
TEST_F(StandInTest, RegistryBufferTooSmallReportsTheNeededSize)
{
    const std::string binary(12, '\x02');
    ASSERT_EQ(regSetValue(RegistryRoot::LocalMachine, u"K", u"V", RegType::Binary, binary.data(), 12), 0u);
    char small[4] = {};
    std::uint32_t size = sizeof small;
    std::uint32_t type = 0;
    // MoreData also writes the full size, 12, back into size, so a caller can retry with a buffer
    // that is big enough.
    EXPECT_EQ(regGetValue(RegistryRoot::LocalMachine, u"K", u"V", RegAccept::Binary, &type, small, &size), Error::MoreData);
    EXPECT_EQ(size, 12u);
}

TEST_F(StandInTest, RegistryNamesCannotEscapeTheSystemRoot)
{
    // Uses both backslash and slash separators with "..", so neither separator may turn into a
    // path step out of the root.
    const std::u16string hostileKey = u"..\\..\\..\\outside/..";
    const std::u16string hostileValue = u"../../../escaped";
    ASSERT_EQ(regSetString(RegistryRoot::LocalMachine, hostileKey, hostileValue, u"x"), 0u);
    // A value and a subkey of the same name coexist.
    ASSERT_EQ(regSetString(RegistryRoot::LocalMachine, u"Software", u"Run", u"value"), 0u);
    // Writes under the subkey Software\Run while Software already holds a value named Run.
    ASSERT_EQ(regSetString(RegistryRoot::LocalMachine, u"Software\\Run", u"Corvo", u"entry"), 0u);

    // All three values landed inside the root's HKLM folder (an escaped one would be missing here).
    const fs::path hklm = m_root / "registry" / "HKLM";
    // Walks the whole root, not just HKLM, so a value file written anywhere else is still seen and
    // fails the prefix check.
    int valuesInside = 0;
    for (const auto& item : fs::recursive_directory_iterator(m_root)) {
        if (item.is_regular_file() && item.path().extension() == ".value") {
            // rfind with start position 0 is a "starts with" test: the path must begin with the
            // HKLM folder followed by a separator.
            EXPECT_EQ(item.path().string().rfind(hklm.string() + "/", 0), 0u) << item.path();
            ++valuesInside;
        }
    }
    EXPECT_EQ(valuesInside, 3);
    // The hostile names still read back, so their value was stored under a safe file name rather
    // than refused.
    EXPECT_EQ(read(RegistryRoot::LocalMachine, hostileKey, hostileValue, RegAccept::String).error, Error::Success);
    EXPECT_EQ(read(RegistryRoot::LocalMachine, u"Software", u"Run", RegAccept::String).bytes, utf16Bytes(std::u16string(u"value") + u'\0'));
    EXPECT_EQ(read(RegistryRoot::LocalMachine, u"Software\\Run", u"Corvo", RegAccept::String).bytes, utf16Bytes(std::u16string(u"entry") + u'\0'));
}

// Deletion matches names without regard to case, like reads do.
TEST_F(StandInTest, RegistryDeleteRemovesOnlyThatValue)
{
    ASSERT_EQ(regSetString(RegistryRoot::LocalMachine, u"K", u"A", u"1"), 0u);
    ASSERT_EQ(regSetString(RegistryRoot::LocalMachine, u"K", u"B", u"2"), 0u);
    EXPECT_EQ(regDeleteValue(RegistryRoot::LocalMachine, u"k", u"a"), Error::Success);
    EXPECT_EQ(read(RegistryRoot::LocalMachine, u"K", u"A", RegAccept::Any).error, Error::FileNotFound);
    EXPECT_EQ(read(RegistryRoot::LocalMachine, u"K", u"B", RegAccept::Any).error, Error::Success);
    // A second delete of the same value reports FileNotFound instead of succeeding quietly.
    EXPECT_EQ(regDeleteValue(RegistryRoot::LocalMachine, u"K", u"A"), Error::FileNotFound);
}

// ---------------------------------------------------------------------------------------------- services

TEST_F(StandInTest, ServiceStartsStopsAndReportsItsState)
{
    // Installed with demand start, so it is Stopped until started.
    installSleeper("Corvo-Test");
    const auto manager = openServiceManager(ScmAccess::Connect);
    ASSERT_TRUE(manager);
    using namespace ServiceAccess;
    // Opened in lower case; the lookup ignores case, and the control log records this spelling.
    const auto service = openService(manager, u"corvo-test", Start | Stop | QueryStatus);
    ASSERT_TRUE(service);

    ServiceStatus status;
    ASSERT_TRUE(queryServiceStatus(service, status));
    EXPECT_EQ(status.currentState, ServiceState::Stopped);
    EXPECT_EQ(status.processId, 0u);

    ASSERT_TRUE(startService(service));
    ASSERT_TRUE(queryServiceStatus(service, status));
    EXPECT_EQ(status.currentState, ServiceState::Running);
    EXPECT_NE(status.processId, 0u);
    // Signal 0 only checks that the process exists; nothing is delivered to it.
    EXPECT_EQ(::kill(static_cast<pid_t>(status.processId), 0), 0) << "the recorded process is the launched one";

    // A start on a running service fails, and the log's third column carries that non-zero error
    // code, where successful requests show 0.
    EXPECT_FALSE(startService(service));
    EXPECT_EQ(lastError(), Error::ServiceAlreadyRunning);

    ASSERT_TRUE(stopService(service));
    // stopService returning true does not mean the process is gone yet, so the state is polled.
    EXPECT_TRUE(eventually([] { return stateOf(u"Corvo-Test") == ServiceState::Stopped; }));
    // Stopping an already stopped service fails with ServiceNotActive and is logged with its code
    // too.
    EXPECT_FALSE(stopService(service));
    EXPECT_EQ(lastError(), Error::ServiceNotActive);

    // Stopped services can be started again.
    ASSERT_TRUE(startService(service));
    EXPECT_EQ(stateOf(u"Corvo-Test"), ServiceState::Running);

    // Every request is on record with its outcome, under the name it was opened with.
    EXPECT_EQ(readText(m_root / "logs" / "service-control.log"),
              "start\tcorvo-test\t0\nstart\tcorvo-test\t1056\nstop\tcorvo-test\t0\nstop\tcorvo-test\t1062\n"
              "start\tcorvo-test\t0\n");
}

// Two start failures, a disabled start type and a program that does not exist, each leave the
// service Stopped.
TEST_F(StandInTest, ServiceStartFailuresCarryWindowsErrors)
{
    installSleeper("Disabled", StartType::Disabled);
    installSleeper("NoProgram", StartType::Demand, "/nonexistent/corvo-service");
    const auto manager = openServiceManager(ScmAccess::Connect);

    struct Case
    {
        std::u16string name;
        ErrorCode error;
    };
    for (const auto& c : {Case {u"Disabled", Error::ServiceDisabled}, Case {u"NoProgram", Error::FileNotFound}}) {
        SCOPED_TRACE(toUtf8(c.name));
        const auto service = openService(manager, c.name, ServiceAccess::Start);
        ASSERT_TRUE(service);
        EXPECT_FALSE(startService(service));
        EXPECT_EQ(lastError(), c.error);
        EXPECT_EQ(stateOf(c.name), ServiceState::Stopped);
    }

    // An unknown name fails when the service is opened, not later at start.
    EXPECT_FALSE(openService(manager, u"NotInstalled", ServiceAccess::QueryStatus));
    EXPECT_EQ(lastError(), Error::ServiceDoesNotExist);
}

// With only the QueryStatus right, start, start-type change and configuration query are all
// refused. Even the size-only configuration call with a null buffer gives AccessDenied.
TEST_F(StandInTest, HandleRightsAreEnforced)
{
    installSleeper("Svc");
    const auto manager = openServiceManager(ScmAccess::Connect);
    const auto queryOnly = openService(manager, u"Svc", ServiceAccess::QueryStatus);
    ASSERT_TRUE(queryOnly);
    std::uint32_t needed = 0;
    EXPECT_FALSE(startService(queryOnly));
    EXPECT_EQ(lastError(), Error::AccessDenied);
    EXPECT_FALSE(changeServiceStartType(queryOnly, StartType::Automatic));
    EXPECT_EQ(lastError(), Error::AccessDenied);
    EXPECT_FALSE(queryServiceConfig(queryOnly, nullptr, 0, needed));
    EXPECT_EQ(lastError(), Error::AccessDenied);
    // A default-constructed handle is rejected as invalid before any rights are checked.
    EXPECT_FALSE(startService(ServiceHandle()));
    EXPECT_EQ(lastError(), Error::InvalidHandle);
}

// With the NotElevated marker set, only query rights can be opened. Setting CORVO_ELEVATED makes
// the process count as launched with consent.
TEST_F(StandInTest, NonAdministratorMayOnlyQueryUnlessLaunchedWithConsent)
{
    installSleeper("Svc");
    StandIn::setMarker(StandIn::Marker::NotElevated, true);
    const auto manager = openServiceManager(ScmAccess::Connect);
    using namespace ServiceAccess;

    EXPECT_TRUE(openService(manager, u"Svc", QueryStatus | QueryConfig));
    // Each right is paired with QueryStatus, so the denial comes from that right alone.
    for (const std::uint32_t right : {Start, Stop, ChangeConfig}) {
        EXPECT_FALSE(openService(manager, u"Svc", right | QueryStatus)) << right;
        EXPECT_EQ(lastError(), Error::AccessDenied);
    }
    bool elevated = true;
    ASSERT_TRUE(queryProcessElevation(elevated));
    EXPECT_FALSE(elevated);

    ::setenv("CORVO_ELEVATED", "1", 1);
    EXPECT_TRUE(openService(manager, u"Svc", Start | Stop | ChangeConfig));
    ASSERT_TRUE(queryProcessElevation(elevated));
    EXPECT_TRUE(elevated);
    ::unsetenv("CORVO_ELEVATED");

    // DenyServiceManager makes even a plain connect to the manager fail, which is the earliest
    // point a service call can fail.
    StandIn::setMarker(StandIn::Marker::DenyServiceManager, true);
    EXPECT_FALSE(openServiceManager(ScmAccess::Connect));
    EXPECT_EQ(lastError(), Error::AccessDenied);
}

// Asking with no buffer gives InsufficientBuffer along with the needed size. A buffer one byte
// short fails again and reports the same size.
TEST_F(StandInTest, ConfigurationQueryFollowsTheTwoStepProtocol)
{
    installSleeper("Svc", StartType::Automatic);
    const auto manager = openServiceManager(ScmAccess::Connect);
    const auto service = openService(manager, u"Svc", ServiceAccess::QueryConfig | ServiceAccess::ChangeConfig);
    ASSERT_TRUE(service);

    std::uint32_t needed = 0;
    EXPECT_FALSE(queryServiceConfig(service, nullptr, 0, needed));
    EXPECT_EQ(lastError(), Error::InsufficientBuffer);
    ASSERT_GT(needed, 0u);
    std::vector<char> tooSmall(needed - 1);
    std::uint32_t again = 0;
    EXPECT_FALSE(queryServiceConfig(service, tooSmall.data(), needed - 1, again));
    EXPECT_EQ(again, needed);

    // Each start type is written and then read back through a buffer from localAlloc, sized by a
    // fresh size query, and freed with localFree.
    for (const std::uint32_t type : {StartType::Automatic, StartType::Demand, StartType::Disabled}) {
        ASSERT_TRUE(changeServiceStartType(service, type));
        // This is the sizing call, so it is expected to fail and only fill in needed.
        ASSERT_FALSE(queryServiceConfig(service, nullptr, 0, needed));
        void* buffer = localAlloc(needed);
        ASSERT_TRUE(queryServiceConfig(service, buffer, needed, needed));
        EXPECT_EQ(startTypeOf(buffer), type);
        localFree(buffer);
    }
    // Boot start is refused with InvalidParameter, and so is 17, a number that matches no start
    // type.
    EXPECT_FALSE(changeServiceStartType(service, StartType::Boot)) << "boot start is for drivers";
    EXPECT_EQ(lastError(), Error::InvalidParameter);
    EXPECT_FALSE(changeServiceStartType(service, 17));
}

TEST_F(StandInTest, DeadZombieAndRecycledProcessesCountAsStopped)
{
    // A child that has exited but was never reaped still answers kill(pid, 0).
    const pid_t zombie = ::fork();
    if (zombie == 0)
        ::_exit(0);
    // Waits until the child has exited and become a zombie: processStartTime then reports 0 even
    // though the pid still exists.
    ASSERT_TRUE(eventually([&] { return StandIn::processStartTime(zombie) == 0; }));

    struct Case
    {
        const char* what;
        std::int64_t pid;
        std::uint64_t startTime;
        bool alive;
    };
    // A start time of 0 means unknown, and liveness then rests on the pid alone. A known start
    // time that differs from the live process's marks the pid as reused by another process. A
    // zombie and pid 0 both count as stopped.
    const Case cases[] = {
        {"this process", ::getpid(), StandIn::processStartTime(::getpid()), true},
        {"this process, start time unknown", ::getpid(), 0, true},
        {"recycled id: same pid, other start time", ::getpid(), StandIn::processStartTime(::getpid()) + 1, false},
        {"zombie", zombie, 0, false},
        {"no process", 0, 0, false},
    };
    for (const auto& c : cases) {
        StandIn::ServiceEntry entry;
        entry.name = "x";
        entry.processId = c.pid;
        entry.processStartTime = c.startTime;
        EXPECT_EQ(StandIn::processAlive(entry), c.alive) << c.what;
    }
    ::waitpid(zombie, nullptr, 0);
}

TEST_F(StandInTest, RunningServiceRecordsItselfAndAStaleExitDoesNotClearALiveOwner)
{
    // The program records itself: the entry is created with its path and start type, kept on exit.
    ASSERT_EQ(StandIn::recordServiceProcess("Dev", ::getpid(), "/opt/dev-service", {"--port", "1"}, StartType::Automatic),
              Error::Success);
    m_services.clear(); // our own process: never killed by the fixture
    // Looked up in lower case to show that reading entries ignores case as well.
    auto entry = StandIn::readService("dev");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->program, "/opt/dev-service");
    EXPECT_EQ(entry->arguments, (std::vector<std::string> {"--port", "1"}));
    EXPECT_EQ(entry->startType, StartType::Automatic);
    EXPECT_EQ(stateOf(u"Dev"), ServiceState::Running);

    // A start type chosen by the user survives the next run's registration.
    ASSERT_EQ(StandIn::installService({"Dev", StartType::Demand, "/opt/dev-service", {}, 0, 0, false}), Error::Success);
    ASSERT_EQ(StandIn::recordServiceProcess("Dev", ::getpid(), "/opt/dev-service", {}, StartType::Automatic),
              Error::Success);
    EXPECT_EQ(StandIn::readService("Dev")->startType, StartType::Demand);

    // Another instance that exits must not clear the entry of the live one.
    const pid_t other = ::fork();
    if (other == 0) {
        const auto rc = StandIn::recordServiceProcess("Dev", 0);
        ::_exit(rc == Error::Success ? 0 : 1);
    }
    int status = 0;
    ::waitpid(other, &status, 0);
    EXPECT_EQ(stateOf(u"Dev"), ServiceState::Running);

    // A clear from the recorded owner itself stops the service, while the program path stays on
    // the entry for the next start.
    ASSERT_EQ(StandIn::recordServiceProcess("Dev", 0), Error::Success);
    EXPECT_EQ(stateOf(u"Dev"), ServiceState::Stopped);
    EXPECT_EQ(StandIn::readService("Dev")->program, "/opt/dev-service");
}

// ---------------------------------------------------------------------------------------------- shell

TEST_F(StandInTest, ShellLaunchRunsTheProgramWithItsParametersAndElevation)
{
    const fs::path probe = m_root / "probe.txt";
    // Under sh -c, "first" becomes $0, so the probe receives "first|" followed by CORVO_ELEVATED.
    // The variable is empty for open and 1 for runas, because a runas launch gives the program
    // elevation.
    const std::u16string parameters = fromUtf8("-c \"echo \\\"$0|$CORVO_ELEVATED\\\" > '" + probe.string() + "'\" first");
    StandIn::setMarker(StandIn::Marker::NotElevated, true);

    struct Case
    {
        std::u16string verb;
        std::string expected;
    };
    for (const auto& c : {Case {u"open", "first|\n"}, Case {u"runas", "first|1\n"}}) {
        SCOPED_TRACE(toUtf8(c.verb));
        fs::remove(probe);
        // As with ShellExecute, a result above 32 means the launch succeeded.
        EXPECT_GT(shellExecute(c.verb, u"sh", parameters, true), 32);
        EXPECT_TRUE(eventually([&] { return readText(probe) == c.expected; })) << readText(probe);
    }
    const std::string launches = readText(m_root / "logs" / "shell-launches.log");
    // The launch log is tab-separated: verb, file, then the parameters exactly as passed.
    EXPECT_NE(launches.find("runas\tsh\t" + toUtf8(parameters) + "\n"), std::string::npos) << launches;
}

// A result of 32 or less means failure, and lastError tells the causes apart. Declined consent
// matters only when the process is not elevated and the verb is runas.
TEST_F(StandInTest, ShellLaunchFailures)
{
    struct Case
    {
        const char* what;
        bool notElevated;
        bool declines;
        std::u16string verb;
        std::u16string file;
        ErrorCode error;
    };
    const Case cases[] = {
        {"missing program", false, false, u"open", u"corvo-no-such-program", Error::FileNotFound},
        {"missing path", false, false, u"open", u"/nonexistent/program", Error::FileNotFound},
        {"consent declined", true, true, u"runas", u"sh", Error::Cancelled},
        {"unknown verb", false, false, u"print", u"sh", Error::NoAssociation},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StandIn::setMarker(StandIn::Marker::NotElevated, c.notElevated);
        StandIn::setMarker(StandIn::Marker::ConsentDeclined, c.declines);
        EXPECT_LE(shellExecute(c.verb, c.file, u"-c true", true), 32);
        EXPECT_EQ(lastError(), c.error);
    }
    // An elevated process is not asked again, so a declining user does not matter.
    StandIn::setMarker(StandIn::Marker::NotElevated, false);
    StandIn::setMarker(StandIn::Marker::ConsentDeclined, true);
    EXPECT_GT(shellExecute(u"runas", u"sh", u"-c true", true), 32);
}

TEST_F(StandInTest, BareNamesAreFoundInTheSystemRootFirst)
{
    // A bin folder inside the system root is searched before the rest of the system for bare
    // program names.
    const fs::path bin = m_root / "bin";
    fs::create_directories(bin);
    const fs::path probe = m_root / "found.txt";
    {
        std::ofstream script(bin / "PowerShell");
        script << "#!/bin/sh\necho \"$*\" > '" << probe.string() << "'\n";
    }
    // owner_all gives the owner execute permission, without which the script could not be
    // launched.
    fs::permissions(bin / "PowerShell", fs::perms::owner_all);
    // "powershell.exe" resolves to bin/PowerShell although the case differs and there is no .exe
    // suffix.
    EXPECT_GT(shellExecute(u"open", u"powershell.exe", u"Start-Service -Name X", true), 32);
    EXPECT_TRUE(eventually([&] { return readText(probe) == "Start-Service -Name X\n"; }));
}

// ---------------------------------------------------------------------------------------------- texts

TEST(StandInText, CommandLinesSplitAsWindowsDoes)
{
    // Windows splitting rules: backslashes are literal unless a quote follows. 2n backslashes
    // before a quote give n backslashes and the quote opens or closes; 2n+1 give n backslashes and
    // a literal quote. Inside quotes, "" gives one quote. Semicolons get no special handling, and
    // an unterminated quote runs to the end of the line.
    struct Case
    {
        std::string_view line;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"", {}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {R"("C:\Program Files\x.exe" --tray-minimized)", {R"(C:\Program Files\x.exe)", "--tray-minimized"}},
        {R"(a\\b "c\"d" e\\\"f)", {R"(a\\b)", R"(c"d)", R"(e\"f)"}},
        {R"("ends with \\" next)", {R"(ends with \)", "next"}},
        {R"("a ""quoted"" word")", {R"(a "quoted" word)"}},
        {"Start-Service -Name Svc; Set-Service -Name Svc -StartupType Automatic",
         {"Start-Service", "-Name", "Svc;", "Set-Service", "-Name", "Svc", "-StartupType", "Automatic"}},
        {R"("unterminated quote)", {"unterminated quote"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StandIn::splitCommandLine(c.line), c.arguments) << c.line;
}

TEST(StandInText, ErrorTextsAndUtfConversions)
{
    // Success has no text; a code without its own text is rendered as "System error N.".
    EXPECT_TRUE(errorMessage(Error::Success).empty());
    EXPECT_EQ(errorMessage(Error::AccessDenied), u"Access is denied.");
    EXPECT_EQ(errorMessage(Error::Cancelled), u"The operation was canceled by the user.");
    EXPECT_EQ(errorMessage(4242), u"System error 4242.");

    const std::u16string mixed = u"Corvo \u00e9\u20ac \U0001F600";
    EXPECT_EQ(fromUtf8(toUtf8(mixed)), mixed);
    // U+1F600 takes a surrogate pair in UTF-16 and four bytes in UTF-8, so the conversion has to
    // join the pair first.
    EXPECT_EQ(toUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // Broken input becomes replacement characters, never a crash or lost neighbours.
    EXPECT_EQ(fromUtf8("a\xC3"), u"a\uFFFD");
    EXPECT_EQ(fromUtf8("a\x80z"), u"a\uFFFDz");
    // A lone high surrogate becomes U+FFFD, which UTF-8 writes as EF BF BD.
    EXPECT_EQ(toUtf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
}

TEST_F(StandInTest, SystemFacts)
{
    EXPECT_TRUE(currentUserName().has_value());
    for (const char* pinned : {"1", "0"}) {
        // The hypervisor file in the root fixes the answer, "1" for present, so the result does
        // not depend on the host.
        std::ofstream(m_root / "hypervisor") << pinned;
        EXPECT_EQ(hypervisorPresent(), std::string(pinned) == "1");
    }
    setThreadExecutionState(ExecutionState::Continuous | ExecutionState::DisplayRequired);
    // Like the Windows call, it returns the previous state, here the flags set just before.
    EXPECT_EQ(setThreadExecutionState(ExecutionState::Continuous),
              ExecutionState::Continuous | ExecutionState::DisplayRequired);
    EXPECT_FALSE(restoreAndBringToFront(0));

    EXPECT_TRUE(processRunning(::getpid()));
    // 0, -1 and 2^40 cannot be live pids, the last being too large for one.
    for (const std::int64_t invalid : {std::int64_t(0), std::int64_t(-1), std::int64_t(1) << 40})
        EXPECT_FALSE(processRunning(invalid)) << invalid;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    // The child exits but is not reaped yet, and processRunning already reports it as ended.
    EXPECT_TRUE(eventually([&] { return !processRunning(child); })) << "a zombie counts as ended";
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(processRunning(child));
}

} // namespace

// Holders of one name exclude each other, across threads and processes, and a holder that dies frees it.
TEST_F(StandInTest, NamedMutexExcludesOtherHoldersAndDiesWithItsHolder)
{
    // The slash and the space must not become path parts; the final checks look for a "Corvo"
    // folder.
    const std::u16string name = u"Corvo/test mutex";
    NamedMutex first(name);
    ASSERT_EQ(first.lock(), NamedMutex::LockResult::Acquired);
    // A second lock by the same holder fails with InvalidParameter instead of nesting.
    EXPECT_EQ(first.lock(), NamedMutex::LockResult::Failed) << "not recursive";
    EXPECT_EQ(lastError(), Error::InvalidParameter);

    std::atomic<bool> taken {false};
    std::thread waiter([&] {
        NamedMutex second(name);
        if (second.lock() == NamedMutex::LockResult::Acquired)
            taken = true;
    });
    // Gives the thread time to try for the lock. Its not getting in during that time shows
    // exclusion.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(taken) << "a second holder got in while the first held it";
    EXPECT_TRUE(first.unlock());
    waiter.join();
    EXPECT_TRUE(taken);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NamedMutex dying(name);
        ::_exit(dying.lock() == NamedMutex::LockResult::Acquired ? 0 : 1); // ends without unlocking
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child's exit status proves it really held the lock, so the next acquire shows that the
    // child's death released it.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    NamedMutex next(name);
    EXPECT_EQ(next.lock(), NamedMutex::LockResult::Acquired);
    // The name stays inside the system root whatever characters it has.
    EXPECT_TRUE(fs::is_directory(m_root / "mutexes"));
    // No "Corvo" folder exists, so the slash in the name was not taken as a directory separator.
    EXPECT_FALSE(fs::exists(m_root / "mutexes" / "Corvo"));
}
