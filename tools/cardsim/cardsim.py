#!/usr/bin/python3
"""cardsim: a simulated UPS network card, for tests and demonstrations.

It serves the card's eight HTTP paths on a loopback address (form-encoded
POST requests, JSON answers, two file downloads), keeps the UPS's values and
settings (cardanswers.py, cardmap.py), deciphers and applies settings edits
(paramcipher.py), records every request, and can misbehave on purpose (fault
modes). See README.md for the command line, the control channel and the
answers.
"""

import os

# The parent as early as possible: the simulator ends when it changes.
PARENT_PID = os.getppid()

import argparse  # noqa: E402
import ipaddress  # noqa: E402
import json  # noqa: E402
import re  # noqa: E402
import selectors  # noqa: E402
import socket  # noqa: E402
import sys  # noqa: E402
import time  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(1, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import cardmap  # noqa: E402
import paramcipher  # noqa: E402
import simbase  # noqa: E402
from cardanswers import (NON_JSON, PATHS, REASONS, Answer, Card, Request,  # noqa: E402
                         classify, error_page)

MAX_HEADER = 64 * 1024
MAX_BODY = 1024 * 1024
DEFAULT_LATE_MS = 2500       # above the program's 2000 ms wait
DEFAULT_STATUS = 500
LOGIN_USER = "apiLogin"
LOGIN_TEXT = "Xbe8153_"      # the card's login text; the program sends its MD5 digest

# --------------------------------------------------------------------------
# Fault modes
# --------------------------------------------------------------------------

FAULT_NAMES = ("late", "refuse", "status", "nonjson", "array", "nodata", "noparams",
               "nokeys", "extra", "hangup")
FAULT_ALIASES = {"http": "status", "error": "status", "text": "nonjson", "json-array": "array",
                 "close": "hangup"}
SELECTORS = set(PATHS.values())
_FAULT_RE = re.compile(r"^(?P<name>[a-z-]+)(?::(?P<arg>[^@*]+))?"
                       r"(?:@(?P<sel>[A-Za-z0-9]+(?:/[A-Za-z0-9]+)*))?(?:\*(?P<count>[0-9]+))?$",
                       re.IGNORECASE)
# Containers of the answers' payload ("noparams").
CONTAINERS = ("params", "modeData", "devList", "alarmList", "records", "stsData")


class Fault:
    """One fault mode: NAME[:ARG][@SEL[/SEL...]][*COUNT]; SEL is a request
    kind number or a path name (login, about, devices, home, ups, curalarm,
    hisalarm, data)."""

    def __init__(self, text):
        m, name = simbase.match_fault(_FAULT_RE, text, FAULT_NAMES, FAULT_ALIASES)
        self.name = name
        self.arg = m.group("arg")
        self.kinds, self.paths = set(), set()
        for sel in (m.group("sel") or "").split("/"):
            if not sel:
                continue
            if sel.isdigit():
                self.kinds.add(int(sel))
            elif sel.lower() in SELECTORS:
                self.paths.add(sel.lower())
            else:
                raise ValueError("unknown request in fault entry: %r" % sel)
        self.count = int(m.group("count")) if m.group("count") else None
        if self.arg is not None:
            if name in ("late", "refuse", "status"):
                try:
                    value = int(self.arg)
                except ValueError:
                    raise ValueError("bad argument in fault entry: %r" % text) from None
                if name == "status" and not 100 <= value <= 599:
                    raise ValueError("HTTP status out of range: %r" % text)
            elif name not in ("nokeys", "extra"):
                raise ValueError("fault %s takes no argument" % name)
        if name == "refuse" and (self.kinds or self.paths or self.count is not None):
            raise ValueError("refuse takes neither @ nor *")

    @property
    def selective(self):
        return bool(self.kinds or self.paths)

    def matches(self, kinds, path):
        if not self.selective:
            return True
        return path in self.paths or bool(self.kinds & kinds)

    def keys(self):
        return [k for k in (self.arg or "").split("+") if k]

    def __str__(self):
        s = self.name
        if self.arg is not None:
            s += ":" + self.arg
        sel = sorted(self.paths) + [str(k) for k in sorted(self.kinds)]
        if sel:
            s += "@" + "/".join(sel)
        if self.count is not None:
            s += "*%d" % self.count
        return s


def parse_faults(text):
    return simbase.parse_fault_list(text, Fault)

# --------------------------------------------------------------------------
# Answer faults
# --------------------------------------------------------------------------


DEFAULT_MISSING = {13: ["token"], 11: ["id", "version"], 1: ["proto"], 3: ["event"],
                   16: ["event"], 2: ["current", "info", "pages", "total"],
                   18: ["current", "info", "pages", "total"]}


def _drop(value, names):
    if isinstance(value, dict):
        return {k: _drop(v, names) for k, v in value.items() if k not in names}
    if isinstance(value, list):
        return [_drop(v, names) for v in value]
    return value


# "extra" without names: a member that sorts before every value of the
# payload, so a reader by position sees every value one place later.
DEFAULT_EXTRA = {"params": "2_0_0", "modeData": "10000", "stsData": "10000", "module": "2000"}


def _payload(data, kinds):
    """The object of values in an answer's "data" and its kind of payload,
    or (None, None)."""
    for name in ("params", "modeData", "stsData"):
        if isinstance(data.get(name), dict):
            return data[name], name
    return (data, "module") if 10 in kinds else (None, None)


def spoil(obj, faults, kinds):
    """The JSON answer altered by the faults array, nodata, noparams, nokeys
    and extra."""
    for f in faults:
        if not isinstance(obj, dict):
            break
        if f.name == "nodata":
            obj.pop("data", None)
        elif f.name == "noparams" and isinstance(obj.get("data"), dict):
            for name in CONTAINERS:
                obj["data"].pop(name, None)
        elif f.name == "nokeys":
            names = f.keys() or [n for k in sorted(kinds) for n in DEFAULT_MISSING.get(k, [])]
            if names:
                obj = _drop(obj, set(names))
                continue
            # otherwise the last value (in name order) of the payload goes
            data = obj.get("data")
            if not isinstance(data, dict):
                continue
            target = next((data[n] for n in ("params", "modeData", "stsData") if n in data),
                          data if 10 in kinds else None)
            if isinstance(target, dict) and target:
                del target[max(target)]
        elif f.name == "extra" and isinstance(obj.get("data"), dict):
            target, payload = _payload(obj["data"], kinds)
            if target is None:
                continue
            # ids answer numbers, the data groups, status words and module
            # data texts
            value = 0 if payload == "params" else "0"
            for name in f.keys() or [DEFAULT_EXTRA[payload]]:
                target[name] = value
            sort = dict(sorted(target.items()))
            target.clear()
            target.update(sort)
    if any(f.name == "array" for f in faults):
        obj = [obj]
    return obj

# --------------------------------------------------------------------------
# The server
# --------------------------------------------------------------------------


class Conn:
    def __init__(self, sock, peer):
        self.sock, self.peer = sock, peer
        self.rx = bytearray()
        self.tx = bytearray()
        self.pending = False      # an answer is due later (late fault)
        self.close_after = False
        self.closed = False


class HttpError(Exception):
    def __init__(self, status):
        super().__init__(status)
        self.status = status


class Simulator:
    def __init__(self, args, card):
        self.args = args
        self.card = card
        self.loop = simbase.Loop(PARENT_PID, args.parent_watch, args.max_seconds, self.event)
        self.sel = self.loop.sel
        self.seq = 0
        self.listener = None
        self.port = args.port
        self.conns = set()
        self.log_file = open(args.log, "w", buffering=1, encoding="utf-8") if args.log else None
        self.control = None

    # ---- log --------------------------------------------------------------

    def log(self, line_type, **fields):
        if self.log_file:
            line = {"t": round(time.time(), 6), "type": line_type}
            line.update(fields)
            self.log_file.write(json.dumps(line, ensure_ascii=False) + "\n")

    def event(self, text):
        self.log("event", text=text)

    def after(self, seconds, fn):
        self.loop.after(seconds, fn)

    # ---- listening --------------------------------------------------------

    def address(self):
        host = self.args.host
        return "[%s]:%d" % (host, self.port) if ":" in host else "%s:%d" % (host, self.port)

    def listen(self):
        if self.listener is not None:
            return
        family = socket.AF_INET6 if ":" in self.args.host else socket.AF_INET
        sock = socket.socket(family, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind((self.args.host, self.port))
        sock.listen(16)
        sock.setblocking(False)
        self.port = sock.getsockname()[1]
        self.listener = sock
        self.sel.register(sock, selectors.EVENT_READ, lambda m: self.on_accept())
        self.event("listening %s" % self.address())

    def stop_listening(self):
        """Closes the listening socket and every connection: new connections
        are refused."""
        if self.listener is None:
            return
        self.sel.unregister(self.listener)
        self.listener.close()
        self.listener = None
        for conn in list(self.conns):
            self.close(conn)
        self.event("not listening")

    def apply_refuse(self):
        refusing = [f for f in self.card.faults if f.name == "refuse"]
        if refusing and self.listener is not None:
            self.stop_listening()
            for f in refusing:
                if f.arg is not None:
                    self.after(int(f.arg) / 1000.0, lambda f=f: self.end_refuse(f))
        elif not refusing and self.listener is None:
            self.listen()

    def end_refuse(self, fault):
        if fault in self.card.faults:
            self.card.faults.remove(fault)
            self.apply_refuse()

    def write_ready(self):
        if self.args.ready_file:
            tmp = self.args.ready_file + ".tmp%d" % os.getpid()
            with open(tmp, "w") as f:
                f.write(self.address() + "\n")
            os.replace(tmp, self.args.ready_file)
        print("cardsim: serving on http://%s" % self.address(), flush=True)

    # ---- connections ------------------------------------------------------

    def on_accept(self):
        while self.listener is not None:
            try:
                sock, peer = self.listener.accept()
            except (BlockingIOError, InterruptedError):
                return
            except OSError as exc:
                self.event("accept failed %s" % exc)
                return
            sock.setblocking(False)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            conn = Conn(sock, "%s:%d" % peer[:2])
            self.conns.add(conn)
            self.sel.register(sock, selectors.EVENT_READ, lambda m, c=conn: self.on_conn(c, m))

    def close(self, conn):
        if conn.closed:
            return
        conn.closed = True
        self.conns.discard(conn)
        try:
            self.sel.unregister(conn.sock)
        except (KeyError, ValueError):
            pass
        conn.sock.close()

    def on_conn(self, conn, mask):
        if mask & selectors.EVENT_WRITE:
            self.flush(conn)
        if conn.closed or not mask & selectors.EVENT_READ:
            return
        try:
            data = conn.sock.recv(65536)
            # Acknowledge at once: a client that writes head and body apart
            # would otherwise wait for the delayed acknowledgement.
            conn.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            data = b""
        if not data:
            self.close(conn)
            return
        conn.rx += data
        self.process(conn)

    def flush(self, conn):
        if conn.closed:
            return
        try:
            sent = conn.sock.send(conn.tx)
        except (BlockingIOError, InterruptedError):
            sent = 0
        except OSError:
            self.close(conn)
            return
        del conn.tx[:sent]
        if conn.tx:
            self.sel.modify(conn.sock, selectors.EVENT_READ | selectors.EVENT_WRITE,
                            lambda m, c=conn: self.on_conn(c, m))
            return
        self.sel.modify(conn.sock, selectors.EVENT_READ, lambda m, c=conn: self.on_conn(c, m))
        if conn.close_after:
            self.close(conn)
        elif conn.rx and not conn.pending:
            self.process(conn)

    def process(self, conn):
        while not conn.closed and not conn.pending and not conn.close_after and conn.rx:
            try:
                req = self.parse(conn)
            except HttpError as exc:
                self.event("bad request from %s: %d" % (conn.peer, exc.status))
                conn.rx.clear()
                conn.close_after = True
                self.send(conn, error_page(exc.status))
                return
            if req is None:
                return
            try:
                self.on_request(conn, req)
            except Exception as exc:  # a slip of the simulator must not end a test run
                import traceback
                traceback.print_exc()
                self.event("internal error %r" % exc)
                conn.pending = False
                conn.close_after = True
                self.send(conn, error_page(500))

    def parse(self, conn):
        """One complete request taken from the connection's buffer, or None
        when more bytes are needed."""
        end = conn.rx.find(b"\r\n\r\n")
        if end < 0:
            if len(conn.rx) > MAX_HEADER:
                raise HttpError(431)
            return None
        lines = bytes(conn.rx[:end]).decode("latin-1").split("\r\n")
        parts = lines[0].split(" ")
        if len(parts) != 3 or not parts[2].startswith("HTTP/1."):
            raise HttpError(400)
        headers = []
        for line in lines[1:]:
            name, sep, value = line.partition(":")
            if not sep or not name or name != name.strip():
                raise HttpError(400)
            headers.append([name, value.strip()])
        lower = {k.lower(): v for k, v in headers}
        pos = end + 4
        if "chunked" in lower.get("transfer-encoding", "").lower():
            body = bytearray()
            while True:
                eol = conn.rx.find(b"\r\n", pos)
                if eol < 0:
                    return None
                try:
                    size = int(bytes(conn.rx[pos:eol]).split(b";")[0], 16)
                except ValueError:
                    raise HttpError(400) from None
                if len(body) + size > MAX_BODY:
                    raise HttpError(413)
                if len(conn.rx) < eol + 2 + size + 2:
                    return None
                body += conn.rx[eol + 2:eol + 2 + size]
                pos = eol + 2 + size + 2
                if size == 0:
                    break
            body = bytes(body)
        else:
            try:
                length = int(lower.get("content-length", "0"))
            except ValueError:
                raise HttpError(400) from None
            if length < 0:
                raise HttpError(400)
            if length > MAX_BODY:
                raise HttpError(413)
            if len(conn.rx) < pos + length:
                return None
            body = bytes(conn.rx[pos:pos + length])
            pos += length
        del conn.rx[:pos]
        req = Request(parts[0], parts[1], parts[2], headers, body, conn.peer)
        connection = lower.get("connection", "").lower()
        if connection == "close" or (req.version == "HTTP/1.0" and connection != "keep-alive"):
            conn.close_after = True
        return req

    def on_request(self, conn, req):
        self.seq += 1
        req.seq = self.seq
        req.kinds = classify(req)
        try:
            body_text = req.body.decode("utf-8")
        except UnicodeDecodeError:
            body_text = req.body.decode("latin-1")
        cookie = req.cookies()
        self.log("request", seq=req.seq, peer=req.peer, method=req.method, path=req.target,
                 version=req.version, headers=req.headers, body=body_text,
                 form=[list(p) for p in req.form],
                 kind=min(req.kinds) if req.kinds else None,
                 token=req.header("Token"), cookie_token=cookie.get("PHPSESSID"),
                 token_ok=req.header("Token") == self.card.token)
        if req.method != "POST":
            answer = error_page(405)
            answer.headers.append(("Allow", "POST"))
            self.answer(conn, req, answer, [])
            return
        if req.pathname is None:
            self.answer(conn, req, error_page(404), [])
            return
        faults = self.card.take_faults(req.kinds, req.pathname)
        names = {f.name for f in faults}
        if "hangup" in names:
            self.log("answer", seq=req.seq, status=None, faults=[str(f) for f in faults],
                     note="connection closed without an answer")
            self.close(conn)
            return
        if "status" in names:
            code = next(f for f in faults if f.name == "status").arg
            answer = error_page(int(code) if code else DEFAULT_STATUS)
        elif "nonjson" in names:
            answer = Answer(text=NON_JSON)
        else:
            self.card.last_edit = None
            answer = self.card.answer(req, time.time())
            if 6 in req.kinds and self.card.last_edit is not None:
                self.log("edit", seq=req.seq, **self.card.last_edit)
            if answer.text is None:
                answer.obj = spoil(answer.obj, faults, req.kinds)
        late = next((f for f in faults if f.name == "late"), None)
        if late:
            conn.pending = True
            delay = int(late.arg) if late.arg else self.args.late_ms
            self.after(delay / 1000.0, lambda: self.answer(conn, req, answer, faults))
        else:
            self.answer(conn, req, answer, faults)

    def answer(self, conn, req, answer, faults):
        conn.pending = False
        if conn.closed:
            self.log("answer", seq=req.seq, status=None, faults=[str(f) for f in faults],
                     note="connection gone before the answer")
            return
        body = answer.body()
        self.log("answer", seq=req.seq, status=answer.status, faults=[str(f) for f in faults],
                 length=len(body), body=body.decode("utf-8"))
        self.send(conn, answer, body)

    def send(self, conn, answer, body=None):
        if body is None:
            body = answer.body()
        head = ["HTTP/1.1 %d %s" % (answer.status, REASONS.get(answer.status, "Status")),
                "Server: cardsim", "Content-Type: " + answer.ctype,
                "Content-Length: %d" % len(body),
                "Connection: " + ("close" if conn.close_after else "keep-alive")]
        head += ["%s: %s" % h for h in answer.headers]
        conn.tx += ("\r\n".join(head) + "\r\n\r\n").encode("latin-1") + body
        self.flush(conn)

    # ---- control channel --------------------------------------------------

    @staticmethod
    def _number(text):
        try:
            return int(text, 0)
        except ValueError:
            pass
        try:
            return float(text)
        except ValueError:
            return text

    def command(self, text):
        words = text.split()
        cmd = words[0].lower()
        card = self.card
        if cmd == "fault":
            card.faults = parse_faults(" ".join(words[1:]))
            self.apply_refuse()
            return ""
        if cmd == "refuse":
            card.faults = [f for f in card.faults if f.name != "refuse"]
            card.faults.append(Fault("refuse" + (":" + words[1] if len(words) > 1 else "")))
            self.apply_refuse()
            return ""
        if cmd == "listen":
            card.faults = [f for f in card.faults if f.name != "refuse"]
            self.apply_refuse()
            return ""
        if cmd == "set":
            vid = int(words[1])
            if not words[2:]:
                raise ValueError("no value")
            for i, v in enumerate(words[2:]):
                card.set_value(vid + i, self._number(v))
            return ""
        if cmd == "unset":
            for w in words[1:]:
                card.pinned.pop(int(w), None)
            return ""
        if cmd == "get":
            vid = int(words[1])
            count = int(words[2]) if len(words) > 2 else 1
            now = time.time()
            return " " + " ".join("-" if card.value(i, now) is None else card.text(i, now)
                                  for i in range(vid, vid + count))
        if cmd in ("alarms", "datalog", "hisalarms", "proto", "code"):
            setattr(card, cmd, int(words[1]))
            return ""
        if cmd in ("cardid", "version", "token"):
            value = text.split(None, 1)[1] if len(words) > 1 else ""
            setattr(card, {"cardid": "card_id"}.get(cmd, cmd), value)
            return ""
        if cmd == "status":
            return " listening=%d address=%s requests=%d edits=%d %s" % (
                self.listener is not None, self.address(), self.seq, card.edits,
                card.describe())
        if cmd == "log":
            self.event("mark " + " ".join(words[1:]))
            return ""
        if cmd == "quit":
            self.loop.stop()
            return ""
        raise ValueError("unknown command %r" % cmd)

    # ---- main loop --------------------------------------------------------

    def run(self):
        self.loop.install_signals()
        if self.args.control:
            self.control = simbase.ControlChannel(self.loop, self.args.control, self.command,
                                                  "cardsim")
        try:
            self.listen()
        except OSError as exc:
            raise SystemExit("cardsim: cannot listen on %s: %s" % (self.address(), exc))
        self.write_ready()
        self.apply_refuse()
        try:
            self.loop.run()
        finally:
            self.cleanup()

    def cleanup(self):
        self.event("exit")
        for conn in list(self.conns):
            self.close(conn)
        if self.listener is not None:
            self.listener.close()
        if self.control is not None:
            self.control.close()
        if self.log_file:
            self.log_file.close()

# --------------------------------------------------------------------------
# Command line
# --------------------------------------------------------------------------


def build_parser():
    p = argparse.ArgumentParser(prog="cardsim",
                                description="Simulated UPS network card (HTTP, JSON answers).")
    p.add_argument("--host", default="127.0.0.1", help="loopback address to serve on "
                   "(default 127.0.0.1; ::1 and other 127.x.y.z work too)")
    p.add_argument("--port", type=int, default=0, help="TCP port (default 0: any free port)")
    p.add_argument("--ready-file", help="file that receives ADDRESS:PORT served, once serving")
    p.add_argument("--control", help="UNIX socket of the control channel")
    p.add_argument("--log", help="request log file (JSON lines)")
    p.add_argument("--model", default=cardmap.DEFAULT_MODEL,
                   help="UPS model behind the card (default %(default)s; --list-models)")
    p.add_argument("--proto", type=int, help="card kind reported as \"proto\" (default: the "
                   "model's)")
    p.add_argument("--code", type=int, help="model code in home value 10069 (default: the "
                   "model's)")
    p.add_argument("--card-id", default="QX2401A00123", help="the card's id (\"id\" of the "
                   "about answer; a settings edit must carry it as \"sn\")")
    p.add_argument("--version", default="V2.1.08", help="the card's version text")
    p.add_argument("--token", help="login token handed out (default: random per start)")
    p.add_argument("--login-user", default=LOGIN_USER, help="user the login must name")
    p.add_argument("--login-text", default=LOGIN_TEXT,
                   help="text whose MD5 digest the login must carry as password")
    p.add_argument("--no-login-check", dest="login_check", action="store_false",
                   help="answer every login with the token")
    p.add_argument("--param-key", default=paramcipher.SETTINGS_KEY,
                   help="key of the settings edit cipher (default %(default)s)")
    p.add_argument("--default-key", default=paramcipher.DEFAULT_KEY,
                   help="cipher key used for an empty key (default %(default)s)")
    p.add_argument("--alarms", type=int, default=1, help="active alarms (default 1)")
    p.add_argument("--datalog", type=int, default=93, help="data log records (default 93)")
    p.add_argument("--hisalarms", type=int, default=47,
                   help="alarm history records (default 47)")
    p.add_argument("--fault", default="", help="fault modes at start: "
                   "NAME[:ARG][@SEL[/SEL]][*COUNT][,...]")
    p.add_argument("--late-ms", type=int, default=DEFAULT_LATE_MS,
                   help="delay of the fault 'late' (default %d)" % DEFAULT_LATE_MS)
    p.add_argument("--frozen", action="store_true", help="live values do not move")
    simbase.add_loop_options(p)
    p.add_argument("--print-map", action="store_true",
                   help="print the values served (Markdown) and exit")
    p.add_argument("--list-models", action="store_true", help="list the models and exit")
    return p


def main(argv=None):
    args = build_parser().parse_args(argv)
    if args.print_map:
        sys.stdout.write(cardmap.render())
        return 0
    if args.list_models:
        for m in cardmap.MODELS.values():
            print("%s proto=%d code=%d" % (m.name, m.proto, m.code))
        return 0
    if args.host == "localhost":
        args.host = "127.0.0.1"
    try:
        if not ipaddress.ip_address(args.host).is_loopback:
            raise SystemExit("cardsim: %s is no loopback address" % args.host)
    except ValueError:
        raise SystemExit("cardsim: %s is no IP address" % args.host) from None
    if args.model not in cardmap.MODELS:
        raise SystemExit("cardsim: unknown model %r (--list-models)" % args.model)
    try:
        faults = parse_faults(args.fault)
    except ValueError as exc:
        raise SystemExit("cardsim: %s" % exc)
    card = Card(cardmap.MODELS[args.model], args, time.time())
    card.faults = faults
    Simulator(args, card).run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
