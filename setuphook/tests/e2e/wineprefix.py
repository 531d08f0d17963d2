"""A private wine prefix for the setuphook tests: created once, driven with a persistent wineserver."""

import os
import shutil
import subprocess
import tempfile


class WinePrefix:
    def __init__(self, path, arch=None, headless=False):
        """`arch` "win64" makes a 64-bit prefix (32-bit programs run in its WOW64 half); by default wine
        decides. `headless` keeps wine off the X display: for programs that show nothing, so that no
        window of wine's own (a prefix update) takes the keyboard focus from GUI tests on that display."""
        self.path = os.path.abspath(path)
        self.env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
        if headless:
            self.env.pop("DISPLAY", None)
        self.env.update({
            "WINEPREFIX": self.path,
            "WINEDEBUG": "-all",
            # No Mono / Gecko installers: nothing here needs them, and they would prompt. No menu builder:
            # installed shortcuts stay in the prefix instead of landing in the user's desktop menus.
            "WINEDLLOVERRIDES": "mscoree,mshtml,winemenubuilder.exe=",
        })
        if arch:
            self.env["WINEARCH"] = arch

    def create(self):
        if os.path.exists(self.path):
            # A server left behind by an interrupted run would keep serving the deleted prefix.
            subprocess.run(["wineserver", "-k"], env=self.env, check=False, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=self.env, check=False, timeout=60)
            shutil.rmtree(self.path)
        os.makedirs(self.path)
        # A persistent server keeps each later wine start short.
        subprocess.run(["wineserver", "-p"], env=self.env, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.run(["wineboot", "-i"], timeout=300)

    def restart(self):
        """Ends every process of the prefix and starts its server again. A fresh 64-bit prefix of wine 8 is left
        with two service control managers on one pipe, each answering every other call from its own list."""
        self.close()
        subprocess.run(["wineserver", "-p"], env=self.env, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, check=False, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, check=False, timeout=60)

    def run(self, args, timeout=180):
        """Runs a program under wine. Output goes through files, not pipes: wine's helper processes
        (winedevice, services) inherit the handles and outlive the program, so a pipe would never close."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            result = subprocess.run(["wine"] + list(args), env=self.env, timeout=timeout, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err)
            out.seek(0)
            err.seek(0)
            result.stdout, result.stderr = out.read(), err.read()
        return result

    @staticmethod
    def windows_path(path):
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def import_registry(self, reg_text, work_dir):
        """Imports a .reg text (written as UTF-16 so any character survives) into the 64-bit view, where
        setuphook and the client read HKLM; wine's regedit is 32-bit and in a 64-bit prefix would write to
        WOW6432Node. In a 32-bit prefix the view option changes nothing."""
        reg_file = os.path.join(work_dir, "values.reg")
        with open(reg_file, "wb") as f:
            f.write(b"\xff\xfe" + reg_text.replace("\n", "\r\n").encode("utf-16-le"))
        result = self.run(["reg", "import", self.windows_path(reg_file), "/reg:64"])
        if result.returncode != 0:
            raise RuntimeError("reg import failed: %r" % result)
