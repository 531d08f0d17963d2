// Runs the Win32 implementation of the platform seam against wine's registry, service control manager,
// shell and window manager. Fixtures are written with plain Win32 calls, so a fault of the seam cannot
// hide itself by reading back what it wrote.
//
// Usage: winplatform-wine-test <service exe (Windows path)> <scratch folder (Windows path)> <hypervisor 0|1>

#include <WinUtils/Platform/Errors.h>
#include <WinUtils/Platform/Registry.h>
#include <WinUtils/Platform/Services.h>
#include <WinUtils/Platform/Shell.h>
#include <WinUtils/Platform/Sync.h>
#include <WinUtils/Platform/System.h>

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace WinPlatform;

// Counts every failed check across all groups. runGroup compares it before and after each body,
// and main's summary line and exit code depend on it.
int g_failures = 0;
// Group name printed in each failure line. runGroup sets it before running the body, so failures
// are attributed to the group that is running.
const char* g_group = "";

// Only failures print, with group, source line, the check's text and an optional detail. A failed
// check does not stop the group, so later checks still run.
void check(bool ok, const char* what, int line, const std::string& detail = {})
{
    if (ok)
        return;
    ++g_failures;
    std::printf("  FAILED [%s] line %d: %s %s\n", g_group, line, what, detail.c_str());
}

// Stringizes the condition as the failure text, and __LINE__ points at the call site rather than
// inside check.
#define CHECK(cond) check((cond), #cond, __LINE__)
// Each side is evaluated exactly once into a local, so calls such as lastError() are not repeated.
// Both are cast to long long for the message, so this only fits integers, enums and bools. For
// example, size 4 against 12u prints "(4 vs 12)".
#define CHECK_EQ(a, b)                                                                                        \
    do {                                                                                                      \
        const auto checkedA = (a);                                                                            \
        const auto checkedB = (b);                                                                            \
        check(checkedA == checkedB, #a " == " #b, __LINE__,                                                   \
              "(" + std::to_string(static_cast<long long>(checkedA)) + " vs "                                 \
                  + std::to_string(static_cast<long long>(checkedB)) + ")");                                 \
    } while (false)

// A group is reported FAIL if any check inside it raised g_failures. Groups never abort each
// other; main runs them all in a fixed order.
void runGroup(const char* name, const std::function<void()>& body)
{
    g_group = name;
    const int before = g_failures;
    body();
    std::printf("[%s] %s\n", g_failures == before ? " OK " : "FAIL", name);
}

// Waits for a condition that the system reaches asynchronously (a service process starting or
// stopping). The bound only keeps a broken run from hanging; speed is not under test here.
bool eventually(const std::function<bool()>& condition)
{
    // 300 tries with 100 ms sleeps bound the wait to about 30 seconds. The call after the loop
    // gives the condition one last look after the final sleep.
    for (int i = 0; i < 300; ++i) {
        if (condition())
            return true;
        ::Sleep(100);
    }
    return condition();
}

// Used only to build readable detail text for failure messages.
std::string narrow(const std::u16string& text)
{
    return toUtf8(text);
}

// Byte image of a wide string including its terminating null, as the registry stores REG_SZ data.
// With 2-byte wchar_t on Windows, L"64" gives (2 + 1) * 2 = 6 bytes.
std::vector<unsigned char> wideBytes(const wchar_t* text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    return {bytes, bytes + (std::wcslen(text) + 1) * sizeof(wchar_t)};
}

// The same key path in the two string types taken by the plain API and by the seam; the two must
// stay equal for the fixtures to be what the seam reads.
const wchar_t* const kKey = L"Software\\CorvoVPN-WineTest";
const char16_t* const kKey16 = u"Software\\CorvoVPN-WineTest";

// Writes fixtures with the plain API in the 64-bit view, the view the seam is expected to use.
// Return codes are ignored, so a failed write only shows up as a failed read check.
void writeRaw(const wchar_t* name, DWORD type, const std::vector<unsigned char>& bytes)
{
    HKEY key = nullptr;
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key,
                      nullptr);
    ::RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
    ::RegCloseKey(key);
}

