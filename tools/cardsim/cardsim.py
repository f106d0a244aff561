#!/usr/bin/python3
"""cardsim: a simulated UPS network card, for tests and demonstrations.

It serves the card's eight HTTP paths on a loopback address (form-encoded
POST requests, JSON answers, two file downloads), keeps the UPS's values and
settings (cardmap.py), deciphers and applies settings edits (paramcipher.py),
records every request, and can misbehave on purpose (fault modes). See
README.md for the command line, the control channel and the answers.
"""

import os

# The parent as early as possible: the simulator ends when it changes.
PARENT_PID = os.getppid()

import argparse  # noqa: E402
import hashlib  # noqa: E402
import html  # noqa: E402
import ipaddress  # noqa: E402
import json  # noqa: E402
import re  # noqa: E402
import secrets  # noqa: E402
import selectors  # noqa: E402
import socket  # noqa: E402
import sys  # noqa: E402
import time  # noqa: E402
import urllib.parse  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(1, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import cardmap  # noqa: E402
import paramcipher  # noqa: E402
import simbase  # noqa: E402

PATHS = {
    "/api/login/index": "login",
    "/api/about/index": "about",
    "/api/system/deviceMgt": "devices",
    "/api/home/index": "home",
    "/api/device/ups": "ups",
    "/api/alarm/curalarm": "curalarm",
    "/api/alarm/hisAlarm": "hisalarm",
    "/api/data/index": "data",
}
MAX_HEADER = 64 * 1024
MAX_BODY = 1024 * 1024
DEFAULT_LATE_MS = 2500       # above the program's 2000 ms wait
DEFAULT_STATUS = 500
PAGE_SIZE_MAX = 100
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
        m = _FAULT_RE.match(text.strip())
        if not m:
            raise ValueError("bad fault entry: %r" % text)
        name = m.group("name").lower()
        name = FAULT_ALIASES.get(name, name)
        if name not in FAULT_NAMES:
            raise ValueError("unknown fault: %r" % m.group("name"))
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
# Requests
# --------------------------------------------------------------------------


class Request:
    def __init__(self, method, target, version, headers, body, peer):
        self.method, self.target, self.version = method, target, version
        self.headers, self.body, self.peer = headers, body, peer
        self.path = urllib.parse.urlsplit(target).path
        self.pathname = PATHS.get(self.path)
        try:
            text = body.decode("utf-8")
        except UnicodeDecodeError:
            text = body.decode("latin-1")
        # Standard form decoding: "+" reads as a blank, "%2B" as "+".
        self.form = urllib.parse.parse_qsl(text, keep_blank_values=True)
        self.fields = dict(self.form)
        self.seq = 0
        self.kinds = set()

    def header(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def cookies(self):
        out = {}
        for key, value in self.headers:
            if key.lower() == "cookie":
                for part in value.split(";"):
                    k, sep, v = part.strip().partition("=")
                    if sep:
                        out[k.strip()] = v.strip()
        return out

    @property
    def lang(self):
        return "en" if self.cookies().get("curlangF") == "en" else "cn"

    def indexed(self, name):
        """Values of the fields name[0], name[1] ... in index order."""
        found = []
        for key, value in self.form:
            m = re.fullmatch(re.escape(name) + r"\[(\d+)\]", key)
            if m:
                found.append((int(m.group(1)), value))
        return [v for _, v in sorted(found)]

    def keyed(self, name):
        """Keys of the fields name[KEY] in arrival order."""
        out = []
        for key, _ in self.form:
            m = re.fullmatch(re.escape(name) + r"\[(.*)\]", key)
            if m:
                out.append(m.group(1))
        return out


def classify(req):
    """The request kinds this request can be (3 and 16 look alike)."""
    p, f = req.pathname, req.fields
    action = f.get("action")
    if p == "login":
        return {13}
    if p == "about":
        return {11}
    if p == "devices":
        return {1}
    if p == "home":
        ids = set(req.indexed("params"))
        if any(re.fullmatch(r"2_0_200\d\d", i) for i in ids):
            return {8}
        if ids == {"2_0_1002", "2_0_10000", "2_0_10012", "2_0_10015"}:
            return {14}
        if ids == {"2_0_10000", "2_0_10016", "2_0_10037", "2_0_10049", "2_0_10051",
                   "2_0_10055", "2_0_10056"}:
            return {15}
        return {7}
    if p == "ups":
        if action == "edit":
            return {6}
        if action == "mod":
            return {10}
        mode = f.get("mode")
        return {{"sts": 4, "para": 5, "index": 7}.get(mode, 0)} - {0}
    if p == "curalarm":
        return {3, 16}
    if p == "hisalarm":
        return {17} if action == "download" else {18}
    if p == "data":
        return {9} if action == "download" else {2}
    return set()


class Answer:
    """An answer: a JSON value (obj) or a text, its status and headers."""

    def __init__(self, obj=None, text=None, status=200, ctype=None, headers=()):
        self.obj, self.text, self.status = obj, text, status
        self.ctype = ctype or ("application/json; charset=utf-8" if text is None
                               else "text/html; charset=utf-8")
        self.headers = list(headers)

    def body(self):
        if self.text is not None:
            return self.text.encode("utf-8")
        return json.dumps(self.obj, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


def ok(data, **extra):
    out = {"code": 0, "msg": "success"}
    out.update(extra)
    out["data"] = data
    return Answer(out)


def fail(msg):
    return Answer({"code": 1, "msg": msg, "data": {}})


REASONS = {200: "OK", 400: "Bad Request", 404: "Not Found", 405: "Method Not Allowed",
           413: "Payload Too Large", 431: "Request Header Fields Too Large",
           500: "Internal Server Error", 502: "Bad Gateway", 503: "Service Unavailable"}


def error_page(status):
    reason = REASONS.get(status, "Error")
    return Answer(text="<html>\r\n<head><title>%d %s</title></head>\r\n<body>\r\n<center><h1>"
                       "%d %s</h1></center>\r\n<hr><center>lighttpd</center>\r\n</body>\r\n"
                       "</html>\r\n" % (status, reason, status, reason), status=status)


NON_JSON = ("<br />\n<b>Fatal error</b>:  Maximum execution time of 30 seconds exceeded in "
            "<b>/www/api/device/ups.php</b> on line <b>212</b><br />\n")

# --------------------------------------------------------------------------
# The card
# --------------------------------------------------------------------------


class Card:
    """The card's state: identity, token, settings, pinned values, records."""

    def __init__(self, model, args, started):
        self.model = model
        self.proto = model.proto if args.proto is None else args.proto
        self.code = model.code if args.code is None else args.code
        self.card_id = args.card_id
        self.version = args.version
        self.token = args.token or secrets.token_hex(16)
        self.alarms = args.alarms
        self.datalog = args.datalog
        self.hisalarms = args.hisalarms
        self.frozen = args.frozen
        self.started = started
        self.login_user = args.login_user
        self.login_digest = hashlib.md5(args.login_text.encode("utf-8")).hexdigest()
        self.check_login = args.login_check
        self.param_key = args.param_key
        self.default_key = args.default_key
        self.settings = cardmap.initial_settings(model, self)
        self.pinned = {}
        self.home = cardmap.home_vars(model)
        self.groups = cardmap.groups(model)
        self.faults = []
        self.queries = {}
        self.edits = 0
        self.last_edit = None

    # ---- values -----------------------------------------------------------

    def active_alarms(self):
        return cardmap.ALARMS[:max(0, self.alarms)]

    def unit_faults(self):
        return {a["unit_field"] for a in self.active_alarms() if "unit_field" in a}

    def value(self, vid, now):
        """The value of an id (a number), or None for an unknown id."""
        if vid in self.pinned:
            return self.pinned[vid]
        if cardmap.SETTING_FIRST <= vid <= cardmap.SETTING_LAST:
            return self.settings[vid]
        var = self.home.get(vid)
        return var.at(self.model, self, now, self.frozen) if var else None

    def text(self, vid, now):
        v = self.value(vid, now)
        if isinstance(v, str):
            return v
        var = self.home.get(vid)
        return var.text(v) if var else str(v)

    def set_value(self, vid, value):
        if cardmap.SETTING_FIRST <= vid <= cardmap.SETTING_LAST and isinstance(value, int):
            self.settings[vid] = value & 0xFFFF
        else:
            self.pinned[vid] = value

    # ---- faults -----------------------------------------------------------

    def take_faults(self, kinds, path):
        """The request faults that apply to this request; counted ones are
        used up."""
        active = [f for f in self.faults if f.name != "refuse" and f.matches(kinds, path)]
        for f in active:
            if f.count is not None:
                f.count -= 1
        self.faults = [f for f in self.faults if f.count is None or f.count > 0]
        return active

    def describe(self):
        return "model=%s proto=%d code=%d id=%s faults=%s" % (
            self.model.name, self.proto, self.code, self.card_id,
            ",".join(str(f) for f in self.faults) or "none")

    # ---- answers ----------------------------------------------------------

    def answer(self, req, now):
        handler = getattr(self, "on_" + req.pathname)
        return handler(req, now)

    def on_login(self, req, now):
        f = req.fields
        if f.get("action") != "all":
            return fail("unknown action")
        if self.check_login and (f.get("user") != self.login_user
                                 or f.get("password") != self.login_digest):
            return fail("login failed: user or password wrong")
        return Answer({"code": 0, "msg": "success",
                       "data": {"expire": 1800, "token": self.token, "user": f.get("user", "")}},
                      headers=[("Set-Cookie", "PHPSESSID=%s; path=/; HttpOnly" % self.token)])

    def on_about(self, req, now):
        if req.fields.get("action") != "all":
            return fail("unknown action")
        return ok({"hardware": "V1.0", "id": self.card_id, "mac": "00:1A:2B:3C:4D:5E",
                   "name": "UPS Network Card", "version": self.version})

    def on_devices(self, req, now):
        if req.fields.get("action") != "all":
            return fail("unknown action")
        return ok({"devList": [{"devId": 0, "devType": 2, "name": cardmap.DEVICE_NAME[req.lang],
                                "online": 1, "proto": self.proto}], "total": 1})

    def _params(self, keys, now):
        out = {}
        for key in keys:
            m = re.fullmatch(r"2_0_(\d+)", key)
            v = self.value(int(m.group(1)), now) if m else None
            out[key] = "" if v is None else v
        return out

    def on_home(self, req, now):
        if req.fields.get("action") != "all":
            return fail("unknown action")
        return ok({"params": self._params(req.indexed("params"), now)})

    def on_ups(self, req, now):
        f = req.fields
        action = f.get("action")
        if f.get("devId") != "0":
            return fail("no such device")
        if action == "edit":
            return self.edit(req)
        if action == "mod":
            return self.module(req, now)
        if action != "sts":
            return fail("unknown action")
        mode = f.get("mode")
        if mode == "para":
            data = {}
            for group in req.keyed("groupList"):
                for var in self.groups.get(group, ()):
                    data[str(var.vid)] = self.text(var.vid, now)
            return ok({"modeData": dict(sorted(data.items()))})
        if mode == "index":
            return ok({"params": self._params(["2_0_" + v for v in req.indexed("vidList")], now)})
        if mode == "sts":
            ids = range(10071, 10109) if self.proto in (0, 1) else range(10037, 10064)
            return ok({"stsData": {str(i): self.text(i, now) for i in ids if i in self.home}})
        return fail("unknown mode")

    def module(self, req, now):
        try:
            mod = int(req.fields.get("modId", ""))
        except ValueError:
            return fail("no such module")
        if not 0 <= mod < self.model.units:
            return fail("no such module")
        return ok({str(v.vid): v.text(v.at(self.model, self, now, self.frozen))
                   for v in cardmap.MODULE_VARS}, modId=mod)

    def edit(self, req):
        """Settings edit: decipher "params", check it, apply it; returns the
        answer and leaves the outcome in self.last_edit for the log."""
        f = req.fields
        self.last_edit = result = {"ok": False}
        cipher = f.get("params")
        if cipher is None:
            result["error"] = "params missing"
            return fail("params missing")
        if f.get("encryMark") == "1":
            try:
                text, expiry, salt = paramcipher.decode(cipher, self.param_key, self.default_key)
            except paramcipher.CipherError as exc:
                result["error"] = "cipher: %s" % exc
                if " " in cipher:
                    result["error"] += " (a \"+\" came unencoded and reads as a blank)"
                return fail("params invalid")
            result.update(expiry=expiry, salt=salt)
        else:
            text = cipher
        result["text"] = text
        try:
            doc = json.loads(text)
        except ValueError:
            result["error"] = "params is not JSON"
            return fail("params invalid")
        result["document"] = doc
        if not isinstance(doc, dict):
            result["error"] = "params is not a JSON object"
            return fail("params invalid")
        ids, vals = doc.get("id"), doc.get("val")
        if not isinstance(ids, list) or not isinstance(vals, list) or len(ids) != len(vals):
            result["error"] = "id and val must be arrays of one length"
            return fail("params invalid")
        if doc.get("sn") != self.card_id:
            result["error"] = "sn %r is not the card's id" % doc.get("sn")
            return fail("sn mismatch")
        changes = {}
        for vid, val in zip(ids, vals):
            try:
                vid = int(str(vid))
                number = float(str(val))
            except ValueError:
                result["error"] = "bad id or value: %r=%r" % (vid, val)
                return fail("params invalid")
            if not cardmap.SETTING_FIRST <= vid <= cardmap.SETTING_LAST:
                result["error"] = "id %d is no setting" % vid
                return fail("params invalid")
            if not -32768 <= number <= 65535:
                result["error"] = "value out of range: %r" % val
                return fail("params invalid")
            changes[vid] = int(number) & 0xFFFF
        for vid, value in changes.items():
            self.settings[vid] = value
            self.pinned.pop(vid, None)
        self.edits += 1
        result.update(ok=True, applied={str(k): v for k, v in changes.items()})
        return ok({"count": len(changes)})

    # ---- records ----------------------------------------------------------

    # The level codes the program's pages send: 2 events, 3 warnings, 4 faults.
    LEVEL_NAMES = {"2": ("2", "提示", "notice", "普通事件"), "3": ("3", "一般", "warning", "告警", "一般告警"),
                   "4": ("4", "严重", "fault", "critical", "故障", "严重告警")}

    def _query(self, req):
        f = req.fields
        start, end = f.get("fromTime", ""), f.get("toTime", "")
        for t in (start, end):
            if t:
                try:
                    time.strptime(t, "%Y-%m-%d %H:%M:%S")
                except ValueError:
                    return None
        if not (start and end):
            start = end = ""
        levels = set()
        for text in req.indexed("level"):
            levels |= {lv for lv, names in self.LEVEL_NAMES.items() if text.lower() in names}
            if not any(text.lower() in names for names in self.LEVEL_NAMES.values()):
                levels.add("none")
        return {"from": start, "to": end, "levels": levels}

    def _records(self, what, query, lang):
        total = self.datalog if what == "data" else self.hisalarms
        rows = []
        for index in range(total, 0, -1):   # newest first
            if what == "data":
                row = cardmap.datalog_record(self.model, index, total, self.started, lang)
            else:
                row = cardmap.history_record(index, total, self.started, lang)
            if query["from"] and not query["from"] <= row["time"] <= query["to"]:
                continue
            if query["levels"] and str(row.get("level")) not in query["levels"]:
                continue
            rows.append(row)
        for no, row in enumerate(rows, 1):
            row["no"] = no
        return rows

    def _page(self, req, what):
        f = req.fields
        action = f.get("action")
        try:
            page = int(f.get("curPage", "1"))
            size = int(f.get("pageSize", "20"))
        except ValueError:
            return fail("bad page")
        if page < 1 or not 1 <= size <= PAGE_SIZE_MAX:
            return fail("bad page")
        if action == "all":
            query = self._query(req)
            if query is None:
                return fail("bad time")
            info = "%s%s" % ("d" if what == "data" else "a", secrets.token_hex(6))
            self.queries[info] = dict(query, what=what)
        elif action == "page":
            info = f.get("info", "")
            query = self.queries.get(info)
            if query is None or query["what"] != what:
                return fail("query expired, ask again")
        else:
            return fail("unknown action")
        rows = self._records(what, query, req.lang)
        pages = (len(rows) + size - 1) // size
        return ok({"current": page, "info": info, "pages": pages,
                   "records": rows[(page - 1) * size:page * size], "total": len(rows)})

    def _records_request(self, req, what, render):
        """A page, or with action "download" the file `render(rows, lang)`."""
        if req.fields.get("devType", "2") != "2":
            return fail("no such device type")
        if req.fields.get("action") != "download":
            return self._page(req, what)
        query = self._query(req)
        if query is None:
            return fail("bad time")
        return render(self._records(what, query, req.lang), req.lang)

    @staticmethod
    def _csv(rows, lang):
        head = "序号,设备,名称,数值,时间" if lang == "cn" else "No.,Device,Name,Value,Time"
        lines = [head] + ["%d,%s,%s,%s,%s" % (r["no"], r["device"], r["name"], r["value"],
                                              r["time"]) for r in rows]
        return Answer(text="\r\n".join(lines) + "\r\n", ctype="text/csv; charset=utf-8",
                      headers=[("Content-Disposition", "attachment; filename=\"data.csv\"")])

    @staticmethod
    def _html(rows, lang):
        cells = "".join("<tr><td>%d</td><td>%s</td><td>%s</td><td>%d</td><td>%d</td>"
                        "<td>%s</td></tr>\n" % (r["no"], html.escape(r["device"]),
                                                 html.escape(r["event"]), r["level"], r["sts"],
                                                 r["time"]) for r in rows)
        title = "历史告警" if lang == "cn" else "Alarm history"
        text = ("<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"><title>%s</title>"
                "</head>\n<body>\n<table border=\"1\">\n<tr><th>No.</th><th>Device</th>"
                "<th>Event</th><th>Level</th><th>State</th><th>Time</th></tr>\n%s</table>\n"
                "</body>\n</html>\n" % (title, cells))
        return Answer(text=text, headers=[
            ("Content-Disposition", "attachment; filename=\"hisAlarm.html\"")])

    def on_data(self, req, now):
        return self._records_request(req, "data", self._csv)

    def on_hisalarm(self, req, now):
        return self._records_request(req, "alarm", self._html)

    def on_curalarm(self, req, now):
        if req.fields.get("action") != "all":
            return fail("unknown action")
        stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(self.started))
        rows = [{"id": i + 1, "device": cardmap.DEVICE_NAME[req.lang],
                 "event": a["zh"] if req.lang == "cn" else a["en"], "level": a["level"],
                 "sts": 1, "time": stamp} for i, a in enumerate(self.active_alarms())]
        return ok({"alarmList": rows, "total": len(rows)})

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
