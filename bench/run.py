#!/usr/bin/env python3
"""Start-up, story-switching and memory of the reader against its floors, offscreen and under Xvfb.

Builds nothing: give it a build folder whose bin/ holds the bench_* programs and txt/. See README.md here.
"""

import argparse
import array
import math
import os
import platform
import queue
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

RECORD_NAME = "浏览记录.txt"
QUORVEL, ENGINE, TOOLKIT = "bench_quorvel", "bench_engine_floor", "bench_toolkit_floor"
START_EVENTS = ("main", "app", "constructed", "shown", "loaded", "painted")
# A program that prints nothing for this long is stuck (the programs give up after 60 s themselves).
SILENCE_S = 90
EXIT_GRACE_S = 15
# Generating and gathering a large collection takes a while on a busy machine.
SEARCH_TIMEOUT_S = 3600

running = set()  # processes whose group must go when this script ends


def end_group(proc):
    """Stops the process group of a program this script spawned, then reaps the program."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            break
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            continue
        # The leader is gone; engine helpers may linger in its group for a moment.
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        break
    running.discard(proc)


def end_all(*_):
    for proc in list(running):
        end_group(proc)
    if _:
        sys.exit(130)


# ---------------------------------------------------------------------------------------------------------------
# Memory of a process tree, from /proc


def _kib(path, key):
    with open(path, encoding="ascii") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rfind(")") + 2 :].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
PFN_MASK = (1 << 55) - 1
PAGE_PRESENT = 1 << 63


def physical_pages(pid, pages):
    """Adds to pages the frame number of every resident page pid maps (from /proc/PID/pagemap, which shows frame
    numbers to root only). False when they cannot be read."""
    with open(f"/proc/{pid}/smaps", encoding="ascii", errors="replace") as smaps, \
            open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        start = end = 0
        for line in smaps:
            head = line.split(None, 1)[0]
            if "-" in head and not head.endswith(":"):
                start, end = (int(x, 16) for x in head.split("-"))
            elif head == "Rss:" and int(line.split()[1]) > 0:
                # Only ranges with resident pages: the engine reserves terabytes of address space it never uses.
                pagemap.seek(start // PAGE_SIZE * 8)
                entries = array.array("Q")
                entries.frombytes(pagemap.read((end - start) // PAGE_SIZE * 8))
                for entry in entries:
                    if entry & PAGE_PRESENT:
                        frame = entry & PFN_MASK
                        if frame == 0:
                            return False
                        pages.add(frame)
    return True


def memory_of(pid):
    """Peak and current RSS of the main process, the PSS summed over it and all its descendants, and the tree's
    own memory (each physical page any of them maps, counted once), in KiB."""
    sample = {"hwm": _kib(f"/proc/{pid}/status", "VmHWM"), "rss": _kib(f"/proc/{pid}/status", "VmRSS")}
    tree = [pid] + descendants(pid)
    pss, counted, pages, readable = 0, 0, set(), True
    for member in tree:
        try:
            pss += _kib(f"/proc/{member}/smaps_rollup", "Pss")
            counted += 1
            readable = readable and physical_pages(member, pages)
        except OSError:
            pass  # gone meanwhile
    sample.update(pss=pss, processes=counted)
    if readable:
        sample["own"] = len(pages) * PAGE_SIZE // 1024
    return sample


# ---------------------------------------------------------------------------------------------------------------
# One run of one program


class Run:
    def __init__(self, program):
        self.program = program
        self.events = {}  # first time of each event, ms after spawn
        self.picks = []  # (ms to loaded, ms to painted or None, ms in the pick's own handler or None)
        self.memory = {}  # mark name -> sample
        self.failure = None
        self.failed_loads = 0  # picks whose story the pane reported as not loaded
        self.titles = None  # how many titles the window listed when it was shown


def run_program(bin_dir, program, args, env, log_path, settle_s):
    run = Run(program)
    with open(log_path, "w", encoding="utf-8", errors="replace") as log:
        spawned = time.monotonic()
        proc = subprocess.Popen(
            [str(bin_dir / program), *args],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=log,
            env=env,
            text=True,
            start_new_session=True,
        )
    running.add(proc)
    origin = spawned * 1000.0
    lines = queue.Queue()

    def read():
        for line in proc.stdout:
            lines.put(line)
        lines.put(None)

    threading.Thread(target=read, daemon=True).start()
    try:
        while True:
            try:
                line = lines.get(timeout=SILENCE_S)
            except queue.Empty:
                run.failure = f"silent for {SILENCE_S} s"
                break
            if line is None:
                break
            parts = line.split()
            if len(parts) < 2:
                continue
            name, fields = parts[0], dict(p.split("=", 1) for p in parts[2:] if "=" in p)
            try:
                at = float(parts[1])
            except ValueError:
                continue
            if name == "pick":
                painted = fields.get("painted", "none")
                if fields.get("ok") == "0":
                    run.failed_loads += 1
                handled = float(fields["handled"]) - at if "handled" in fields else None
                run.picks.append(
                    (float(fields["loaded"]) - at, None if painted == "none" else float(painted) - at, handled)
                )
            elif name == "mark":
                # The program idles until it reads a line: let it settle, then look at its memory.
                time.sleep(settle_s)
                run.memory[fields.get("at", "?")] = memory_of(proc.pid)
                proc.stdin.write("\n")
                proc.stdin.flush()
            elif name == "loaded" and fields.get("ok") == "0":
                run.failure = "the restored story did not load"
                break
            elif name == "error":
                run.failure = "reported " + " ".join(parts[2:])
            else:
                run.events.setdefault(name, at - origin)
                if name == "shown" and "titles" in fields:
                    run.titles = int(fields["titles"])
            if name in ("done", "error"):
                break
        try:
            proc.wait(timeout=EXIT_GRACE_S)
        except subprocess.TimeoutExpired:
            pass
        if run.failure is None and proc.returncode not in (0, None):
            run.failure = f"exit status {proc.returncode}"
        if run.failure is None and "done" not in run.events:
            run.failure = "ended without 'done'"
    except (BrokenPipeError, OSError) as error:
        run.failure = f"{type(error).__name__}: {error}"
    finally:
        end_group(proc)
    if run.failure:
        tail = Path(log_path).read_text(encoding="utf-8", errors="replace").splitlines()[-12:]
        print(f"  ! {program} {' '.join(args)}: {run.failure}", file=sys.stderr)
        for line in tail:
            print(f"    {line}", file=sys.stderr)
    return run


# ---------------------------------------------------------------------------------------------------------------
# Figures


def summary(values):
    """(median, q1, q3, p95) or None; quartiles and p95 interpolate between the sorted values."""
    values = sorted(v for v in values if v is not None)
    if not values:
        return None
    if len(values) == 1:
        return values[0], values[0], values[0], values[0]
    q1, _, q3 = statistics.quantiles(values, n=4, method="inclusive")
    p95 = statistics.quantiles(values, n=20, method="inclusive")[18]
    return statistics.median(values), q1, q3, p95


def cell(s, p95=False, digits=1):
    if s is None:
        return "-"
    text = f"{s[0]:.{digits}f} [{s[1]:.{digits}f}-{s[2]:.{digits}f}]"
    return text + (f" p95 {s[3]:.{digits}f}" if p95 else "")


def ratio(a, b):
    return f"{a[0] / b[0]:.2f}" if a and b and b[0] else "-"


def print_table(title, header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    print(title)
    for r in [header] + rows:
        print("  " + "  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())
    print()


MEMORY_FIGURES = (("hwm", "peak RSS, main"), ("rss", "settled RSS, main"), ("pss", "PSS, process tree"),
                  ("own", "own memory, process tree"))


def report(label, runs, options):
    starts = {p: [r for r in runs["start"] if r.program == p] for p in (QUORVEL, ENGINE, TOOLKIT)}
    switches = {p: [r for r in runs["switch"] if r.program == p] for p in (QUORVEL, ENGINE)}
    memories = {p: [r for r in runs["memory"] if r.program == p] for p in (QUORVEL, ENGINE)}

    def start(program, event):
        return summary(r.events.get(event) for r in starts[program])

    def switch(program, which):
        return summary(pick[which] for r in switches[program] for pick in r.picks)

    def mem(program, at, key):
        return summary(r.memory[at][key] / 1024.0 for r in memories[program] if key in r.memory.get(at, {}))

    def count_picks(program):
        return sum(len(r.picks) for r in switches[program])

    def missing_paints(program):
        return sum(1 for r in switches[program] for pick in r.picks if pick[1] is None)

    def growth(program, first, last, key):
        """Growth of the process tree from one mark to a later one, in per cent, each run on its own."""
        return summary(100.0 * (r.memory[last][key] / r.memory[first][key] - 1.0) for r in memories[program]
                       if key in r.memory.get(first, {}) and key in r.memory.get(last, {}))

    marks = options.memory_marks
    failed = sum(1 for group in runs.values() for r in group if r.failure)
    print(
        f"== {label}: {len(starts[QUORVEL])} start-up runs per program, {count_picks(QUORVEL)} picks "
        f"(floor {count_picks(ENGINE)}), {len(memories[QUORVEL])} memory runs of {marks[-1]} picks "
        f"(read after {', '.join(map(str, marks))}); {failed} failed runs"
    )
    print("   each figure: median [q1-q3] (inter-quartile range); ratio = median / the floor's median")
    print()
    rows = [
        ["start-up to shown (ms)", cell(start(QUORVEL, "shown")), "toolkit", cell(start(TOOLKIT, "shown")),
         ratio(start(QUORVEL, "shown"), start(TOOLKIT, "shown"))],
    ]
    for event in ("loaded", "painted"):
        a, b = start(QUORVEL, event), start(ENGINE, event)
        rows.append([f"start-up to {event} (ms)", cell(a), "engine", cell(b), ratio(a, b)])
    for which, name in ((0, "loaded"), (1, "painted")):
        a, b = switch(QUORVEL, which), switch(ENGINE, which)
        rows.append([f"switch to {name} (ms)", cell(a, p95=True), "engine", cell(b, p95=True), ratio(a, b)])
    # The part of a switch spent in the program's own pick handler, before the engine gets the event loop back.
    a, b = switch(QUORVEL, 2), switch(ENGINE, 2)
    rows.append(["switch: pick handler (ms)", cell(a, p95=True, digits=2), "engine", cell(b, p95=True, digits=2),
                 ratio(a, b)])
    for at, when in [("start", "after start")] + [(str(n), f"after {n} picks") for n in marks]:
        for key, name in MEMORY_FIGURES:
            a, b = mem(QUORVEL, at, key), mem(ENGINE, at, key)
            rows.append([f"{name}, {when} (MiB)", cell(a), "engine", cell(b), ratio(a, b)])
    # The growth that matters is the steady one, once the first stories have filled the engine's caches.
    for first, last in zip(marks, marks[1:]):
        for key, name in (("pss", "PSS"), ("own", "own memory")):
            a, b = growth(QUORVEL, str(first), str(last), key), growth(ENGINE, str(first), str(last), key)
            rows.append([f"{name} growth, picks {first} to {last} (%)", cell(a), "engine", cell(b), "-"])
    print_table(f"{label}: Quorvel against its floors", ["figure", "Quorvel", "floor", "", "ratio"], rows)
    failed_loads = {p: sum(r.failed_loads for r in switches[p]) for p in (QUORVEL, ENGINE)}
    if any(failed_loads.values()):
        print(f"  picks whose load failed: Quorvel {failed_loads[QUORVEL]}, engine floor {failed_loads[ENGINE]}\n")
    if missing_paints(QUORVEL) or missing_paints(ENGINE):
        print(f"  picks without a repaint within 2 s: Quorvel {missing_paints(QUORVEL)}, "
              f"engine floor {missing_paints(ENGINE)}\n")

    trees = [r.memory["start"]["processes"] for r in memories[QUORVEL] if "start" in r.memory]
    titles = sorted({r.titles for r in starts[QUORVEL] if r.titles is not None})
    rows = []
    for event in START_EVENTS:
        rows.append([event] + [cell(start(p, event)) for p in (QUORVEL, ENGINE, TOOLKIT)])
    print_table(
        f"{label}: where start-up goes, ms from spawn to each event"
        + (f" (Quorvel listed {'/'.join(map(str, titles))} titles when shown" if titles else " (")
        + (f"; its process tree: {max(trees)} processes)" if trees else ")"),
        ["event", "Quorvel", "engine floor", "toolkit floor"],
        rows,
    )


# ---------------------------------------------------------------------------------------------------------------
# One platform


def prepare_folder(bin_dir, parent):
    folder = Path(tempfile.mkdtemp(prefix="quorvel-bench-", dir=parent))
    shutil.copytree(bin_dir / "txt", folder / "txt")
    return folder


def bench_platform(bin_dir, qpa, options):
    env = dict(os.environ, QT_QPA_PLATFORM=qpa)
    if os.geteuid() == 0:
        # The engine's sandbox refuses root; the programs set this themselves as root, said here for the record.
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    folder = prepare_folder(bin_dir, options.folder_parent)
    logs = folder / "logs"
    logs.mkdir()
    runs = {"start": [], "switch": [], "memory": []}
    counter = [0]

    def one(program, args):
        # Every run starts from the same restored story; picks rewrite the record.
        (folder / RECORD_NAME).write_text(str(options.row), encoding="ascii")
        counter[0] += 1
        return run_program(bin_dir, program, args, env, logs / f"{counter[0]:04d}-{program}.log", options.settle)

    def stage(name, rounds, programs_args):
        print(f"  {qpa}: {name} ...", file=sys.stderr, flush=True)
        for _ in range(rounds):
            for program, args in programs_args:
                result = one(program, args)
                if name in runs:
                    runs[name].append(result)

    try:
        # One discarded round warms the file cache and the font cache.
        stage("warm-up", 1, [(QUORVEL, [str(folder), "start"]), (ENGINE, [str(folder), "start"]), (TOOLKIT, [])])
        # Alternating A, B, C, A, B, C... so slow phases of the machine fall on every program alike.
        if "start" in options.stages:
            stage("start", options.runs,
                  [(QUORVEL, [str(folder), "start"]), (ENGINE, [str(folder), "start"]), (TOOLKIT, [])])
        if "switch" in options.stages:
            per_run = math.ceil(options.picks / options.switch_runs)
            stage("switch", options.switch_runs,
                  [(QUORVEL, [str(folder), "switch", str(per_run)]),
                   (ENGINE, [str(folder), "switch", str(per_run)])])
        if "memory" in options.stages:
            marks = ",".join(map(str, options.memory_marks))
            stage("memory", options.memory_runs,
                  [(QUORVEL, [str(folder), "memory", marks]), (ENGINE, [str(folder), "memory", marks])])
    finally:
        if options.keep:
            print(f"  kept {folder}", file=sys.stderr)
        else:
            shutil.rmtree(folder, ignore_errors=True)
    label = {"offscreen": "offscreen (QT_QPA_PLATFORM=offscreen)",
             "xcb": "Xvfb (xvfb-run -a, QT_QPA_PLATFORM=xcb)"}[qpa]
    report(label, runs, options)


def bench_under_xvfb(options):
    """Runs this script again inside one Xvfb server, so the server's start is not in any figure."""
    if not shutil.which("xvfb-run"):
        print("== Xvfb: left out, xvfb-run is not installed (Debian package xvfb)\n")
        return
    script = os.path.abspath(__file__)
    command = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable, script, *options.argv,
               "--platforms", "xcb"]
    proc = subprocess.Popen(command, start_new_session=True)
    running.add(proc)
    proc.wait()
    running.discard(proc)
    if proc.returncode:
        print(f"== Xvfb: the run ended with status {proc.returncode}\n")


