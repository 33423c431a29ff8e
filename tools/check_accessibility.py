#!/usr/bin/env python3
"""Reads the reader as a screen reader does: over the accessibility bus (AT-SPI), with a screen reader said to be on.

A private session bus is started and told, as a desktop's screen reader tells it, that a screen reader is enabled
(org.a11y.Status.ScreenReaderEnabled at org.a11y.Bus, which starts at-spi2-core's accessibility bus). The reader is
started with nothing else set up for it, in a program folder of its own whose reading record names a story; it
must find out by itself that assistive technology is on. Over AT-SPI:

- the application's window is a frame named by the caption, Quorvel followed by the version;
- the title list, the buttons, the link, the page tabs, the status panels and the story pane have their names, and
  no shown control is without one;
- the story pane's document holds the recorded story's title and its paragraphs' text.

Needs Xvfb, dbus-daemon, at-spi2-core and Python's GObject bindings for AT-SPI (python3-gi, gir1.2-atspi-2.0). The
X server is the check's own, on a display number it picks itself, so checks and tests running beside it cannot
take its display. Every wait polls against a deadline, and the whole check ends by itself.

Usage: check_accessibility.py PROGRAM TXT_DIR CATALOGUE VERSION WORK_DIR [ROW]
"""
import html.parser
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time

RECORD = "浏览记录.txt"
TOTAL_SECONDS = 150
POLL_SECONDS = 0.2
# What assistive technology treats as a control, which must have a name when it is shown.
CONTROL_ROLES = {"push button", "toggle button", "check box", "radio button", "link", "list", "page tab",
                 "label", "status bar", "entry", "text", "combo box", "document web", "frame", "spin button",
                 "slider", "menu item", "tree", "table"}
DEADLINE = time.monotonic() + TOTAL_SECONDS


def fail(message):
    print("FAIL:", message, file=sys.stderr, flush=True)
    sys.exit(1)


def remaining():
    return DEADLINE - time.monotonic()


def wait_for(what, probe):
    """Polls probe until it returns something true, or fails once the check's deadline has passed."""
    last_error = None
    while remaining() > 0:
        try:
            found = probe()
            if found:
                return found
        except Exception as error:  # the tree changes under the reader: a node may vanish while it is read
            last_error = error
        time.sleep(POLL_SECONDS)
    fail(f"timed out waiting for {what}" + (f" (last error: {last_error})" if last_error else ""))


def wait_until_none(what, problem):
    """Polls problem, which says what is still wrong, until it says nothing; fails with its last word at the
    deadline."""
    last = "not looked at"
    while remaining() > 0:
        try:
            last = problem()
        except Exception as error:  # the tree changes under the reader: a node may vanish while it is read
            last = f"error while reading: {error}"
        if last is None:
            return
        time.sleep(POLL_SECONDS)
    fail(f"timed out waiting for {what}: {last}")


def end_group(process):
    """Ends a process started in a session of its own, with everything it started."""
    if process is None or process.poll() is not None:
        return
    for sig, grace in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        try:
            process.wait(timeout=grace)
            return
        except subprocess.TimeoutExpired:
            pass


class ReaderProcess:
    """The reader, started again when it could not reach the X server: on some machines Xvfb drops a share of new
    connections while they are being set up (bare libxcb connections too), and the reader, like any Qt program, then
    stops at once. Any other early end is a failure. Its output goes to a log, shown when the check fails."""

    ATTEMPTS = 3

    def __init__(self, executable, env, log_path):
        self._command, self._env, self._log_path = [executable], env, log_path
        self._attempts = 0
        self._process = None
        self._start()

    def _start(self):
        self._attempts += 1
        with open(self._log_path, "w", encoding="utf-8") as log:
            self._process = subprocess.Popen(self._command, env=self._env, stdout=log, stderr=subprocess.STDOUT,
                                             start_new_session=True)

    def log(self):
        with open(self._log_path, encoding="utf-8", errors="replace") as log:
            return log.read()

    def pid(self):
        return self._process.pid

    def running(self):
        """True while the reader runs; starts it again after a lost display, fails after any other end."""
        if self._process.poll() is None:
            return True
        # (With Qt's platform messages switched off, the lost display shows only as the platform plugin failing.)
        lost_display = any(sign in self.log() for sign in ("could not connect to display",
                                                           "no Qt platform plugin could be initialized"))
        if lost_display and self._attempts < self.ATTEMPTS:
            print(f"the reader could not reach the X server (start {self._attempts}); starting it again", flush=True)
            self._start()
            return False
        fail(f"the reader exited with status {self._process.returncode} (start {self._attempts})")

    def end(self):
        end_group(self._process)


