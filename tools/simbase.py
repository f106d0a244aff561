"""What the simulators in tools/ share: the event loop (timers, signals,
parent watch, time limit), the control channel (a UNIX stream socket taking
one command per line) and the Markdown tables of their documentation.

Standard library only."""

import heapq
import os
import selectors
import signal
import socket
import stat
import time


class Loop:
    """A single-threaded select loop. Callbacks registered on `sel` get the
    event mask; `after` runs a function later. The loop ends on SIGTERM,
    SIGINT, SIGHUP, `stop`, after `max_seconds`, and (with `parent_watch`)
    when the parent process `parent_pid` is gone."""

    def __init__(self, parent_pid, parent_watch, max_seconds, event):
        self.sel = selectors.DefaultSelector()
        self.timers = []
        self._seq = 0
        self.running = True
        self.parent_pid = parent_pid
        self.parent_watch = parent_watch
        self.deadline = time.monotonic() + max_seconds if max_seconds else None
        self.event = event      # event(text): a line for the simulator's log

    def after(self, seconds, fn):
        self._seq += 1
        heapq.heappush(self.timers, (time.monotonic() + seconds, self._seq, fn))

    def stop(self, *_):
        self.running = False

    def install_signals(self):
        """Signals end the loop; a signal also writes to a pipe, which wakes
        the select at once."""
        wake_r, wake_w = os.pipe()
        os.set_blocking(wake_r, False)
        os.set_blocking(wake_w, False)
        signal.set_wakeup_fd(wake_w)
        self.sel.register(wake_r, selectors.EVENT_READ, lambda _: os.read(wake_r, 512))
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, self.stop)
        signal.signal(signal.SIGPIPE, signal.SIG_IGN)

    def run(self, poll=None, due=None):
        """Serves until the loop ends. `poll(now)` runs every turn; `due()`
        gives the monotonic time at which it wants to run next (or None)."""
        while self.running:
            now = time.monotonic()
            while self.timers and self.timers[0][0] <= now:
                _, _, fn = heapq.heappop(self.timers)
                fn()
                now = time.monotonic()
            if poll:
                poll(now)
            if self.parent_watch and os.getppid() != self.parent_pid:
                self.event("parent gone")
                break
            if self.deadline and now >= self.deadline:
                self.event("max seconds reached")
                break
            timeout = 0.25
            for t in (self.timers[0][0] if self.timers else None, due() if due else None,
                      self.deadline):
                if t is not None:
                    timeout = min(timeout, max(0.0, t - now))
            for key, mask in self.sel.select(timeout):
                key.data(mask)


class ControlChannel:
    """A UNIX stream socket: a client sends lines and gets one answer line
    per command, "ok" followed by what `command(text)` returns, or "error
    <reason>" when it raises. A bad line never ends the simulator."""

    def __init__(self, loop, path, command, prog):
        self.loop, self.path, self.command = loop, path, command
        if os.path.exists(path) or os.path.islink(path):
            if not stat.S_ISSOCK(os.lstat(path).st_mode):
                raise SystemExit("%s: %s exists and is no socket" % (prog, path))
            os.unlink(path)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.bind(path)
        self.sock.listen(4)
        self.sock.setblocking(False)
        self.clients = {}
        loop.sel.register(self.sock, selectors.EVENT_READ, lambda _: self._accept())

    def _accept(self):
        try:
            conn, _ = self.sock.accept()
        except OSError:
            return
        conn.setblocking(False)
        self.clients[conn] = bytearray()
        self.loop.sel.register(conn, selectors.EVENT_READ, lambda _, c=conn: self._read(c))

    def _read(self, conn):
        try:
            data = conn.recv(4096)
        except OSError:
            data = b""
        if not data:
            self.loop.sel.unregister(conn)
            conn.close()
            del self.clients[conn]
            return
        buf = self.clients[conn]
        buf += data
        while b"\n" in buf:
            line, _, rest = bytes(buf).partition(b"\n")
            buf[:] = rest
            text = line.decode("utf-8", "replace").strip()
            if not text:
                continue
            self.loop.event("control %s" % text)
            try:
                answer = "ok" + self.command(text)
            except Exception as exc:  # any bad line gets an answer
                answer = "error " + (str(exc) or type(exc).__name__)
            try:
                conn.sendall((answer + "\n").encode())
            except OSError:
                pass

    def close(self):
        for conn in list(self.clients):
            conn.close()
        self.sock.close()
        try:
            os.unlink(self.path)
        except OSError:
            pass


def match_fault(pattern, text, names, aliases):
    """The match of one fault entry by pattern (a group "name" among them)
    and the fault it names (an alias gives the name it stands for);
    ValueError for an entry the pattern refuses or an unknown name."""
    m = pattern.match(text.strip())
    if not m:
        raise ValueError("bad fault entry: %r" % text)
    name = m.group("name").lower()
    name = aliases.get(name, name)
    if name not in names:
        raise ValueError("unknown fault: %r" % m.group("name"))
    return m, name


def parse_fault_list(text, fault):
    """A comma-separated list of fault entries, each made by fault(entry);
    "none" or "" gives no fault."""
    entries = [s.strip() for s in text.split(",") if s.strip()]
    if not entries or [s.lower() for s in entries] == ["none"]:
        return []
    return [fault(s) for s in entries]


def add_loop_options(parser):
    """The command line options of the loop: --max-seconds, --no-parent-watch."""
    parser.add_argument("--max-seconds", type=float, help="exit after this many seconds")
    parser.add_argument("--no-parent-watch", dest="parent_watch", action="store_false",
                        help="keep running when the parent process ends (by default the "
                             "simulator exits then)")


def markdown_table(head, rows):
    """A Markdown table; "|" inside a cell becomes "/"."""
    def cell(text):
        return str(text).replace("|", "/")
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    out += ["| " + " | ".join(cell(c) for c in row) + " |" for row in rows]
    return "\n".join(out) + "\n"
