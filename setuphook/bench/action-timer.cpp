// Times one event action of the DLL against a bare WinHTTP POST of the same body to the same server.
//   action-timer once <dll>                       one SendInstallationStarted (the caller records its body)
//   action-timer compare <dll> <body> <url> <n>   n rounds of both, interleaved; prints the median of each
//                                                 and the median of the per-round ratios
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Action = UINT(WINAPI*)(unsigned long);

Action loadAction(const wchar_t* dllPath)
{
    HMODULE dll = LoadLibraryW(dllPath);
    if (!dll)
        return nullptr;
    return reinterpret_cast<Action>(reinterpret_cast<void*>(GetProcAddress(dll, "SendInstallationStarted")));
}

// The whole exchange the way a minimal client does it: open, connect, request, send, drain, status, close.
bool barePost(const std::wstring& host, INTERNET_PORT port, const std::wstring& path, std::vector<char>& body)
{
    bool ok = false;
    HINTERNET root = WinHttpOpen(L"bench", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0);
    HINTERNET connection = root ? WinHttpConnect(root, host.c_str(), port, 0) : nullptr;
    HINTERNET request = connection ? WinHttpOpenRequest(connection, L"POST", path.c_str(), nullptr,
                                                        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0)
                                   : nullptr;
    if (request
        && WinHttpAddRequestHeaders(request, L"Content-Type: application/octet-stream", static_cast<DWORD>(-1),
                                    WINHTTP_ADDREQ_FLAG_ADD)
        && WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body.data(), static_cast<DWORD>(body.size()),
                              static_cast<DWORD>(body.size()), 0)
        && WinHttpReceiveResponse(request, nullptr)) {
        char buffer[512];
        DWORD available = 0;
        while (WinHttpQueryDataAvailable(request, &available) && available > 0) {
            DWORD read = 0;
            if (!WinHttpReadData(request, buffer, available < sizeof buffer ? available : sizeof buffer, &read)
                || read == 0)
                break;
        }
        DWORD status = 0;
        DWORD size = sizeof status;
        ok = WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)
             && status == 200;
    }
    if (request)
        WinHttpCloseHandle(request);
    if (connection)
        WinHttpCloseHandle(connection);
    if (root)
        WinHttpCloseHandle(root);
    return ok;
}

double milliseconds(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency)
{
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The median resists the scheduling noise of a busy machine better than the mean.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 3 && std::wstring(argv[1]) == L"once") {
        const Action action = loadAction(argv[2]);
        return action && action(0) == 0 ? 0 : 1;
    }
    if (argc != 6 || std::wstring(argv[1]) != L"compare") {
        std::fputs("usage: action-timer once <dll> | compare <dll> <body> <url> <rounds>\n", stderr);
        return 2;
    }
    const Action action = loadAction(argv[2]);
    std::ifstream file(argv[3], std::ios::binary);
    std::vector<char> body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::wstring url = argv[4];
    const int rounds = _wtoi(argv[5]);
    if (!action || body.empty() || rounds <= 0)
        return 1;

    URL_COMPONENTS parts {};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts))
        return 1;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    const std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);

    // Warm both paths once (DLL-internal first-use costs, connection set-up in the server).
    action(0);
    barePost(host, parts.nPort, path, body);

    LARGE_INTEGER frequency, t0, t1;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> actionTimes, postTimes;
    int failures = 0;
    auto timeAction = [&] {
        QueryPerformanceCounter(&t0);
        action(0);
        QueryPerformanceCounter(&t1);
        actionTimes.push_back(milliseconds(t0, t1, frequency));
    };
    auto timePost = [&] {
        QueryPerformanceCounter(&t0);
        failures += barePost(host, parts.nPort, path, body) ? 0 : 1;
        QueryPerformanceCounter(&t1);
        postTimes.push_back(milliseconds(t0, t1, frequency));
    };
    // Alternating which side goes first cancels what one exchange leaves behind for the next
    // (server threads winding down, sockets closing).
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            timeAction();
            timePost();
        } else {
            timePost();
            timeAction();
        }
    }
    // Each round's two measurements share the machine's load of that moment; their ratio is the
    // figure least disturbed by other work on a shared machine.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < actionTimes.size(); ++i)
        ratios.push_back(actionTimes[i] / postTimes[i]);
    std::printf("action_ms %.3f\npost_ms %.3f\nratio %.3f\nfailed_posts %d\n", median(actionTimes), median(postTimes),
                median(ratios), failures);
    return failures == 0 ? 0 : 1;
}
