/*
 * Supplies the shared machinery of the POSIX emulation. It picks a system root folder from the
 * environment, keeps marker files that switch simulated refusals on, and stores the service table
 * as one key=value file per service under a flock-based lock. It also launches detached processes.
 * Files are replaced through a temporary file and a rename, so readers see either the old or the
 * new content, and log lines are appended with one write each. Services are tracked by process id
 * plus the kernel start time from /proc, so a reused pid is not mistaken for the recorded process;
 * functions named Unlocked expect the caller to hold ServiceTableLock.
 */
#include "StandInInternal.h"

#include <WinUtils/Platform/Services.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace WinPlatform::StandIn {

namespace Detail {

// Folds ASCII only. Bytes outside A-Z, including UTF-8 sequences, pass unchanged, so non-ASCII
// letters keep their case.
std::string foldCase(std::string_view text)
{
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Keeps letters, digits, '-' and '_', and writes every other byte as '%' plus two uppercase hex
// digits, e.g. "a.b" becomes "a%2Eb". The result never contains '/' or '.', so it is always one
// plain file name.
std::string encodeName(std::string_view name)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// Reads to end of file and retries reads interrupted by a signal. A read error after some data
// returns what was read so far; only a failed open gives nullopt.
std::optional<std::string> readFile(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

bool writeFileAtomically(const fs::path& path, std::string_view content)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // The pid in the temporary name keeps two processes that write the same target from sharing
    // one temporary file.
    const fs::path temporary = path.string() + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    const bool complete = written == content.size();
    ::close(fd);
    // rename replaces the target in one step, so a reader sees the old or the new file, never a
    // partial one. After a short write or a failed rename, the temporary is removed and the target
    // is left as it was.
    if (!complete || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Failures to create the folder, open the file or write are ignored; the caller gets no result.
void appendLine(const fs::path& path, std::string_view line)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::string text(line);
    text += '\n';
    // One write per line: O_APPEND keeps lines of concurrent writers whole.
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// Creates services/.lock if needed and blocks until it holds an exclusive flock, retrying when a
// signal interrupts the wait. If the file cannot be opened, m_fd stays negative and no lock is
// taken.
ServiceTableLock::ServiceTableLock()
{
    const fs::path dir = systemRoot() / "services";
    std::error_code ec;
    fs::create_directories(dir, ec);
    m_fd = ::open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd >= 0) {
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

ServiceTableLock::~ServiceTableLock()
{
    // Closing this descriptor, the only one opened for the lock here, drops the flock. O_CLOEXEC
    // keeps launched programs from inheriting it.
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

namespace {

// The name is case-folded before encoding, so "MyService" and "myservice" share one file.
fs::path serviceFile(const std::string& name)
{
    return systemRoot() / "services" / encodeName(foldCase(name));
}

// Turns a backslash into two backslashes and a newline into backslash-n, so every field stays on
// its own line of the service file.
std::string escapeField(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string unescapeField(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash followed by 'n' yields a newline, and followed by any other character yields
        // that character. A lone trailing backslash is kept as it is.
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

template<typename Number>
Number parseNumber(const std::string& text)
{
    Number value {};
    std::istringstream in(text);
    in >> value;
    // Unparsable text gives zero, e.g. "abc" or an empty value. Trailing text after a number is
    // ignored, so "12x" gives 12.
    return in.fail() ? Number {} : value;
}

} // namespace

// Lines without '=' are skipped and unknown keys are ignored. A later duplicate key overwrites an
// earlier one, except argument, which collects in file order. A file without a name line counts as
// no entry.
std::optional<ServiceEntry> readServiceUnlocked(const std::string& name)
{
    const auto content = readFile(serviceFile(name));
    if (!content)
        return std::nullopt;
    ServiceEntry entry;
    std::istringstream in(*content);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = unescapeField(std::string_view(line).substr(eq + 1));
        if (key == "name")
            entry.name = value;
        else if (key == "startType")
            entry.startType = parseNumber<std::uint32_t>(value);
        else if (key == "program")
            entry.program = value;
        else if (key == "argument")
            entry.arguments.push_back(value);
        else if (key == "processId")
            entry.processId = parseNumber<std::int64_t>(value);
        else if (key == "processStartTime")
            entry.processStartTime = parseNumber<std::uint64_t>(value);
        else if (key == "stopRequested")
            entry.stopRequested = value == "1";
    }
    if (entry.name.empty())
        return std::nullopt;
    return entry;
}

ErrorCode writeServiceUnlocked(const ServiceEntry& entry)
{
    // A nameless entry has no file name to go to and could not be read back.
    if (entry.name.empty())
        return Error::InvalidParameter;
    std::string content;
    content += "name=" + escapeField(entry.name) + "\n";
    content += "startType=" + std::to_string(entry.startType) + "\n";
    content += "program=" + escapeField(entry.program) + "\n";
    for (const auto& argument : entry.arguments)
        content += "argument=" + escapeField(argument) + "\n";
    content += "processId=" + std::to_string(entry.processId) + "\n";
    content += "processStartTime=" + std::to_string(entry.processStartTime) + "\n";
    content += std::string("stopRequested=") + (entry.stopRequested ? "1" : "0") + "\n";
    return writeFileAtomically(serviceFile(entry.name), content) ? Error::Success : Error::AccessDenied;
}

bool processElevated()
{
    // CORVO_ELEVATED=1, which shellExecute sets for runas launches, counts as elevated even when
    // the NotElevated marker exists. Otherwise the process is taken as elevated unless that marker
    // file is present.
    const char* elevated = std::getenv("CORVO_ELEVATED");
    if (elevated && std::string_view(elevated) == "1")
        return true;
    return !hasMarker(Marker::NotElevated);
}

std::optional<std::string> findProgram(const std::string& name)
{
    // A name containing '/' is only checked for existence, not for execute permission as PATH
    // candidates are.
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), F_OK) == 0 ? std::optional(name) : std::nullopt;
    const char* path = std::getenv("PATH");
    // Without PATH, a fixed default list is searched. Empty PATH entries are skipped rather than
    // meaning the current directory.
    std::istringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty())
            continue;
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

namespace {

// Any errno not listed here maps to ServiceRequestTimeout.
ErrorCode errorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return Error::FileNotFound;
    case EACCES:
    case EPERM:
        return Error::AccessDenied;
    case ENOMEM:
        return Error::NotEnoughMemory;
    default:
        return Error::ServiceRequestTimeout;
    }
}

// Each message is sent in one write; it is far smaller than PIPE_BUF, so it reaches the reader in
// one piece.
struct LaunchMessage
{
    char tag; // 'P': process id of the program, 'E': errno of a failed step
    std::int64_t value;
};

void sendMessage(int fd, char tag, std::int64_t value)
{
    const LaunchMessage message {tag, value};
    [[maybe_unused]] const ssize_t n = ::write(fd, &message, sizeof message);
}

} // namespace

// Double-forks so that the program is not a child of the caller and needs no reaping. The child
// starts a new session, forks the program, reports its pid and exits, and the caller reaps only
// that child. A close-on-exec pipe carries the 'P' and 'E' messages back.
LaunchResult launchDetached(const std::string& program, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& extraEnv, const fs::path& outputFile)
{
    // Everything the children need is prepared before fork: between fork and exec only
    // async-signal-safe calls are allowed (the caller may have other threads).
    std::vector<std::string> argStorage;
    argStorage.push_back(program);
    argStorage.insert(argStorage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : argStorage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStorage;
    // Compares variable names only, the text before '=', so an entry in extraEnv replaces an
    // inherited variable of the same name rather than adding a second one.
    const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    const auto overridden = [&](std::string_view entry) {
        return std::any_of(extraEnv.begin(), extraEnv.end(),
                           [&](const std::string& extra) { return nameOf(extra) == nameOf(entry); });
    };
    for (char** e = environ; e && *e; ++e) {
        if (!overridden(*e))
            envStorage.emplace_back(*e);
    }
    envStorage.insert(envStorage.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : envStorage)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::error_code ec;
    fs::create_directories(outputFile.parent_path(), ec);
    // Converted before fork, so the child only uses a string that already exists.
    const std::string output = outputFile.string();

    int pipeFds[2];
    // Both ends are close-on-exec. The write end vanishes when the program execs, which is what
    // ends the parent's read loop.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {errorFromErrno(errno), 0};

    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return {errorFromErrno(error), 0};
    }
    // setsid in the child detaches it from the caller's controlling terminal and process group, so
    // signals sent to the caller's terminal do not reach the program.
    if (child == 0) {
        ::close(pipeFds[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            sendMessage(pipeFds[1], 'E', errno);
            ::_exit(1);
        }
        if (grandchild > 0) {
            // The intermediate process exits at once, so the program is reparented away from the
            // caller.
            sendMessage(pipeFds[1], 'P', grandchild);
            ::_exit(0);
        }
        // The program: detached from the caller's terminal and pipes, default signal handling.
        const int in = ::open("/dev/null", O_RDONLY);
        // Opened without O_CLOEXEC because they are copied onto descriptors 0 to 2. If an open
        // fails, the inherited descriptor stays in place.
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (in >= 0)
            ::dup2(in, 0);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        // Ignored signal dispositions and the signal mask survive execve, so both are reset here
        // to defaults and to an empty mask.
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD, SIGQUIT})
            ::sigaction(sig, &defaultAction, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        // Reached only when execve failed; its errno goes back through the write end, which is
        // still open.
        sendMessage(pipeFds[1], 'E', errno);
        ::_exit(127);
    }

    ::close(pipeFds[1]);
    LaunchResult result;
    LaunchMessage message {};
    // The pipe closes once the intermediate process has exited and the program has exec'd (close-on-exec)
    // or died: everything worth knowing has arrived by then.
    for (;;) {
        // Reads whole messages until end of file; a read interrupted by a signal is retried.
        const ssize_t n = ::read(pipeFds[0], &message, sizeof message);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or a partial message ends the loop. Messages arrive in order, so an 'E' from
        // a failed exec, coming after the 'P', overrides the reported success.
        if (n != static_cast<ssize_t>(sizeof message))
            break;
        if (message.tag == 'P')
            result.processId = message.value;
        else if (message.tag == 'E')
            result.error = errorFromErrno(static_cast<int>(message.value));
    }
    ::close(pipeFds[0]);
    // Reaps the intermediate process, which exits right after its message, so no zombie is left
    // behind.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    // No message at all, e.g. when the intermediate process died before writing, counts as
    // ServiceRequestTimeout.
    if (result.error == Error::Success && result.processId == 0)
        result.error = Error::ServiceRequestTimeout;
    // On any failure the pid is zeroed, even when a 'P' arrived before an exec failure.
    if (result.error != Error::Success)
        result.processId = 0;
    return result;
}

} // namespace Detail

using namespace Detail;

fs::path systemRoot()
{
    // The explicit root variable wins, then XDG_DATA_HOME, then HOME, and finally /tmp; empty
    // values count as unset. The root is worked out again on each call, so every path follows the
    // environment of that moment.
    if (const char* root = std::getenv("CORVO_SYSTEM_ROOT"); root && *root)
        return fs::path(root);
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return fs::path(data) / "CorvoVPN" / "system-root";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "CorvoVPN" / "system-root";
}

namespace {

fs::path markerFile(Marker marker)
{
    // Each marker is a file in the system root, and only its presence counts.
    switch (marker) {
    case Marker::NotElevated:
        return systemRoot() / "not-elevated";
    case Marker::DenyServiceManager:
        return systemRoot() / "deny-service-manager";
    case Marker::ConsentDeclined:
        return systemRoot() / "consent-declined";
    }
    // Reached only for a value outside the enumerators; an empty path is then checked, which
    // normally does not exist.
    return {};
}

} // namespace

bool hasMarker(Marker marker)
{
    std::error_code ec;
    return fs::exists(markerFile(marker), ec);
}

void setMarker(Marker marker, bool present)
{
    const fs::path file = markerFile(marker);
    std::error_code ec;
    if (present)
        writeFileAtomically(file, "");
    else
        fs::remove(file, ec);
}

// Start types above Disabled are refused. The process fields of an existing entry are kept, so
// reinstalling a running service keeps track of its process, while name, start type, program and
// arguments come from entry.
ErrorCode installService(const ServiceEntry& entry)
{
    if (entry.name.empty() || entry.startType > StartType::Disabled)
        return Error::InvalidParameter;
    ServiceTableLock lock;
    ServiceEntry stored = entry;
    if (const auto existing = readServiceUnlocked(entry.name)) {
        stored.processId = existing->processId;
        stored.processStartTime = existing->processStartTime;
        stored.stopRequested = existing->stopRequested;
    }
    return writeServiceUnlocked(stored);
}

ErrorCode removeService(const std::string& name)
{
    // Removes the file under the lock; any process the entry recorded is left running.
    ServiceTableLock lock;
    std::error_code ec;
    return fs::remove(serviceFile(name), ec) ? Error::Success : Error::ServiceDoesNotExist;
}

std::optional<ServiceEntry> readService(const std::string& name)
{
    // Reads without the table lock. The rename in writeFileAtomically means the file is whole, but
    // a change may land right after the read.
    return readServiceUnlocked(name);
}

// Lets a service process record itself (pid above 0) or clear itself (0). A missing entry is
// created with defaultStartType, or Demand when that value is above Disabled. An empty program
// keeps the stored program and arguments.
ErrorCode recordServiceProcess(const std::string& name, std::int64_t processId, const std::string& program,
                               const std::vector<std::string>& arguments, std::uint32_t defaultStartType)
{
    if (name.empty() || processId < 0)
        return Error::InvalidParameter;
    ServiceTableLock lock;
    auto entry = readServiceUnlocked(name);
    if (!entry) {
        entry = ServiceEntry {};
        entry->name = name;
        entry->startType = defaultStartType <= StartType::Disabled ? defaultStartType : StartType::Demand;
    }
    if (!program.empty()) {
        entry->program = program;
        entry->arguments = arguments;
    }
    // Clearing is skipped when the recorded process is a different one that is still alive, so
    // only the live owner's record stays.
    if (processId == 0 && entry->processId != 0 && entry->processId != ::getpid() && processAlive(*entry))
        return Error::Success; // another, live instance owns the entry: a stale process must not clear it
    entry->processId = processId;
    // Recording also drops any stop request, so the new process starts out as Running.
    entry->processStartTime = processId ? processStartTime(processId) : 0;
    entry->stopRequested = false;
    return writeServiceUnlocked(*entry);
}

// Returns field 22 of /proc/<pid>/stat, the start time in clock ticks since boot. 0 means no
// usable process: the id is not positive, the file is unreadable, or the process is a zombie or
// dead.
std::uint64_t processStartTime(std::int64_t processId)
{
    if (processId <= 0)
        return 0;
    const auto stat = readFile("/proc/" + std::to_string(processId) + "/stat");
    if (!stat)
        return 0;
    // The command name may contain spaces and parentheses: fields are counted after the last ')'.
    const auto close = stat->rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat->substr(close + 1));
    std::string field;
    // Field 3 (state) is the first after ')'; field 22 (starttime) is the 20th.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        // State Z (zombie) or X (dead) means the process no longer runs even though its pid still
        // exists.
        if (i == 3 && (field == "Z" || field == "X"))
            return 0;
        if (i == 22)
            return parseNumber<std::uint64_t>(field);
    }
    return 0;
}