void registryReads()
{
    // Twelve bytes long; registryBufferTooSmall expects exactly this size back.
    const std::vector<unsigned char> binary {0x02, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0xEF, 0x01, 0x00, 0x00, 0x00, 0x00};
    const DWORD number = 7;
    // The non-ASCII character checks that wide text comes back byte for byte, not transcoded.
    writeRaw(L"Text", REG_SZ, wideBytes(L"C:\\Program Files\\Corvo\\corvovpn-gui.exe \u00e9"));
    writeRaw(L"Bytes", REG_BINARY, binary);
    // The DWORD's four bytes in memory order, which is what the Any case expects back as {7, 0, 0,
    // 0}.
    writeRaw(L"Number", REG_DWORD, {reinterpret_cast<const unsigned char*>(&number),
                                    reinterpret_cast<const unsigned char*>(&number) + 4});
    writeRaw(L"Expandable", REG_EXPAND_SZ, wideBytes(L"%SystemRoot%\\corvo"));

    // One expected outcome: the error from the size query and, for successes only, the reported
    // type and exact bytes.
    struct Case
    {
        const char16_t* key;
        const char16_t* value;
        std::uint32_t accept;
        ErrorCode error;
        std::uint32_t type;
        std::vector<unsigned char> bytes;
    };
    // This mask leaves out Dword and ExpandString, so values of those types must be refused with
    // UnsupportedType rather than returned.
    const std::uint32_t stringOrBinary = RegAccept::String | RegAccept::Binary;
    // "TEXT" checks that value names match regardless of case. A missing value and a missing key
    // both give FileNotFound.
    const Case cases[] = {
        {kKey16, u"Text", stringOrBinary, Error::Success, RegType::String,
         wideBytes(L"C:\\Program Files\\Corvo\\corvovpn-gui.exe \u00e9")},
        {kKey16, u"TEXT", stringOrBinary, Error::Success, RegType::String,
         wideBytes(L"C:\\Program Files\\Corvo\\corvovpn-gui.exe \u00e9")},
        {kKey16, u"Bytes", stringOrBinary, Error::Success, RegType::Binary, binary},
        {kKey16, u"Number", stringOrBinary, Error::UnsupportedType, 0, {}},
        {kKey16, u"Number", RegAccept::Any, Error::Success, RegType::Dword, {7, 0, 0, 0}},
        // Never expanded: rejected as a plain string, returned as stored when asked for as such.
        {kKey16, u"Expandable", stringOrBinary, Error::UnsupportedType, 0, {}},
        {kKey16, u"Expandable", RegAccept::ExpandString, Error::Success, RegType::ExpandString,
         wideBytes(L"%SystemRoot%\\corvo")},
        {kKey16, u"Missing", stringOrBinary, Error::FileNotFound, 0, {}},
        {u"Software\\CorvoVPN-NoSuchKey", u"Text", RegAccept::Any, Error::FileNotFound, 0, {}},
    };
    // Each case queries twice: first with no buffer to learn the size, then into a buffer of
    // exactly that size.
    for (const auto& c : cases) {
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        const ErrorCode sizeError = regGetValue(RegistryRoot::LocalMachine, c.key, c.value, c.accept, &type, nullptr, &size);
        check(sizeError == c.error, "size query error", __LINE__,
              narrow(c.value) + ": " + std::to_string(sizeError) + " vs " + std::to_string(c.error));
        // A mismatch was already reported above; reading on would only add noise, and an expected
        // failure has nothing to read.
        if (sizeError != Error::Success || c.error != Error::Success)
            continue;
        CHECK_EQ(type, c.type);
        // For strings the size includes the terminating null, matching wideBytes.
        CHECK_EQ(size, c.bytes.size());
        std::vector<unsigned char> data(size);
        const ErrorCode readError = regGetValue(RegistryRoot::LocalMachine, c.key, c.value, c.accept, &type,
                                                data.data(), &size);
        CHECK_EQ(readError, Error::Success);
        check(data == c.bytes, "bytes read back", __LINE__, narrow(c.value));
    }
}

