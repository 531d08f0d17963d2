#!/usr/bin/env python3
"""Completes a deployable folder of a Windows program built with the MinGW Qt SDK: the Qt DLLs, plugins and
QML modules it uses and the MinGW runtime DLLs, so that the folder starts on a Windows with nothing else.

What the program imports is read from the files themselves: the DLL names from the PE import tables
(objdump), the QML modules from qmlimportscanner over the program's QML sources. Every copied file is
scanned in turn, so plugins and QML module plugins bring their own DLLs. DLLs found in neither the SDK nor
the compiler's runtime folders are the system's own (kernel32, user32, ...) and stay out.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys

# Plugins loaded by name at run time, which no import table shows: the window system, the image
# formats of the interface's pictures (PNG is built in) and the window icon, and the network bearer.
PLUGINS = [
    "platforms/qwindows.dll",
    "imageformats/qwebp.dll",
    "imageformats/qico.dll",
    "bearer/qgenericbearer.dll",
]


def dll_imports(objdump, path):
    out = subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout
    return [line.split(":", 1)[1].strip() for line in out.splitlines() if line.strip().startswith("DLL Name:")]


def qml_modules(scanner, sdk_qml, sources):
    found = []
    for source in sources:
        kind = "-qmlFiles" if os.path.isfile(source) else "-rootPath"
        out = subprocess.run([scanner, kind, source, "-importPath", sdk_qml], check=True, capture_output=True,
                             text=True).stdout
        found += json.loads(out)
    paths = set()
    for entry in found:
        path = entry.get("path")
        if entry.get("type") == "module" and path and os.path.isdir(path):
            paths.add(os.path.realpath(path))
    # A module inside another one's folder comes with it.
    return sorted(p for p in paths if not any(p != o and p.startswith(o + os.sep) for o in paths))


def copy_file(source, target):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copy2(source, target)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dest", required=True, help="the folder holding the program")
    parser.add_argument("--program", required=True, help="the program's file name inside --dest")
    parser.add_argument("--sdk", required=True, help="the unpacked Qt SDK")
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--runtime-dir", action="append", default=[], help="folders of the MinGW runtime DLLs")
    parser.add_argument("--qml-source", action="append", default=[], help="folders of the program's QML")
    args = parser.parse_args()

    dest = os.path.abspath(args.dest)
    sdk_bin, sdk_qml = os.path.join(args.sdk, "bin"), os.path.join(args.sdk, "qml")
    pending = [os.path.join(dest, args.program)]

    for plugin in PLUGINS:
        copy_file(os.path.join(args.sdk, "plugins", plugin), os.path.join(dest, plugin))
        pending.append(os.path.join(dest, plugin))

    for module in qml_modules(os.path.join(sdk_bin, "qmlimportscanner"), sdk_qml, args.qml_source):
        relative = os.path.relpath(module, os.path.realpath(sdk_qml))
        for root, _, names in os.walk(module):
            for name in names:
                if name.endswith((".a", ".prl")):  # import libraries are for linking only
                    continue
                target = os.path.join(dest, "qml", relative, os.path.relpath(os.path.join(root, name), module))
                copy_file(os.path.join(root, name), target)
                if name.endswith(".dll"):
                    pending.append(target)

    seen = set()
    while pending:
        for name in dll_imports(args.objdump, pending.pop()):
            key = name.lower()
            if key in seen:
                continue
            seen.add(key)
            for folder in [sdk_bin] + args.runtime_dir:
                source = os.path.join(folder, name)
                if os.path.isfile(source):
                    copy_file(source, os.path.join(dest, name))
                    pending.append(os.path.join(dest, name))
                    break

    # Plugins and QML modules are looked up beside the program, not under the SDK's build prefix.
    with open(os.path.join(dest, "qt.conf"), "w") as conf:
        conf.write("[Paths]\nPrefix = .\nPlugins = .\nQml2Imports = qml\n")
    print(f"deployed {args.program} into {dest}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
