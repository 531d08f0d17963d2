#!/usr/bin/env python3
"""Checks that each DLL exports exactly the ten custom actions, by their plain names."""
import re
import subprocess
import sys

EXPECTED = sorted([
    "GenerateAndSetGUID", "SetInstallTimestamp", "SendInstallationStarted", "SendInstallationFinished",
    "SendVersionInstalled", "SendVersionUninstalled", "SendVersionUpdated", "SendVersionAlreadyInstalled",
    "SendSysInfo", "SendPAPInstall",
])
SYSTEM_DLLS = {"advapi32.dll", "kernel32.dll", "msi.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll",
               "version.dll", "winhttp.dll"}


def main(paths):
    failed = False
    for path in paths:
        dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", path], check=True, capture_output=True,
                              text=True).stdout
        table = dump.split("[Ordinal/Name Pointer] Table", 1)[1] if "[Ordinal/Name Pointer] Table" in dump else ""
        names = sorted(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)\s*$", table.split("\n\n", 1)[0], re.M))
        if names != EXPECTED:
            print(f"{path}: exports {names}, expected {EXPECTED}")
            failed = True
        if "file format pei-i386" not in dump:
            print(f"{path}: not a 32-bit PE file")
            failed = True
        # Statically linked runtime: nothing beyond what every Windows has.
        imports = {m.lower() for m in re.findall(r"DLL Name: (\S+)", dump)}
        if not imports <= SYSTEM_DLLS:
            print(f"{path}: unexpected imports {sorted(imports - SYSTEM_DLLS)}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
