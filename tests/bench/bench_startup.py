#!/usr/bin/python3
"""Start-up time of the program to its mapped main window and to its first
complete paint, against three yardstick programs, under Xvfb.

The program and its peers are started in turn, run after run (a first run of
each is not counted), and the medians are set side by side:

  - the bare window: a default QMainWindow program, which loads the OpenGL
    driver stack for its window;
  - the bare window without OpenGL (QT_XCB_GL_INTEGRATION=none), like the
    program, which paints with the raster engine: the like-for-like peer;
  - a window with six menus, a label and a status bar, also without OpenGL.

Targets: the program maps its window in at most 2.5 times the bare window
without OpenGL and at most 1.5 times the window with menus; its first
complete paint (its widgets painted and flushed after the first expose)
comes at most 1.3 times its mapping time (in each run against that run's
mapping; the median of those ratios). Against the default bare window
the figure is printed for reference.

Each start of the program is a normal one: the lock file the last run left
(the watcher ends every program with SIGTERM) is removed before it.

Every program keeps start-up marks (UPSMONITOR_STARTUP_MARKS) on the
watcher's clock (bench_startwatch hands it the moment it started the
program), so the program's phases are printed with their shares, and each
program's first paint beside its mapping. Exit code 1 when a target is
missed.

    tests/bench/bench_startup.py [--build DIR] [--runs N]

DIR is the build tree (default: build/ beside tests/); it must hold
bin/upsmonitor and bench/bench_startwatch, bench/bench_bare_window and
bench/bench_menu_window. Needs Xvfb (tools/deps.sh installs it)."""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TARGET_RASTER = 2.5  # against the bare window without OpenGL
TARGET_MENUS = 1.5   # against the window with menus, a label and a status bar
TARGET_PAINT = 1.3   # first complete paint against the mapping


def free_display():
    for n in range(140, 200):
        if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
            return n
    raise SystemExit("bench_startup: no free X display number")


def start_xvfb():
    n = free_display()
    xvfb = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while not os.path.exists("/tmp/.X11-unix/X%d" % n):
        if time.monotonic() > deadline or xvfb.poll() is not None:
            raise SystemExit("bench_startup: Xvfb did not start")
        time.sleep(0.05)
    return xvfb, ":%d" % n


def program_folder(build, where):
    """The program with what lies next to it, in a folder of its own."""
    folder = os.path.join(where, "program")
    os.makedirs(folder)
    binary = os.path.join(build, "bin")
    shutil.copy2(os.path.join(binary, "upsmonitor"), folder)
    for name in ("Config", "fonts"):
        if os.path.isdir(os.path.join(binary, name)):
            shutil.copytree(os.path.join(binary, name), os.path.join(folder, name))
    shutil.copy2(os.path.join(binary, "language.json"), folder)
    os.makedirs(os.path.join(folder, "ipc"))
    return folder


def clear_instance_lock(ipc):
    """Removes the single-instance lock file the last run left behind.

    The lock file stays after each run (only the lock on it goes with the
    process); each measured start makes it afresh, as on a new machine."""
    for name in os.listdir(ipc):
        if name.startswith("EYMH.lock"):
            os.remove(os.path.join(ipc, name))