// EPERM from kill(pid, 0) still means the process exists. A recorded start time of 0 accepts any
// live process with that pid; otherwise the start times must match, so a pid reused by an
// unrelated process counts as dead.
bool processAlive(const ServiceEntry& entry)
{
    if (entry.processId <= 0)
        return false;
    if (::kill(static_cast<pid_t>(entry.processId), 0) != 0 && errno != EPERM)
        return false;
    const std::uint64_t started = processStartTime(entry.processId);
    if (started == 0)
        return false; // a zombie, or gone between the two checks
    return entry.processStartTime == 0 || entry.processStartTime == started;
}

// Blanks outside quotes separate arguments; quotes switch quoting and are dropped; backslashes are
// literal unless they come before a quote. For example, a "b c" d\"e gives a, b c and d"e, and ""
// alone gives one empty argument.
std::vector<std::string> splitCommandLine(std::string_view commandLine)
{
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = commandLine.size();
    while (i < n) {
        while (i < n && (commandLine[i] == ' ' || commandLine[i] == '\t'))
            ++i;
        if (i >= n)
            break;
        std::string argument;
        bool quoted = false;
        while (i < n && (quoted || (commandLine[i] != ' ' && commandLine[i] != '\t'))) {
            if (commandLine[i] == '\\') {
                std::size_t slashes = 0;
                while (i < n && commandLine[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                // Three backslashes and a quote give one backslash and a literal quote; four
                // backslashes and a quote give two backslashes, and the quote switches quoting.
                if (i < n && commandLine[i] == '"') {
                    // 2n backslashes + quote: n backslashes, quote toggles; 2n+1: n backslashes + literal quote.
                    argument.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(slashes, '\\');
                }
            } else if (commandLine[i] == '"') {
                // Inside quotes, a doubled quote is one literal quote, so "a""b" gives a"b.
                if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                    argument += '"'; // "" inside quotes is a literal quote
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                argument += commandLine[i++];
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

} // namespace WinPlatform::StandIn
