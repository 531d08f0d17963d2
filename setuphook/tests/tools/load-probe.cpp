// Loads the DLL the way the installer does and resolves every custom action by its plain name.
#include <windows.h>

#include <cstdio>
#include <initializer_list>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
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
    return missing == 0 ? 0 : 1;
}