def bench_library(bin_dir, options):
    print("== library micro-benchmarks (bench_library; median of 9 batches, QElapsedTimer)")
    result = subprocess.run([str(bin_dir / "bench_library"), str(options.folder_parent)], capture_output=True,
                            text=True, timeout=300, check=False)
    for line in result.stdout.splitlines():
        print("  " + line)
    if result.returncode:
        print(f"  bench_library ended with status {result.returncode}: {result.stderr.strip()[-500:]}")
    print()


# ---------------------------------------------------------------------------------------------------------------
# Full-text search


def run_search_bench(bin_dir, args):
    """bench_search's lines, parsed: {"typing": {query: fields}, "memory": {at: fields}, "page": {shape: fields},
    name: fields}."""
    result = subprocess.run([str(bin_dir / "bench_search"), *args], capture_output=True, text=True,
                            timeout=SEARCH_TIMEOUT_S, check=False)
    figures = {"typing": {}, "memory": {}, "page": {}}
    for line in result.stdout.splitlines():
        parts = line.split()
        if not parts:
            continue
        fields = dict(p.split("=", 1) for p in parts[1:] if "=" in p)
        if parts[0] == "typing":
            figures["typing"][fields.get("query", "?")] = fields
        elif parts[0] == "memory":
            figures["memory"][fields.get("at", "?")] = fields
        elif parts[0] == "page":
            figures["page"][fields.get("shape", "?")] = fields
        else:
            figures[parts[0]] = fields
    if result.returncode:
        figures["failure"] = f"status {result.returncode}: {result.stderr.strip()[-500:]}"
    return figures