def measure(watch, title, command, cwd, env):
    out = subprocess.run([watch, title, "20000"] + command, cwd=cwd, env=env,
                         capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        raise SystemExit("bench_startup: %s: %s" % (command[0], out.stderr.strip()))
    return float(out.stdout.strip())


def read_marks(path):
    """A program's start-up marks: [(name, ms since it was started)]."""
    marks = []
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                ms, _, name = line.strip().partition(" ")
                marks.append((name, float(ms)))
        os.remove(path)
    except (OSError, ValueError):
        return []
    return marks


def first_paint(marks):
    """When the first complete paint was flushed, or None."""
    for name, ms in marks:
        if name == "first paint":
            return ms
    return None


def phases(marks, mapped):
    """The time of each phase up to the shown window (from the mark before,
    the start for the first), then to the mapped window, then from the
    mapping to the first complete paint."""
    out, last = [], 0.0
    for name, ms in marks:
        if name in ("exposed", "first paint"):
            continue
        out.append((name, ms - last))
        last = ms
    out.append(("until the window maps", mapped - last))
    paint = first_paint(marks)
    if paint is not None:
        out.append(("mapped to first paint", paint - mapped))
    return out


def median(values):
    return statistics.median(values) if values else float("nan")


def verdict(value, target):
    return "met" if value <= target else "MISSED"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    watch = os.path.join(build, "bench", "bench_startwatch")
    bare = os.path.join(build, "bench", "bench_bare_window")
    menus = os.path.join(build, "bench", "bench_menu_window")
    for path in (watch, bare, menus, os.path.join(build, "bin", "upsmonitor")):
        if not os.access(path, os.X_OK):
            raise SystemExit("bench_startup: %s is not built" % path)

    xvfb, display = start_xvfb()
    try:
        with tempfile.TemporaryDirectory(prefix="bench-startup-") as where:
            folder = program_folder(build, where)
            marks_file = os.path.join(folder, "startup-marks.txt")
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                       TMPDIR=os.path.join(folder, "ipc"),
                       UPSMONITOR_PROMPT_LOG=os.path.join(folder, "prompts.txt"),
                       UPSMONITOR_STARTUP_MARKS=marks_file,
                       STARTWATCH_SETTLE_MS="400")
            env.pop("QT_XCB_GL_INTEGRATION", None)
            raster_env = dict(env, QT_XCB_GL_INTEGRATION="none")
            # (name, window title, command, folder, environment)
            peers = [
                ("upsmonitor", "ZEV", [os.path.join(folder, "upsmonitor")], folder, env),
                ("bare QMainWindow", "bare", [bare], where, env),
                ("bare, no OpenGL", "bare", [bare], where, raster_env),
                ("menus, label, status bar", "menus", [menus], where, raster_env),
            ]
            mapped = {name: [] for name, *_ in peers}
            painted = {name: [] for name, *_ in peers}
            paint_ratios = {name: [] for name, *_ in peers}  # each run's paint over its own mapping
            shares = {name: {} for name, *_ in peers}
            for run in range(args.runs + 1):
                for name, title, command, cwd, peer_env in peers:
                    if name == "upsmonitor":
                        clear_instance_lock(os.path.join(folder, "ipc"))
                    ms = measure(watch, title, command, cwd, peer_env)
                    marks = read_marks(marks_file)
                    if run == 0:  # the first run warms the caches and writes the settings files
                        continue
                    mapped[name].append(ms)
                    paint = first_paint(marks)
                    if paint is not None:
                        painted[name].append(paint)
                        paint_ratios[name].append(paint / ms)
                    for phase, phase_ms in phases(marks, ms):
                        shares[name].setdefault(phase, []).append(phase_ms)
    finally:
        xvfb.send_signal(signal.SIGTERM)
        xvfb.wait(10)

    load = os.getloadavg()[0]
    print("Start-up under Xvfb, %d alternating runs each (medians); load average %.1f" % (args.runs, load))
    # ratio: the median of each run's paint over its mapping
    print("  %-26s %9s %9s %7s   runs to the mapped window" % ("", "mapped", "painted", "ratio"))
    for name, *_ in peers:
        m, p = median(mapped[name]), median(painted[name])
        print("  %-26s %6.1f ms %6.1f ms %7.2f   %s" % (
            name + ":", m, p, median(paint_ratios[name]), " ".join("%.0f" % t for t in mapped[name])))

    program = median(mapped["upsmonitor"])
    raster = program / median(mapped["bare, no OpenGL"])
    menu = program / median(mapped["menus, label, status bar"])
    paint = median(paint_ratios["upsmonitor"])
    print("  upsmonitor against the bare window:          %5.2f   (for reference)" % (
        program / median(mapped["bare QMainWindow"])))
    print("  upsmonitor against the bare window, no GL:   %5.2f   target: at most %.1f   %s" % (
        raster, TARGET_RASTER, verdict(raster, TARGET_RASTER)))
    print("  upsmonitor against menus, label, status bar: %5.2f   target: at most %.1f   %s" % (
        menu, TARGET_MENUS, verdict(menu, TARGET_MENUS)))
    print("  upsmonitor's first paint against its mapping: %4.2f   target: at most %.1f   %s" % (
        paint, TARGET_PAINT, verdict(paint, TARGET_PAINT)))
    print("    (the median of each run's paint over that run's mapping; the painted median over the"
          " mapped median is %.2f)" % (median(painted["upsmonitor"]) / program))
    for name in ("upsmonitor", "menus, label, status bar", "bare, no OpenGL"):
        table, total = shares[name], median(mapped[name])
        if not table:
            continue
        print("  %s's phases (medians, share of its mapping time):" % name)
        for phase, values in table.items():
            ms = median(values)
            print("    %-32s %7.1f ms  %5.1f %%" % (phase, ms, 100.0 * ms / total))
    ok = raster <= TARGET_RASTER and menu <= TARGET_MENUS and paint <= TARGET_PAINT
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
