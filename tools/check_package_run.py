#!/usr/bin/env python3
"""Runs the packaged reader as an ordinary user: a pick survives a restart, and the reading record lands where it
belongs and nowhere else.

Installed (the Debian package unpacked into a temporary root, never into the machine): the record goes to the
user's data folder and nothing is written into the program folder. Portable (the archive unpacked into a folder
the user owns): the record goes beside the executable and nowhere else.

The pick is made by pick_story, the reader's own window clicked in-process; the restart is the packaged program
itself, started as a user would (through /usr/bin/quorvel for the install), and the engine's inspection endpoint
tells which story it shows. Run as root, both run as an ordinary user (setpriv), with the engine's sandbox on.

Usage: check_package_run.py PACKAGES_DIR VERSION PICK_STORY
"""
import json
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

RECORD = "浏览记录.txt"
USER = pwd.getpwnam("nobody").pw_uid if os.geteuid() == 0 else os.geteuid()


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def as_user(command):
    if os.geteuid() != 0:
        return command
    return ["setpriv", f"--reuid={USER}", f"--regid={USER}", "--clear-groups", "--"] + command


def give_to_user(path):
    if os.geteuid() == 0:
        for folder, dirs, files in os.walk(path):
            for name in [folder] + [os.path.join(folder, entry) for entry in dirs + files]:
                os.lchown(name, USER, USER)


def fresh_home(parent, name):
    home = os.path.join(parent, name)
    for folder in (home, os.path.join(home, "run")):
        os.mkdir(folder, 0o700)
    give_to_user(home)
    # Only what a desktop login would set, and nothing of this process (no sandbox switch).
    return home, {
        "PATH": "/usr/bin:/bin",
        "HOME": home,
        "USER": "nobody",
        "LANG": "C.UTF-8",
        "XDG_DATA_HOME": os.path.join(home, ".local/share"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": os.path.join(home, "run"),
        "QT_QPA_PLATFORM": "offscreen",
        "QT_LOGGING_RULES": "qt.webenginecontext.debug=false;qt.qpa.*=false",
        "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu --disable-logging",
    }


def snapshot(root):
    """Every entry under root with what a write would change."""
    entries = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            entries[os.path.relpath(path, root)] = (info.st_mode, info.st_size, info.st_mtime_ns, info.st_ino)
    return entries


def pick(picker, program_dir, row, env):
    result = subprocess.run(as_user([picker, program_dir, str(row)]), env=env, capture_output=True, text=True,
                            timeout=180)
    if result.returncode != 0:
        fail(f"picking row {row} in {program_dir} failed ({result.returncode}):\n{result.stderr}")
    return result.stdout.strip()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def restart_shows(command, env, expected_url):
    """Starts the reader, waits until its pane shows expected_url, then ends it."""
    port = free_port()
    reader = subprocess.Popen(as_user(command), env=dict(env, QTWEBENGINE_REMOTE_DEBUGGING=f"127.0.0.1:{port}"),
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        deadline = time.time() + 60
        urls = []
        while time.time() < deadline and reader.poll() is None:
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=2) as answer:
                    urls = [page.get("url", "") for page in json.load(answer)]
                if expected_url in urls:
                    return
            except OSError:
                pass
            time.sleep(0.5)
        if reader.poll() is not None:
            fail(f"{command[0]} exited early ({reader.returncode}):\n{reader.stderr.read()}")
        fail(f"{command[0]} did not restore {expected_url}; its pane shows {urls}")
    finally:
        if reader.poll() is None:
            reader.terminate()
            try:
                reader.wait(timeout=10)
            except subprocess.TimeoutExpired:
                reader.kill()
                reader.wait()


def records_under(root):
    return sorted(os.path.relpath(os.path.join(folder, name), root)
                  for folder, dirs, files in os.walk(root) for name in dirs + files if name == RECORD)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def check_installed(deb, picker, work):
    tree = os.path.join(work, "root")
    subprocess.run(["dpkg-deb", "-x", deb, tree], check=True)
    program_dir = os.path.join(tree, "usr/lib/quorvel")
    home, env = fresh_home(work, "home-installed")
    before = snapshot(tree)

    url = pick(picker, program_dir, 12, env)
    record = os.path.join(home, ".local/share/quorvel", RECORD)
    if not os.path.isfile(record) or read(record) != b"12":
        fail(f"after the pick, the user's data folder holds {records_under(home)}, not {record} with 12")
    restart_shows([os.path.join(tree, "usr/bin/quorvel")], env, url)
    if read(record) != b"12":
        fail(f"starting the installed reader changed the record to {read(record)!r}")
    if snapshot(tree) != before:
        changed = sorted(set(snapshot(tree).items()) ^ set(before.items()))
        fail(f"the installed reader wrote into its program folder: {changed}")
    if records_under(home) != [os.path.relpath(record, home)]:
        fail(f"records in the user's home: {records_under(home)}")
    print(f"OK: installed, as uid {USER}: row 12 restored ({url}) from {os.path.relpath(record, home)} in the "
          "user's home; program folder untouched")


def check_portable(archive, picker, work):
    unpacked = os.path.join(work, "portable")
    os.mkdir(unpacked)
    subprocess.run(["tar", "-xzf", archive, "-C", unpacked], check=True)
    folders = os.listdir(unpacked)
    if len(folders) != 1:
        fail(f"the archive has {folders} at its top, not one folder")
    top = os.path.join(unpacked, folders[0])
    program_dir = os.path.join(top, "bin")
    if not (os.path.isfile(os.path.join(program_dir, "Quorvel")) and os.path.isdir(os.path.join(program_dir, "txt"))):
        fail(f"the archive's {os.path.relpath(program_dir, unpacked)} lacks Quorvel beside txt/")
    give_to_user(unpacked)
    home, env = fresh_home(work, "home-portable")
    before = set(snapshot(top))

    url = pick(picker, program_dir, 7, env)
    record = os.path.join(program_dir, RECORD)
    if not os.path.isfile(record) or read(record) != b"7":
        fail(f"after the pick, the portable folder holds {records_under(top)}, not {RECORD} with 7 beside Quorvel")
    restart_shows([os.path.join(program_dir, "Quorvel")], env, url)
    added = set(snapshot(top)) - before
    if added != {os.path.relpath(record, top)}:
        fail(f"the portable reader added {sorted(added)} to its folder")
    if records_under(home) or os.path.exists(os.path.join(home, ".local/share/quorvel")):
        fail(f"the portable reader kept a record in the user's home: {records_under(home)}")
    print(f"OK: portable, as uid {USER}: row 7 restored ({url}) from the record beside the executable, "
          "nothing in the user's home")


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    packages, version, picker = sys.argv[1:]
    arch = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True, text=True).stdout
    deb = os.path.join(packages, f"quorvel_{version}_{arch.strip()}.deb")
    archive = os.path.join(packages, f"Quorvel-{version}-Linux.tar.gz")
    for package in (deb, archive):
        if not os.path.isfile(package):
            fail(f"no package {package}")
    # Resolved, so the paths given to the picker are the ones the program finds for itself.
    work = os.path.realpath(tempfile.mkdtemp(prefix="quorvel-package-run-"))
    try:
        os.chmod(work, 0o755)
        # The picker is copied where the ordinary user may run it; the build folder may be private to root.
        own_picker = os.path.join(work, "pick_story")
        shutil.copy(picker, own_picker)
        os.chmod(own_picker, 0o755)
        check_installed(deb, own_picker, work)
        check_portable(archive, own_picker, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
