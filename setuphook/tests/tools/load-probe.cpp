// Loads the DLL the way the installer does and resolves every custom action by its plain name; then,
// given a program that imports the DLL, checks that starting it ends with the DLL's refusal code.
//   load-probe <dll> [<importing program>]
#include <windows.h>

#include <cstdio>
#include <initializer_list>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2 && argc != 3)
        return 2;
    HMODULE dll = LoadLibraryW(argv[1]);
    if (!dll) {
        std::fprintf(stderr, "LoadLibrary failed: %lu\n", GetLastError());
        return 1;
    }
    int missing = 0;
    for (const char* name : {"GenerateAndSetGUID", "SetInstallTimestamp", "SendInstallationStarted",
                             "SendInstallationFinished", "SendVersionInstalled", "SendVersionUninstalled",
                             "SendVersionUpdated", "SendVersionAlreadyInstalled", "SendSysInfo", "SendPAPInstall"}) {
        if (!GetProcAddress(dll, name)) {
            std::fprintf(stderr, "missing export %s\n", name);
            ++missing;
        }
    }
    FreeLibrary(dll);
    if (missing)
        return 1;
    if (argc == 3) {
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process {};
        if (!CreateProcessW(argv[2], nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
            std::fprintf(stderr, "cannot start the importing program: %lu\n", GetLastError());
            return 1;
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        if (code != 0xDEADBEEF) {
            std::fprintf(stderr, "importing program exited with 0x%08lx\n", code);
            return 1;
        }
    }
    return 0;
}
