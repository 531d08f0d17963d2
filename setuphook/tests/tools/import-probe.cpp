// Links the DLL through its import table. The DLL must end this process before wmain runs.
#include <windows.h>

// The import library carries the plain export names, so the declaration is undecorated; the call below
// never happens, so the calling convention does not matter here.
extern "C" UINT SendSysInfo(unsigned long install);

int wmain(int argc, wchar_t**)
{
    // Referenced so that the linker keeps the import; never called.
    if (argc > 1000)
        return static_cast<int>(SendSysInfo(0));
    return 0;
}