def generated_collection(build, bin_dir, stories):
    """A generated collection of that many stories in the build folder, made once and then reused."""
    folder = build / f"search-collection-{stories}"
    catalogue = folder / "catalogue.txt"
    if not catalogue.exists():
        print(f"  generating {stories} stories in {folder} ...", file=sys.stderr, flush=True)
        made = subprocess.run([str(bin_dir / "quorvel-collection"), "generate", str(stories), str(folder)],
                              capture_output=True, text=True, timeout=SEARCH_TIMEOUT_S, check=False)
        if made.returncode:
            shutil.rmtree(folder, ignore_errors=True)
            sys.exit(f"quorvel-collection generate failed: {made.stderr.strip()[-500:]}")
    return folder


def bench_search(build, bin_dir, options):
    if not (bin_dir / "bench_search").exists():
        print("== full-text search: left out, bench_search is not built\n")
        return
    print(f"== full-text search (bench_search): each query typed one character at a time, {options.search_rounds} "
          "times; a keystroke is one search of the prefix typed so far, for the 200 results a page lists")
    print("   figures in ms unless said; memory is this process's RSS / PSS (MiB) from /proc/self/smaps_rollup")
    print()
    columns = [("built collection", run_search_bench(bin_dir, [str(options.search_rounds)]))]
    if options.search_stories > 0:
        folder = generated_collection(build, bin_dir, options.search_stories)
        columns.append((f"generated {options.search_stories:,}",
                        run_search_bench(bin_dir, [str(folder / "catalogue.txt"), str(folder / "txt"),
                                                   str(options.search_rounds)])))

    def memory(figures, at):
        m = figures["memory"].get(at)
        return f"{float(m['rss_mib']):.1f} / {float(m['pss_mib']):.1f}" if m else "-"

    def typing(figures, query):
        t = figures["typing"].get(query)
        if not t:
            return "-"
        return f"{float(t['median_ms']):.3f} / {float(t['p95_ms']):.3f} / {float(t['max_ms']):.3f}"

    rows = [["stories listed"] + [c[1].get("collection", {}).get("titles", "-") for c in columns],
            ["titles searchable after"] + [c[1].get("titles", {}).get("ms", "-") for c in columns],
            ["texts gathered after (off the UI thread)"] + [c[1].get("gathered", {}).get("ms", "-") for c in columns],
            ["memory before gathering"] + [memory(c[1], "titles") for c in columns],
            ["memory after gathering"] + [memory(c[1], "gathered") for c in columns],
            ["held: texts / index (MiB)"] + [
                f"{c[1]['held']['texts_mib']} / {c[1]['held']['index_mib']}" if "held" in c[1] else "-"
                for c in columns]]
    queries = [q for q in columns[0][1]["typing"] if q != "(all)"]
    for query in queries:
        found = " / ".join(c[1]["typing"].get(query, {}).get("found", "-") for c in columns)
        rows.append([f"typing {query} (found {found}): median / p95 / max"] + [typing(c[1], query) for c in columns])
    rows.append(["every keystroke: median / p95 / max"] + [typing(c[1], "(all)") for c in columns])

    def page(figures, shape):
        p = figures["page"].get(shape)
        return f"{float(p['extract_ms']):.1f} / {float(p['normalise_ms']):.1f}" if p else "-"

    for shape, what in (("ampersands", "1 MB page of &"), ("head-pairs", "1 MB page of <head></head>"),
                        ("story-scaled", "a story scaled to 1 MB")):
        rows.append([f"{what}: text read / normalised"] + [page(c[1], shape) for c in columns])
    print_table("full-text search", ["figure"] + [c[0] for c in columns], rows)
    for name, figures in columns:
        if "failure" in figures:
            print(f"  bench_search on the {name}: {figures['failure']}\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", type=Path, help="the build folder (its bin/ holds the bench programs and txt/)")
    parser.add_argument("--runs", type=int, default=10, help="start-up runs per program (default 10)")
    parser.add_argument("--picks", type=int, default=200, help="switching picks per program in all (default 200)")
    parser.add_argument("--switch-runs", type=int, default=4, help="processes the picks are spread over (default 4)")
    parser.add_argument("--memory-runs", type=int, default=3, help="memory runs per program (default 3)")
    parser.add_argument("--memory-picks", default="100,1000",
                        help="pick counts after which memory is read again, ascending (default 100,1000; the "
                             "growth between each two is printed)")
    parser.add_argument("--settle", type=float, default=2.0, help="seconds of idling before a memory reading")
    parser.add_argument("--row", type=int, default=100, help="the row the reading record holds at every start")
    parser.add_argument("--platforms", default="offscreen,xvfb",
                        help="offscreen, xvfb or offscreen,xvfb (the default)")
    parser.add_argument("--stages", default="start,switch,memory",
                        help="which of start, switch and memory to run (default all three)")
    parser.add_argument("--folder-parent", type=Path, help="where the temporary program folder goes "
                        "(default: the build folder, so the record is written on the build's disk)")
    parser.add_argument("--keep", action="store_true", help="keep the program folder and the programs' logs")
    parser.add_argument("--search-rounds", type=int, default=20,
                        help="times each query is typed in the search table (default 20)")
    parser.add_argument("--search-stories", type=int, default=100000,
                        help="stories of the generated collection the search is also measured on, made once in the "
                             "build folder (default 100000; 0 leaves it out)")
    parser.add_argument("--search-only", action="store_true", help="print the full-text search table only")
    options = parser.parse_args()
    # The same choices again for the run inside Xvfb.
    options.argv = [str(options.build.resolve())]
    for name in ("runs", "picks", "switch_runs", "memory_runs", "memory_picks", "settle", "row", "stages",
                 "folder_parent"):
        if getattr(options, name) is not None:
            options.argv += ["--" + name.replace("_", "-"), str(getattr(options, name))]
    if options.keep:
        options.argv.append("--keep")
    try:
        options.memory_marks = [int(n) for n in options.memory_picks.split(",")]
    except ValueError:
        sys.exit("--memory-picks takes pick counts separated by commas, such as 100,1000")
    if not options.memory_marks or options.memory_marks[0] < 1 or options.memory_marks != sorted(
            set(options.memory_marks)):
        sys.exit("--memory-picks takes ascending pick counts of at least 1")
    options.stages = set(options.stages.split(","))
    if not options.stages or not options.stages <= {"start", "switch", "memory"}:
        sys.exit("--stages takes start, switch and memory, separated by commas")
    bin_dir = options.build.resolve() / "bin"
    options.folder_parent = (options.folder_parent or options.build).resolve()
    if options.search_only:
        bench_search(options.build.resolve(), bin_dir, options)
        return
    missing = [p for p in (QUORVEL, ENGINE, TOOLKIT, "bench_library", "txt") if not (bin_dir / p).exists()]
    if missing:
        sys.exit(f"{bin_dir} lacks {', '.join(missing)}: build the bench targets first")
    if min(options.runs, options.picks, options.switch_runs, options.memory_runs) < 1:
        sys.exit("--runs, --picks, --switch-runs and --memory-runs must be at least 1")

    signal.signal(signal.SIGTERM, end_all)
    signal.signal(signal.SIGINT, end_all)
    platforms = options.platforms.split(",")
    # "xcb" alone is the run inside Xvfb.
    if not set(platforms) <= {"offscreen", "xvfb"} and platforms != ["xcb"]:
        sys.exit("--platforms takes offscreen, xvfb or offscreen,xvfb")
    try:
        if platforms == ["xcb"]:
            # Inside xvfb-run: the Xvfb table only.
            bench_platform(bin_dir, "xcb", options)
            return
        print(f"machine: {platform.platform()}, {os.cpu_count()} CPUs; "
              f"{'root, engine sandbox off' if os.geteuid() == 0 else 'engine sandbox on'}\n")
        if "offscreen" in platforms:
            bench_platform(bin_dir, "offscreen", options)
        if "xvfb" in platforms:
            sys.stdout.flush()
            bench_under_xvfb(options)
        bench_library(bin_dir, options)
        # Last: generating the large collection writes to disk, which would disturb the other figures.
        bench_search(options.build.resolve(), bin_dir, options)
    finally:
        end_all()


if __name__ == "__main__":
    main()