// Depends on registryReads having written "Bytes" first. Size is in/out: given 4, the seam must
// answer MoreData and set it to the 12 bytes needed.
void registryBufferTooSmall()
{
    std::uint32_t type = 0;
    std::uint32_t size = 4;
    unsigned char small[4] = {};
    const ErrorCode error = regGetValue(RegistryRoot::LocalMachine, kKey16, u"Bytes", RegAccept::Binary, &type, small, &size);
    CHECK_EQ(error, Error::MoreData);
    CHECK_EQ(size, 12u);
}

// Writes through the seam and reads back with the plain API, so a seam fault cannot confirm
// itself.
void registryWriteAndDelete()
{
    const unsigned char bytes[] = {0x03, 0x00, 0x11};
    CHECK_EQ(regSetValue(RegistryRoot::LocalMachine, u"Software\\CorvoVPN-WineTest\\Sub", u"Approved", RegType::Binary,
                         bytes, sizeof bytes),
             Error::Success);
    CHECK_EQ(regSetString(RegistryRoot::CurrentUser, u"Software\\CorvoVPN-WineTest", u"Name", u"Corvo \u00e9"),
             Error::Success);

    HKEY key = nullptr;
    unsigned char read[16] = {};
    DWORD size = sizeof read;
    DWORD type = 0;
    // Opened in the 64-bit view, where the seam's write must have landed.
    CHECK_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\CorvoVPN-WineTest\\Sub", 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key),
             ERROR_SUCCESS);
    CHECK_EQ(::RegQueryValueExW(key, L"Approved", nullptr, &type, read, &size), ERROR_SUCCESS);
    ::RegCloseKey(key);
    CHECK_EQ(type, REG_BINARY);
    // Exactly the three bytes written, with no padding.
    CHECK_EQ(size, 3u);
    CHECK(std::memcmp(read, bytes, 3) == 0);

    wchar_t text[32] = {};
    // Size is in bytes: 32 wide characters are 64 bytes.
    DWORD textSize = sizeof text;
    CHECK_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\CorvoVPN-WineTest", L"Name", RRF_RT_REG_SZ, nullptr, text, &textSize),
             ERROR_SUCCESS);
    CHECK(std::wcscmp(text, L"Corvo \u00e9") == 0);

    CHECK_EQ(regDeleteValue(RegistryRoot::LocalMachine, u"Software\\CorvoVPN-WineTest\\Sub", u"Approved"), Error::Success);
    // All out pointers null asks only whether the value exists.
    CHECK_EQ(regGetValue(RegistryRoot::LocalMachine, u"Software\\CorvoVPN-WineTest\\Sub", u"Approved", RegAccept::Any,
                         nullptr, nullptr, nullptr),
             Error::FileNotFound);
    // Deleting a value that is already gone is reported as FileNotFound, not as success.
    CHECK_EQ(regDeleteValue(RegistryRoot::LocalMachine, u"Software\\CorvoVPN-WineTest\\Sub", u"Approved"),
             Error::FileNotFound);
}

std::wstring readRawText(REGSAM view, const wchar_t* name)
{
    wchar_t text[64] = {};
    DWORD size = sizeof text;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\CorvoVPN-WineTest\\Views", 0, KEY_QUERY_VALUE | view, &key)
        != ERROR_SUCCESS)
        return L"<no key>";
    const LSTATUS status = ::RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, text, &size);
    ::RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::wstring(text) : L"<none>";
}

// The view flag chooses which half of the split registry receives the value.
void writeRawText(REGSAM view, const wchar_t* name, const wchar_t* text)
{
    HKEY key = nullptr;
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\CorvoVPN-WineTest\\Views", 0, nullptr, 0, KEY_SET_VALUE | view,
                      nullptr, &key, nullptr);
    const auto bytes = wideBytes(text);
    ::RegSetValueExW(key, name, 0, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
    ::RegCloseKey(key);
}