class StoryPage(html.parser.HTMLParser):
    """The title and the paragraphs' text of a story page, as the page itself gives them."""

    def __init__(self):
        super().__init__()
        self.title = ""
        self.paragraphs = []
        self._open = None

    def handle_starttag(self, tag, attrs):
        if tag in ("h1", "p"):
            self._open = tag
            if tag == "p":
                self.paragraphs.append("")

    def handle_endtag(self, tag):
        if tag == self._open:
            self._open = None

    def handle_data(self, data):
        if self._open == "h1":
            self.title += data
        elif self._open == "p":
            self.paragraphs[-1] += data


def squeezed(text):
    return re.sub(r"\s+", "", text)


def recorded_story(catalogue, txt_dir, row):
    """The page the reader opens for a record holding row: listed row i is catalogue row i + 1."""
    with open(catalogue, encoding="utf-8") as file:
        rows = [line.rstrip("\r\n") for line in file][1:]
    stems = [entry.split("=", 1)[1].replace(".html", "") for entry in rows if "=" in entry]
    page = StoryPage()
    with open(os.path.join(txt_dir, stems[row] + ".html"), encoding="utf-8") as file:
        page.feed(file.read())
    if not page.title or not page.paragraphs:
        fail(f"the story page {stems[row]}.html has no title or no paragraph to look for")
    return page


def start_announcing(command, env, what):
    """Starts a server in a session of its own that announces where it listens on a pipe: (process, announcement)."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen([part.replace("{fd}", str(write_end)) for part in command], pass_fds=(write_end,),
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    announced = b""
    while not announced.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(0.0, min(20.0, remaining())))
        chunk = os.read(read_end, 1024) if ready else b""
        if not chunk:
            break
        announced += chunk
    os.close(read_end)
    if not announced.strip():
        end_group(server)
        fail(f"{what} did not start")
    return server, announced.decode().strip()


def say_screen_reader_on(address):
    """What a desktop's screen reader does when it starts; the accessibility bus is started by the request."""
    from gi.repository import Gio, GLib
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
    connection.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                         GLib.Variant("(ssv)", ("org.a11y.Status", "ScreenReaderEnabled", GLib.Variant("b", True))),
                         None, Gio.DBusCallFlags.NONE, 20000, None)
    reply = connection.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
                                 GLib.Variant("(ss)", ("org.a11y.Status", "ScreenReaderEnabled")),
                                 GLib.VariantType.new("(v)"), Gio.DBusCallFlags.NONE, 20000, None)
    if not reply.unpack()[0]:
        fail("the accessibility bus did not take ScreenReaderEnabled")
    connection.close_sync(None)


