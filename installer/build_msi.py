#!/usr/bin/env python3
"""Builds a CorvoVPN package from CorvoVPN.wxs with wixl: lists the client's deployable folder (all but the
program itself, which the recipe names) as a generated fragment, then links both. Used by the build and by
the package test, which builds further versions of the same recipe."""

import argparse
import os
import subprocess
import sys
import tempfile

PROGRAM = "corvovpn-gui.exe"
RECIPE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "CorvoVPN.wxs")


def next_build(version):
    """The lowest version Windows Installer tells apart from `version` (it compares three fields)."""
    fields = [int(f) for f in version.split(".")] + [0] * 4
    return f"{fields[0]}.{fields[1]}.{fields[2] + 1}.0"


def files_fragment(deploy_dir):
    listing = sorted(os.path.relpath(os.path.join(root, name), deploy_dir)
                     for root, _, names in os.walk(deploy_dir) for name in names)
    listing = [path for path in listing if path != PROGRAM]
    result = subprocess.run(["wixl-heat", "--var", "var.Payload", "-p", "./", "--directory-ref", "INSTALLDIR",
                             "--component-group", "ClientFiles"],
                            input="".join(f"./{path}\n" for path in listing), cwd=deploy_dir, check=True,
                            capture_output=True, text=True)
    return result.stdout


def build(deploy_dir, setuphook_dll, version, output):
    deploy_dir = os.path.abspath(deploy_dir)
    if not os.path.isfile(os.path.join(deploy_dir, PROGRAM)):
        raise SystemExit(f"{deploy_dir} holds no {PROGRAM}")
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    # wixl finds sources only by paths relative to where it runs: it runs beside links to its inputs.
    with tempfile.TemporaryDirectory() as work:
        os.symlink(deploy_dir, os.path.join(work, "payload"))
        os.symlink(os.path.abspath(setuphook_dll), os.path.join(work, "setuphook.dll"))
        with open(os.path.join(work, "client-files.wxs"), "w") as f:
            f.write(files_fragment(deploy_dir))
        subprocess.run(["wixl", "-a", "x64", "-D", f"Version={version}", "-D", f"NextBuild={next_build(version)}",
                        "-D", "SetuphookDll=setuphook.dll", "-D", "Payload=payload",
                        "-D", f"ClientExe=payload/{PROGRAM}", "-o", os.path.abspath(output), RECIPE,
                        "client-files.wxs"], cwd=work, check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deploy-dir", required=True, help="the client's deployable folder")
    parser.add_argument("--setuphook-dll", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    build(args.deploy_dir, args.setuphook_dll, args.version, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
