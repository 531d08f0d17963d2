"""Private folders for a run of the client and the development service: home, profile, logs, temp folder
(the single-instance block lives there) and the stand-in system root, so that a run never touches the
user's own files or those of another run."""
import os
import tempfile

FOLDERS = (("HOME", "home"), ("XDG_CONFIG_HOME", "home/.config"), ("XDG_DATA_HOME", "home/.local/share"),
           ("XDG_CACHE_HOME", "home/.cache"), ("XDG_RUNTIME_DIR", "runtime"), ("TMPDIR", "tmp"),
           ("CORVO_SYSTEM_ROOT", "system-root"))


def private_environment(prefix):
    """Makes the folders under a new temporary root; returns the root and a copy of the environment
    pointing at them."""
    root = tempfile.mkdtemp(prefix=prefix)
    env = dict(os.environ)
    for variable, folder in FOLDERS:
        path = os.path.join(root, folder)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[variable] = path
    return root, env