// This 32-bit program in a 64-bit prefix sees HKLM\Software split in two: the 64-bit view, where the
// 64-bit service and the installer keep their keys, and its own redirected 32-bit view. Every seam call
// must use the 64-bit one. A 32-bit prefix has one view only; nothing to tell apart there.
void registryViews(bool wow64Expected)
{
    BOOL wow64 = FALSE;
    CHECK(::IsWow64Process(::GetCurrentProcess(), &wow64));
    // The caller's stated prefix bitness must agree with what the process finds; a mismatch is a
    // failure, not a skip.
    CHECK_EQ(wow64 != FALSE, wow64Expected);
    if (!wow64)
        return;
    const char16_t* const key = u"Software\\CorvoVPN-WineTest\\Views";
    // The prefix is kept between runs: start from nothing in either view.
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
        ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"Software\\CorvoVPN-WineTest\\Views", view, 0);
    // The same name holds different text in each view, and "Only32" exists only in the 32-bit
    // view. A seam reading the 32-bit view would see "32" and find "Only32".
    writeRawText(KEY_WOW64_32KEY, L"Where", L"32");
    writeRawText(KEY_WOW64_64KEY, L"Where", L"64");
    writeRawText(KEY_WOW64_32KEY, L"Only32", L"x");
    // Confirms the fixture reached the 32-bit view, so the later checks actually tell the views
    // apart.
    CHECK(readRawText(KEY_WOW64_32KEY, L"Where") == L"32");

    wchar_t text[8] = {};
    // Size is in bytes: 8 wide characters give 16; "64" needs 6.
    std::uint32_t size = sizeof text;
    CHECK_EQ(regGetValue(RegistryRoot::LocalMachine, key, u"Where", RegAccept::String, nullptr, text, &size), Error::Success);
    CHECK(std::wcscmp(text, L"64") == 0);
    CHECK_EQ(regGetValue(RegistryRoot::LocalMachine, key, u"Only32", RegAccept::Any, nullptr, nullptr, nullptr),
             Error::FileNotFound);

    // The seam's write must appear only in the 64-bit view.
    CHECK_EQ(regSetString(RegistryRoot::LocalMachine, key, u"Written", u"seam"), Error::Success);
    CHECK(readRawText(KEY_WOW64_64KEY, L"Written") == L"seam");
    CHECK(readRawText(KEY_WOW64_32KEY, L"Written") == L"<none>");

    // The delete must remove only the 64-bit copy and leave the 32-bit one in place.
    CHECK_EQ(regDeleteValue(RegistryRoot::LocalMachine, key, u"Where"), Error::Success);
    CHECK(readRawText(KEY_WOW64_64KEY, L"Where") == L"<none>");
    CHECK(readRawText(KEY_WOW64_32KEY, L"Where") == L"32");
}

void registryInvalidRoot()
{
    // Values cast to RegistryRoot; every call is expected to refuse this one with InvalidHandle
    // rather than touch any key.
    const auto noRoot = static_cast<RegistryRoot>(7);
    std::uint32_t size = 0;
    CHECK_EQ(regGetValue(noRoot, kKey16, u"Text", RegAccept::Any, nullptr, nullptr, &size), Error::InvalidHandle);
    CHECK_EQ(regSetString(noRoot, kKey16, u"Text", u"x"), Error::InvalidHandle);
    CHECK_EQ(regDeleteValue(noRoot, kKey16, u"Text"), Error::InvalidHandle);
}

const wchar_t* const kServiceName = L"CorvoVPN-WineTestService";
const char16_t* const kServiceName16 = u"CorvoVPN-WineTestService";

// Returns 0 when the status query fails.
std::uint32_t stateOf(const ServiceHandle& service)
{
    ServiceStatus status;
    return queryServiceStatus(service, status) ? status.currentState : 0;
}

// A two-step query: the first call, with no buffer, must fail with InsufficientBuffer and report
// the size. The sentinel 99 marks an unexpected first step and 98 a failed second step, so
// CHECK_EQ output shows which step went wrong.
std::uint32_t startTypeNow(const ServiceHandle& service)
{
    std::uint32_t needed = 0;
    if (queryServiceConfig(service, nullptr, 0, needed) || lastError() != Error::InsufficientBuffer)
        return 99;
    void* buffer = localAlloc(needed);
    std::uint32_t type = 98;
    if (buffer && queryServiceConfig(service, buffer, needed, needed))
        type = startTypeOf(buffer);
    localFree(buffer);
    return type;
}

