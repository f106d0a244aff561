"""The simulated card's side of each request: a request as the card reads
it (form fields, cookies, which request kind it is), the card's state
(identity, token, settings, pinned values, records) and the JSON answer to
each path. cardsim.py serves them over HTTP and spoils them on purpose."""

import hashlib
import html
import json
import re
import secrets
import time
import urllib.parse

import cardmap
import paramcipher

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
PAGE_SIZE_MAX = 100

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