def program_folder(program, txt_dir, work, row):
    """The program beside its own txt/ and a reading record naming row, in a folder made for this check."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    def link_or_copy(source, target):
        try:
            os.link(source, target)
        except OSError:
            shutil.copy2(source, target)

    target = os.path.join(work, os.path.basename(program))
    link_or_copy(program, target)
    shutil.copytree(txt_dir, os.path.join(work, "txt"), copy_function=link_or_copy)
    with open(os.path.join(work, RECORD), "w", encoding="ascii") as file:
        file.write(str(row))
    return target


def subtree(node, skip=lambda node: False):
    """Every node under node, depth first, node included; the children of a node skip() picks are left out."""
    stack = [node]
    while stack:
        current = stack.pop()
        yield current
        if skip(current):
            continue
        count = current.get_child_count()
        children = [current.get_child_at_index(index) for index in range(count)]
        stack.extend(child for child in reversed(children) if child is not None)


def text_of(node):
    """The text a screen reader speaks for a node of the page: its name, else its own text."""
    name = node.get_name() or ""
    if name:
        return name
    try:
        return node.get_text(0, -1) or ""
    except Exception:
        return ""


def main():
    if len(sys.argv) not in (6, 7):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        sys.exit(2)
    program, txt_dir, catalogue, version, work = sys.argv[1:6]
    row = int(sys.argv[6]) if len(sys.argv) == 7 else 5
    story = recorded_story(catalogue, txt_dir, row)
    caption = "Quorvel" + version

    home = os.path.join(os.path.abspath(work), "home")
    executable = program_folder(os.path.abspath(program), txt_dir, os.path.abspath(work), row)
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700)
    # Only what a desktop session gives a program: no accessibility switch of Qt's or the engine's.
    env = {key: value for key, value in os.environ.items()
           if key not in ("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY",
                          "AT_SPI_BUS_ADDRESS", "QT_ACCESSIBILITY", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY",
                          "XAUTHORITY", "WAYLAND_DISPLAY")}
    env.update({"HOME": home, "XDG_RUNTIME_DIR": runtime, "XDG_DATA_HOME": os.path.join(home, "data"),
                "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_CACHE_HOME": os.path.join(home, "cache"),
                "QT_QPA_PLATFORM": "xcb", "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu --disable-logging",
                "QT_LOGGING_RULES": "qt.webenginecontext.debug=false;qt.qpa.*=false",
                # The accessibility bus keeps its status in the desktop's settings: here, in memory only.
                "GSETTINGS_BACKEND": "memory"})

    display = bus = reader = None
    try:
        display, number = start_announcing(["Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x1024x24",
                                            "-nolisten", "tcp"], env, "Xvfb")
        env["DISPLAY"] = ":" + number
        bus, address = start_announcing(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                         "--print-address={fd}"], env, "dbus-daemon")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ.update(DISPLAY=env["DISPLAY"], DBUS_SESSION_BUS_ADDRESS=address)
        for key in ("AT_SPI_BUS_ADDRESS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "XAUTHORITY"):
            os.environ.pop(key, None)
        say_screen_reader_on(address)

        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        Atspi.init()

        # The accessibility registry is up and answering before the reader starts.
        wait_for("the accessibility registry", lambda: Atspi.get_desktop(0) is not None and
                 Atspi.get_desktop(0).get_child_count() >= 0)
        reader = ReaderProcess(executable, env, os.path.join(work, "reader.log"))

        def application():
            if not reader.running():
                return None
            desktop = Atspi.get_desktop(0)
            for index in range(desktop.get_child_count()):
                candidate = desktop.get_child_at_index(index)
                if candidate is not None and candidate.get_process_id() == reader.pid():
                    return candidate
            return None

        app = wait_for("the reader on the accessibility bus", application)

        def window():
            for index in range(app.get_child_count()):
                top = app.get_child_at_index(index)
                if top is not None and top.get_name() == caption:
                    return top
            return None

        frame = wait_for(f"a window named {caption}", window)
        if frame.get_role_name() != "frame":
            fail(f"the window {caption} has the role {frame.get_role_name()!r}, not 'frame'")
        print(f"OK: the reader's window is a frame named {caption}")

        # The page's own nodes, and the list's items, are the page's and the catalogue's text, not controls.
        def inner(node):
            return node.get_role_name() in ("document web", "list")

        def story_pane():
            panes = [node for node in subtree(frame, inner)
                     if node.get_role_name() == "filler" and node.get_name() == "故事"]
            documents = [child for pane in panes for child in subtree(pane) if child.get_role_name() == "document web"]
            return documents[0] if documents else None

        document = wait_for("a story pane named 故事 holding a document", story_pane)
        title = squeezed(story.title)
        paragraphs = [squeezed(story.paragraphs[0]), squeezed(story.paragraphs[-1])]

        def story_read():
            text = "".join(squeezed(text_of(node)) for node in subtree(document) if node.get_child_count() == 0)
            return text if title in text and all(paragraph in text for paragraph in paragraphs) else None

        wait_for(f"the story {story.title} in the pane's document", story_read)
        print(f"OK: the story pane's document holds the title {story.title} and its first and last paragraphs")

        # With the story shown, every control is there with its name; what is missing is said if it stays so.
        def names_problem():
            nodes = [(node.get_role_name(), node.get_name() or "", node) for node in subtree(frame, inner)]
            named = {}
            for role, name, node in nodes:
                named.setdefault(role, {})[name] = node
            expected = {"list": {"标题列表"}, "push button": {"退出", "软件更新", "在线故事"}, "link": {"Pellicora"},
                        "page tab": {"关于"}, "status bar": {"状态栏"}}
            for role, wanted in expected.items():
                missing = wanted - set(named.get(role, {}))
                if missing:
                    return f"no {role} named {sorted(missing)}; {role}s found: {sorted(named.get(role, {}))}"
            if named["list"]["标题列表"].get_child_count() == 0:
                return "the title list has no titles"
            tabs = sorted(named["page tab"])
            if not any(name.startswith("Lumatel") and len(name) > len("Lumatel") for name in tabs):
                return f"the reading page's tab has no name of its own: {tabs}"
            status_bar = named["status bar"]["状态栏"]
            panels = [status_bar.get_child_at_index(index).get_name() for index in range(status_bar.get_child_count())]
            if len(panels) < 2 or not all(panels):
                return f"a status panel has no name: {panels}"
            unnamed = [f"{role} in {node.get_parent().get_role_name()} {node.get_parent().get_name()!r}"
                       for role, name, node in nodes if role in CONTROL_ROLES and not name
                       and (role != "label" or node.get_state_set().contains(Atspi.StateType.SHOWING))]
            # (A label with no text, such as the find bar's count before a search, is left out while hidden.)
            if unnamed:
                return f"controls without a name: {unnamed}"
            print(f"OK: the controls are named: 标题列表 ({named['list']['标题列表'].get_child_count()} titles), "
                  f"buttons {sorted(named['push button'])}, tabs {tabs}, status panels {panels}")
            return None

        wait_until_none("every control named", names_problem)
    except SystemExit:
        if reader is not None:
            print("The reader's output:\n" + reader.log()[-6000:], file=sys.stderr)
        raise
    finally:
        if reader is not None:
            reader.end()
        end_group(bus)
        end_group(display)
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