// Installs the test service with the plain API, after deleting any copy a previous run left
// behind, then exercises it through the seam.
void services(const std::wstring& serviceExe)
{
    // Installation is test set-up, done with the plain API.
    const SC_HANDLE scm = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    CHECK(scm != nullptr);
    if (const SC_HANDLE old = ::OpenServiceW(scm, kServiceName, SERVICE_ALL_ACCESS)) {
        ::DeleteService(old);
        ::CloseServiceHandle(old);
    }
    // Quoted so a path containing spaces stays one program path.
    const std::wstring command = L"\"" + serviceExe + L"\"";
    const SC_HANDLE created = ::CreateServiceW(scm, kServiceName, kServiceName, SERVICE_ALL_ACCESS,
                                               SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                               command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    CHECK(created != nullptr);
    ::CloseServiceHandle(created);

    {
        // Scoped so every seam handle is released before the plain API deletes the service below.
        const auto manager = openServiceManager(ScmAccess::Connect);
        CHECK(static_cast<bool>(manager));
        using namespace ServiceAccess;
        const auto service = openService(manager, kServiceName16, Start | Stop | ChangeConfig | QueryStatus | QueryConfig);
        CHECK(static_cast<bool>(service));

        CHECK_EQ(stateOf(service), ServiceState::Stopped);
        CHECK_EQ(startTypeNow(service), StartType::Demand);

        // Starting is asynchronous, so the running state is polled. A non-zero process id shows a
        // real process is behind it.
        CHECK(startService(service));
        CHECK(eventually([&] { return stateOf(service) == ServiceState::Running; }));
        ServiceStatus status;
        CHECK(queryServiceStatus(service, status) && status.processId != 0);
        // A second start must fail and leave the specific error code behind.
        CHECK(!startService(service));
        CHECK_EQ(lastError(), Error::ServiceAlreadyRunning);

        CHECK(stopService(service));
        CHECK(eventually([&] { return stateOf(service) == ServiceState::Stopped; }));
        CHECK(!stopService(service));
        CHECK_EQ(lastError(), Error::ServiceNotActive);

        // The start type is switched and then restored to Demand, so the service ends as it was
        // created.
        CHECK(changeServiceStartType(service, StartType::Automatic));
        CHECK_EQ(startTypeNow(service), StartType::Automatic);
        CHECK(changeServiceStartType(service, StartType::Demand));
        CHECK_EQ(startTypeNow(service), StartType::Demand);

        // A handle opened for one right does not grant another.
        const auto queryOnly = openService(manager, kServiceName16, QueryConfig);
        CHECK(static_cast<bool>(queryOnly));
        // The handle holds only QueryConfig, so starting must be refused with AccessDenied.
        CHECK(!startService(queryOnly));
        CHECK_EQ(lastError(), Error::AccessDenied);

        const auto missing = openService(manager, u"CorvoVPN-NoSuchService", QueryStatus);
        CHECK(!missing);
        CHECK_EQ(lastError(), Error::ServiceDoesNotExist);
    }

    if (const SC_HANDLE old = ::OpenServiceW(scm, kServiceName, SERVICE_ALL_ACCESS)) {
        ::DeleteService(old);
        ::CloseServiceHandle(old);
    }
    ::CloseServiceHandle(scm);
}

void errorTexts()
{
    // Success has no message. The other codes need text without a trailing line break.
    CHECK(errorMessage(Error::Success).empty());
    for (const ErrorCode code : {Error::FileNotFound, Error::AccessDenied, Error::ServiceDoesNotExist,
                                 Error::ServiceAlreadyRunning, Error::Cancelled}) {
        const std::u16string text = errorMessage(code);
        check(!text.empty(), "message present", __LINE__, std::to_string(code));
        check(!text.ends_with(u"\n") && !text.ends_with(u"\r"), "no trailing line break", __LINE__, narrow(text));
    }
    // An unknown code falls back to "System error N." in decimal: 0x2FFFFFFF is 805306367.
    CHECK(errorMessage(0x2FFFFFFF) == u"System error 805306367.");

    // The thread's last error survives closing the handles that produced it.
    {
        // Both handles are destroyed at the end of this block, and the check after it proves their
        // cleanup leaves the thread's last error untouched.
        const auto manager = openServiceManager(ScmAccess::Connect);
        const auto missing = openService(manager, u"CorvoVPN-NoSuchService", ServiceAccess::QueryStatus);
    }
    CHECK_EQ(lastError(), Error::ServiceDoesNotExist);
    setLastError(Error::AccessDenied);
    // setLastError writes the thread's Win32 error exactly as GetLastError reads it.
    CHECK_EQ(::GetLastError(), ERROR_ACCESS_DENIED);
}

void shell(const std::wstring& serviceExe, const std::wstring& scratch)
{
    bool elevated = false;
    // Only that the query works is checked; the elevation value differs between environments.
    CHECK(queryProcessElevation(elevated));

    // The service exe run with "touch" creates this file. It is deleted first so a file left by an
    // earlier run cannot pass the check.
    const std::wstring probe = scratch + L"\\launched.txt";
    ::DeleteFileW(probe.c_str());
    // A character-by-character widening copy, which works because wchar_t and char16_t both hold
    // UTF-16 units on Windows.
    const std::u16string exe(serviceExe.begin(), serviceExe.end());
    const std::wstring parametersW = L"touch \"" + probe + L"\"";
    const std::u16string parameters(parametersW.begin(), parametersW.end());
    // As with ShellExecute, a result above 32 means the launch was accepted.
    CHECK(shellExecute(u"open", exe, parameters, true) > 32);
    CHECK(eventually([&] { return ::GetFileAttributesW(probe.c_str()) != INVALID_FILE_ATTRIBUTES; }));

    // "runas" (asking for administrator consent) launches the program too; wine has no consent prompt.
    const std::wstring elevatedProbe = scratch + L"\\launched-runas.txt";
    ::DeleteFileW(elevatedProbe.c_str());
    const std::wstring runasParametersW = L"touch \"" + elevatedProbe + L"\"";
    const std::u16string runasParameters(runasParametersW.begin(), runasParametersW.end());
    CHECK(shellExecute(u"runas", exe, runasParameters, true) > 32);
    CHECK(eventually([&] { return ::GetFileAttributesW(elevatedProbe.c_str()) != INVALID_FILE_ATTRIBUTES; }));

    // Cleared so the check below sees an error set by the failed launch, not a leftover one.
    setLastError(Error::Success);
    const std::intptr_t result = shellExecute(u"open", u"Z:\\corvo\\no\\such\\program.exe", u"", true);
    CHECK(result <= 32);
    CHECK(lastError() != Error::Success);
    CHECK(!errorMessage(lastError()).empty());
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    return ::DefWindowProcW(window, message, w, l);
}

void system(bool hypervisorExpected)
{
    const auto user = currentUserName();
    CHECK(user.has_value() && !user->empty());

    CHECK_EQ(hypervisorPresent(), hypervisorExpected);

    setThreadExecutionState(ExecutionState::Continuous | ExecutionState::SystemRequired);
    // The call returns the previous state, so the flags set just before must come back.
    CHECK_EQ(setThreadExecutionState(ExecutionState::Continuous),
             ExecutionState::Continuous | ExecutionState::SystemRequired);

    CHECK(processRunning(::GetCurrentProcessId()));
    // Process id 0 must never count as running.
    CHECK(!processRunning(0));
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child {};
    wchar_t commandLine[] = L"cmd.exe /c exit 0";
    CHECK(::CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                           &startup, &child));
    // The child is waited for and its handle is still open, so processRunning has to look at
    // whether the process ended, not whether its object exists.
    if (child.hProcess) {
        ::WaitForSingleObject(child.hProcess, 30000);
        // Ended, even while a handle keeps its process object.
        CHECK(!processRunning(child.dwProcessId));
        ::CloseHandle(child.hThread);
        ::CloseHandle(child.hProcess);
    }

    // A plain top-level window is minimized through the window manager, then
    // restoreAndBringToFront must bring it back out of the minimized state and keep it visible.
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"CorvoWineTestWindow";
    ::RegisterClassW(&windowClass);
    const HWND window = ::CreateWindowExW(0, L"CorvoWineTestWindow", L"Corvo", WS_OVERLAPPEDWINDOW, 10, 10, 200,
                                          100, nullptr, nullptr, windowClass.hInstance, nullptr);
    CHECK(window != nullptr);
    if (!window)
        return;
    ::ShowWindow(window, SW_SHOWMINIMIZED);
    CHECK(::IsIconic(window));
    // The seam takes the window as an integer handle.
    restoreAndBringToFront(reinterpret_cast<std::uintptr_t>(window));
    CHECK(!::IsIconic(window));
    CHECK(::IsWindowVisible(window));
    ::DestroyWindow(window);
}

