#!/usr/bin/env python3
"""Starts the reader against session buses that never answer, and measures when its window shows.

Each bus is a desktop's session bus gone wrong: a socket that takes connections and never reads them, a real
dbus-daemon stopped with SIGSTOP, and a bus that accepts the login and then sends signal messages without pause,
answering nothing. For each, the real reader is started under an X server of the check's own, in a program folder
whose reading record names a story, and the time from its start until its window is mapped is printed. A bus
that answers (a plain dbus-daemon) is measured beside them. The check fails when a window does not show at all
within the check's generous limit; the figures are for the record.

Needs Xvfb, dbus-daemon and xwininfo (x11-utils).

Usage: check_silent_bus.py PROGRAM TXT_DIR VERSION WORK_DIR
"""
import os
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_accessibility import ReaderProcess, end_group, fail, program_folder, start_announcing  # noqa: E402

# A window that has not shown by then never will: before the start kept its deadline, it took 60 s and more.
SHOW_LIMIT_SECONDS = 20


def pad(data, boundary):
    return data + b"\0" * (-len(data) % boundary)


def signal_message(serial):
    """A little-endian D-Bus signal with no body: path /, interface org.example.Noise, member Tick."""
    def field(code, kind, text):
        value = text.encode()
        return pad(bytes([code, 1]) + kind.encode() + b"\0" + struct.pack("<I", len(value)) + value + b"\0", 8)
    fields = field(1, "o", "/") + field(2, "s", "org.example.Noise") + field(3, "s", "Tick")
    fields = fields.rstrip(b"\0") + b"\0"  # the last field keeps its own terminator, not the padding after it
    header = b"l" + bytes([4, 0, 1]) + struct.pack("<III", 0, serial, len(fields))
    return pad(header + fields, 8)


class FakeBus:
    """A Unix socket in a folder of the check's own. 'silent' never accepts a connection; 'flood' accepts the
    login, then floods the connection with signals and answers no call."""

    def __init__(self, folder, kind):
        self.path = os.path.join(folder, f"{kind}-bus")
        self.kind = kind
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(self.path)
        self.server.listen(64)
        self.stopping = threading.Event()
        if kind == "flood":
            threading.Thread(target=self._serve, daemon=True).start()

    def address(self):
        return "unix:path=" + self.path

    def _serve(self):
        self.server.settimeout(0.2)
        while not self.stopping.is_set():
            try:
                client, _ = self.server.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            threading.Thread(target=self._flood, args=(client,), daemon=True).start()

    def _flood(self, client):
        received = b""
        client.settimeout(5)
        try:
            while b"BEGIN\r\n" not in received:
                chunk = client.recv(4096)
                if not chunk:
                    return
                received += chunk
            client.sendall(b"OK 0123456789abcdef0123456789abcdef\r\n")
            serial = 1
            while not self.stopping.is_set():
                client.sendall(b"".join(signal_message(serial + n) for n in range(64)))
                serial += 64
        except OSError:
            pass
        finally:
            client.close()

    def close(self):
        self.stopping.set()
        self.server.close()


def window_shown(display, caption):
    """Whether a window with the reader's caption is mapped on the display."""
    result = subprocess.run(["xwininfo", "-display", display, "-name", caption], capture_output=True, text=True)
    return result.returncode == 0 and "IsViewable" in result.stdout


def measure(executable, env, display, caption, log_path):
    reader = ReaderProcess(executable, env, log_path)
    started = time.monotonic()
    try:
        while time.monotonic() - started < SHOW_LIMIT_SECONDS:
            if reader.running() and window_shown(display, caption):
                return time.monotonic() - started
            time.sleep(0.02)
        print("The reader's output:\n" + reader.log()[-4000:], file=sys.stderr)
        return None
    finally:
        reader.end()


def main():
    if len(sys.argv) != 5:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        sys.exit(2)
    program, txt_dir, version, work = sys.argv[1:5]
    work = os.path.abspath(work)
    executable = program_folder(os.path.abspath(program), txt_dir, work, 5)
    caption = "Quorvel" + version
    home = os.path.join(work, "home")
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700)
    env = {key: value for key, value in os.environ.items()
           if key not in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON",
                          "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY")}
    env.update({"HOME": home, "XDG_RUNTIME_DIR": runtime, "XDG_DATA_HOME": os.path.join(home, "data"),
                "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_CACHE_HOME": os.path.join(home, "cache"),
                "QT_QPA_PLATFORM": "xcb", "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu --disable-logging",
                "QT_LOGGING_RULES": "qt.webenginecontext.debug=false;qt.qpa.*=false;quorvel.accessibility=true",
                "GSETTINGS_BACKEND": "memory"})

    display = daemon = None
    fakes = []
    figures = []
    try:
        display, number = start_announcing(["Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x1024x24",
                                            "-nolisten", "tcp"], env, "Xvfb")
        env["DISPLAY"] = ":" + number
        daemon, address = start_announcing(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                            "--print-address={fd}"], env, "dbus-daemon")
        buses = [("a bus that answers", address)]
        for kind in ("silent", "flood"):
            fakes.append(FakeBus(work, kind))
        buses += [("a socket that never answers", fakes[0].address()),
                  ("a bus that floods the connection with signals", fakes[1].address())]
        for number, (name, bus) in enumerate(buses):
            seconds = measure(executable, dict(env, DBUS_SESSION_BUS_ADDRESS=bus), env["DISPLAY"], caption,
                              os.path.join(work, f"reader-{number}.log"))
            if seconds is None:
                fail(f"with {name}, the window did not show within {SHOW_LIMIT_SECONDS} s")
            figures.append((name, seconds))
        # Last, the real daemon stopped: it takes connections into its backlog and reads nothing.
        os.killpg(daemon.pid, signal.SIGSTOP)
        seconds = measure(executable, dict(env, DBUS_SESSION_BUS_ADDRESS=address), env["DISPLAY"], caption,
                          os.path.join(work, "reader-stopped.log"))
        os.killpg(daemon.pid, signal.SIGCONT)
        if seconds is None:
            fail(f"with a stopped dbus-daemon, the window did not show within {SHOW_LIMIT_SECONDS} s")
        figures.append(("a dbus-daemon stopped with SIGSTOP", seconds))
    finally:
        for fake in fakes:
            fake.close()
        end_group(daemon)
        end_group(display)
    for name, seconds in figures:
        print(f"OK: window shown {seconds * 1000:.0f} ms after the start, with {name}")


if __name__ == "__main__":
    main()
