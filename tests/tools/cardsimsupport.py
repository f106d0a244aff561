"""Helpers of the card simulator tests: start the simulator, post forms to
it with headers in a chosen order, read its request log, and encipher
settings edits with an encoder of their own (written from the cipher's
description, sharing no code with the simulator's decoder)."""

import base64
import hashlib
import http.client
import json
import os
import urllib.parse

from simtest import ProcessTestCase

ROOT = os.environ.get("UPS_SOURCE_ROOT") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
SIM = os.path.join(ROOT, "tools", "cardsim", "cardsim.py")
CIPHER = os.path.join(ROOT, "tools", "cardsim", "paramcipher.py")
PYTHON = "/usr/bin/python3"

LOGIN_DIGEST = hashlib.md5(b"Xbe8153_").hexdigest()
CARD_ID = "QX2401A00123"

# The program's envelope, in its order (language 0, no token yet).
ENVELOPE = [
    ("Accept", "application/json, text/plain, */*"),
    ("Content-Type", "application/x-www-form-urlencoded"),
    ("Accept-Language", "zh-CN;q=0.9,zh;q=0.8"),
    ("Cookie", "curlangF=cn; PHPSESSID=; curlangC=cn; fileDownload=true"),
]


def encipher(text, key="Qolm5817", salt=b"\x5a\xc3", expiry="0000000000"):
    """The settings edit cipher, step by step: sub-keys from the key's MD5,
    an RC4 stream keyed by sub-key A and the salt, Base64 without "="."""
    k = hashlib.md5((key or "QX_VAL").encode()).hexdigest()
    a = hashlib.md5(k[:16].encode()).hexdigest()
    b = hashlib.md5(k[16:].encode()).hexdigest()
    rc4_key = (a + hashlib.md5((a + salt.hex()).encode()).hexdigest()).encode()
    body = text.encode("utf-8")
    plain = expiry.encode() + hashlib.md5(body + b.encode()).hexdigest()[:16].encode() + body
    box = list(range(256))
    j = 0
    for i in range(256):
        j = (j + box[i] + rc4_key[i % 64]) & 255
        box[i], box[j] = box[j], box[i]
    out, i, j = bytearray(), 0, 0
    for byte in plain:
        i = (i + 1) & 255
        j = (j + box[i]) & 255
        box[i], box[j] = box[j], box[i]
        out.append(byte ^ box[(box[i] + box[j]) & 255])
    return salt.hex() + base64.b64encode(bytes(out)).decode().rstrip("=")


def edit_document(changes, sn=CARD_ID):
    """The settings edit document as the program writes it (indented, names
    in order id, sn, val)."""
    doc = {"id": [str(k) for k in sorted(changes, key=str)],
           "val": [str(changes[k]) for k in sorted(changes, key=str)]}
    if sn is not None:
        doc["sn"] = sn
    return json.dumps(dict(sorted(doc.items())), indent=4)


def form(fields):
    """Form fields (name, value) in ascending name order, fully encoded,
    every "+" sent as "%2B" (the way the program writes its bodies)."""
    text = "&".join("%s=%s" % (urllib.parse.quote(k, safe=""), urllib.parse.quote(v, safe=""))
                    for k, v in sorted(fields))
    return text.replace("+", "%2B")


def index_fields(first, count):
    return [("params[%d]" % i, "2_0_%d" % (first + i)) for i in range(count)]


class Reply:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body

    @property
    def text(self):
        return self.body.decode("utf-8")

    def json(self):
        return json.loads(self.body.decode("utf-8"))


class CardTestCase(ProcessTestCase):
    """Starts the simulator into a temporary folder and stops it afterwards."""

    prefix = "cardsim-test-"

    def start_sim(self, *args):
        """Starts the simulator on a free loopback port with a control socket,
        a log and a ready file; returns (host, port)."""
        ready = self.path("ready")
        cmd = [PYTHON, SIM, "--control", self.path("ctl"), "--log", self.path("log"),
               "--ready-file", ready, "--max-seconds", "90", "--frozen"] + list(args)
        host, _, port = self.launch(cmd, ready).rpartition(":")
        self.host, self.port = host.strip("[]"), int(port)
        return self.host, self.port

    def restart_sim(self, *args):
        """Stops the running simulator (if any) and starts another."""
        if getattr(self, "sim", None) is not None and self.sim.poll() is None:
            self.sim.terminate()
            self.sim.wait(5)
        return self.start_sim(*args)

    def post(self, path, fields=(), headers=ENVELOPE, body=None, timeout=5.0):
        """Posts a form with the headers in the given order (Host and
        Content-Length follow them)."""
        if body is None:
            body = form(fields)
        if isinstance(body, str):
            body = body.encode("utf-8")
        conn = http.client.HTTPConnection(self.host, self.port, timeout=timeout)
        try:
            conn.putrequest("POST", path, skip_host=True, skip_accept_encoding=True)
            for name, value in headers:
                conn.putheader(name, value)
            conn.putheader("Host", "%s:%d" % (self.host, self.port))
            conn.putheader("Content-Length", str(len(body)))
            conn.endheaders(body)
            r = conn.getresponse()
            return Reply(r.status, r.getheaders(), r.read())
        finally:
            conn.close()

    def ask(self, path, fields=(), **kw):
        """Posts and returns the JSON answer (status 200 checked)."""
        r = self.post(path, fields, **kw)
        self.assertEqual(r.status, 200, r.body)
        return r.json()

    def log_lines(self, line_type=None):
        with open(self.path("log"), encoding="utf-8") as f:
            lines = [json.loads(line) for line in f if line.strip()]
        return [line for line in lines if line_type is None or line["type"] == line_type]
