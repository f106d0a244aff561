#!/usr/bin/python3
"""Start-up time of the program to its mapped main window, against a bare
QMainWindow program, under Xvfb. Each program is started several times in
turn (a first run of each is not counted); the medians and their ratio are
printed with the target: the program takes at most 1.3 times as long as
the bare window. The program does not load the OpenGL driver stack for its
windows (it paints with the raster engine), a bare Qt program does; so the
bare window is also started without it (QT_XCB_GL_INTEGRATION=none) and the
ratio against that like-for-like yardstick is printed beside. The program's
own start-up marks (UPSMONITOR_STARTUP_MARKS) give the time of each of its
phases, printed with its share. Exit code 1 when the ratio misses the
target.

    tests/bench/bench_startup.py [--build DIR] [--runs N]

DIR is the build tree (default: build/ beside tests/); it must hold
bin/upsmonitor and bench/bench_startwatch and bench/bench_bare_window.
Needs Xvfb (tools/deps.sh installs it)."""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TARGET = 1.3
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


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


def measure(watch, title, command, cwd, env):
    out = subprocess.run([watch, title, "20000"] + command, cwd=cwd, env=env,
                         capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        raise SystemExit("bench_startup: %s: %s" % (command[0], out.stderr.strip()))
    return float(out.stdout.strip())


def read_marks(path):
    """The program's start-up marks: [(name, ms since the process started)]."""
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


def phases(marks, total):
    """The time of each phase: from the last mark (the process start for the
    first) to its own mark, and from the last mark to the mapped window."""
    out, last = [], 0.0
    for name, ms in marks:
        out.append((name, ms - last))
        last = ms
    out.append(("until the window maps", total - last))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    watch = os.path.join(build, "bench", "bench_startwatch")
    bare = os.path.join(build, "bench", "bench_bare_window")
    for path in (watch, bare, os.path.join(build, "bin", "upsmonitor")):
        if not os.access(path, os.X_OK):
            raise SystemExit("bench_startup: %s is not built" % path)

    xvfb, display = start_xvfb()
    try:
        with tempfile.TemporaryDirectory(prefix="bench-startup-") as where:
            folder = program_folder(build, where)
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                       TMPDIR=os.path.join(folder, "ipc"),
                       UPSMONITOR_PROMPT_LOG=os.path.join(folder, "prompts.txt"))
            program = os.path.join(folder, "upsmonitor")
            marks_file = os.path.join(folder, "startup-marks.txt")
            env["UPSMONITOR_STARTUP_MARKS"] = marks_file
            times = {"program": [], "bare": [], "bare, no OpenGL": []}
            raster_env = dict(env, QT_XCB_GL_INTEGRATION="none")
            shares, bare_shares = {}, {}
            for run in range(args.runs + 1):
                p = measure(watch, "ZEV", [program], folder, env)
                program_marks = read_marks(marks_file)
                b = measure(watch, "bare", [bare], where, env)
                bare_marks = read_marks(marks_file)
                r = measure(watch, "bare", [bare], where, raster_env)
                read_marks(marks_file)
                if run > 0:  # the first run warms the caches and writes the settings files
                    times["program"].append(p)
                    times["bare"].append(b)
                    times["bare, no OpenGL"].append(r)
                    for name, ms in phases(program_marks, p):
                        shares.setdefault(name, []).append(ms)
                    for name, ms in phases(bare_marks, b):
                        bare_shares.setdefault(name, []).append(ms)
    finally:
        xvfb.send_signal(signal.SIGTERM)
        xvfb.wait(10)

    program_median = statistics.median(times["program"])
    bare_median = statistics.median(times["bare"])
    ratio = program_median / bare_median
    print("Start-up to the mapped main window under Xvfb, %d runs each (medians)" % args.runs)
    print("  bare QMainWindow program: %7.1f ms  (runs: %s)" % (
        bare_median, " ".join("%.0f" % t for t in times["bare"])))
    raster_median = statistics.median(times["bare, no OpenGL"])
    print("  bare, no OpenGL:          %7.1f ms  (runs: %s)" % (
        raster_median, " ".join("%.0f" % t for t in times["bare, no OpenGL"])))
    print("  upsmonitor:               %7.1f ms  (runs: %s)" % (
        program_median, " ".join("%.0f" % t for t in times["program"])))
    print("  ratio: %.2f   target: at most %.1f   %s" % (ratio, TARGET, "met" if ratio <= TARGET else "MISSED"))
    print("  like for like (against the bare window without OpenGL): %.2f" % (program_median / raster_median))
    for title, table, total in (("upsmonitor", shares, program_median), ("bare window", bare_shares, bare_median)):
        if not table:
            continue
        print("  %s's phases (medians, share of its median):" % title)
        for name, values in table.items():
            ms = statistics.median(values)
            print("    %-32s %7.1f ms  %5.1f %%" % (name, ms, 100.0 * ms / total))
    return 0 if ratio <= TARGET else 1


if __name__ == "__main__":
    sys.exit(main())