// A Windows mutex belongs to a thread: another thread waits for it, and when the owner ends without
// releasing it the next holder gets it with the news that it was abandoned.
void namedMutex()
{
    const std::u16string name = u"CorvoWineTest-mutex";
    NamedMutex first(name);
    // Locking again through the same object is refused with InvalidParameter rather than counted
    // as a nested hold.
    CHECK(first.lock() == NamedMutex::LockResult::Acquired);
    CHECK(first.lock() == NamedMutex::LockResult::Failed);
    CHECK_EQ(lastError(), Error::InvalidParameter);

    std::atomic<bool> taken {false};
    // The waiter blocks on the held mutex. The 200 ms pause gives it time to try, so taken still
    // being false shows that it waits.
    std::thread waiter([&] {
        NamedMutex second(name);
        if (second.lock() == NamedMutex::LockResult::Acquired)
            taken = true;
    });
    ::Sleep(200);
    CHECK(!taken);
    // Releasing lets the waiter acquire, and join makes its result visible before the check.
    CHECK(first.unlock());
    waiter.join();
    CHECK(taken);

    // Heap-allocated so that no destructor runs when the thread ends. The thread exits while
    // holding the mutex, and the next holder must be told it was abandoned.
    auto* leftBehind = new NamedMutex(name);
    std::thread dying([&] { CHECK(leftBehind->lock() == NamedMutex::LockResult::Acquired); });
    dying.join();
    NamedMutex next(name);
    CHECK(next.lock() == NamedMutex::LockResult::Abandoned);
    // After an abandoned takeover the new holder really owns the mutex: it can release it and
    // acquire it normally again.
    CHECK(next.unlock());
    CHECK(next.lock() == NamedMutex::LockResult::Acquired);
    CHECK(next.unlock());
    delete leftBehind; // its handle only; the mutex was taken over already
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    // Four arguments after the program name are required.
    if (!argv || argc < 5) {
        std::printf("usage: winplatform-wine-test <service exe> <scratch folder> <hypervisor 0|1> <64-bit prefix 0|1>\n");
        return 2;
    }
    const std::wstring serviceExe = argv[1];
    const std::wstring scratch = argv[2];
    // Any value other than "1" counts as false.
    const bool hypervisor = std::wcscmp(argv[3], L"1") == 0;
    const bool prefix64 = std::wcscmp(argv[4], L"1") == 0;

    // Order matters: registryReads writes the "Bytes" value that registryBufferTooSmall reads.
    runGroup("registry reads by type", registryReads);
    runGroup("registry buffer too small", registryBufferTooSmall);
    runGroup("registry write and delete", registryWriteAndDelete);
    runGroup("registry without a root", registryInvalidRoot);
    runGroup("registry views", [&] { registryViews(prefix64); });
    runGroup("service control", [&] { services(serviceExe); });
    runGroup("error texts", errorTexts);
    runGroup("elevation and shell launch", [&] { shell(serviceExe, scratch); });
    runGroup("system facts and window activation", [&] { system(hypervisor); });
    runGroup("named mutex", namedMutex);

    std::printf("%s: %d failure(s)\n", g_failures ? "FAILED" : "PASSED", g_failures);
    // Exits 1 if any check in any group failed, otherwise 0.
    return g_failures ? 1 : 0;
}
