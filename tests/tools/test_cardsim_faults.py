"""Fault modes of the card simulator, switched at start and through the
control channel."""

import http.client
import json
import socket
import subprocess
import time
import unittest

from cardsimsupport import (LOGIN_DIGEST, PYTHON, SIM, CardTestCase, index_fields)
from simtest import EVENT_S

LOGIN = [("action", "all"), ("password", LOGIN_DIGEST), ("user", "apiLogin")]
ABOUT = [("action", "all")]
SINGLE = [("action", "all"), ("params[0]", "2_0_1002"), ("params[1]", "2_0_10000"),
          ("params[2]", "2_0_10012"), ("params[3]", "2_0_10015")]
MODULE = [("action", "mod"), ("devId", "0"), ("modId", "0")]
GROUPS = [("action", "sts"), ("devId", "0"), ("mode", "para"), ("tab", "0"),
          ("groupList[旁路状态]", "0")]
PAGE = [("action", "all"), ("curPage", "1"), ("pageSize", "20")]


class FaultTest(CardTestCase):
    def setUp(self):
        super().setUp()
        self.start_sim("--token", "abc")

    def refused(self):
        try:
            socket.create_connection((self.host, self.port), timeout=1).close()
        except ConnectionRefusedError:
            return True
        return False

    def test_answer_faults(self):
        cases = [
            # fault, path, fields, check of (status, body text)
            ("status", "/api/about/index", ABOUT,
             lambda s, t: s == 500 and "500 Internal Server Error" in t),
            ("status:503", "/api/about/index", ABOUT, lambda s, t: s == 503),
            ("nonjson", "/api/about/index", ABOUT,
             lambda s, t: s == 200 and t.startswith("<br />") and not t.lstrip().startswith("{")),
            ("array", "/api/about/index", ABOUT,
             lambda s, t: isinstance(json.loads(t), list)
             and json.loads(t)[0]["data"]["id"] == "QX2401A00123"),
            ("nodata", "/api/login/index", LOGIN,
             lambda s, t: json.loads(t) == {"code": 0, "msg": "success"}),
            ("noparams", "/api/home/index", SINGLE,
             lambda s, t: json.loads(t)["data"] == {}),
            ("noparams", "/api/device/ups", GROUPS, lambda s, t: json.loads(t)["data"] == {}),
            ("noparams", "/api/alarm/curalarm", ABOUT,
             lambda s, t: "alarmList" not in json.loads(t)["data"]),
            ("nokeys", "/api/login/index", LOGIN,
             lambda s, t: json.loads(t)["data"] == {"expire": 1800, "user": "apiLogin"}),
            ("nokeys", "/api/about/index", ABOUT,
             lambda s, t: not {"id", "version"} & set(json.loads(t)["data"])),
            ("nokeys:version", "/api/about/index", ABOUT,
             lambda s, t: "version" not in json.loads(t)["data"]
             and "id" in json.loads(t)["data"]),
            ("nokeys", "/api/system/deviceMgt", ABOUT,
             lambda s, t: "proto" not in json.loads(t)["data"]["devList"][0]),
            # the last member in name order goes: "2_0_1002" sorts after "2_0_10015"
            ("nokeys", "/api/home/index", SINGLE,
             lambda s, t: sorted(json.loads(t)["data"]["params"])
             == ["2_0_10000", "2_0_10012", "2_0_10015"]),
            ("nokeys", "/api/home/index", [("action", "all")] + index_fields(10000, 149),
             lambda s, t: len(json.loads(t)["data"]["params"]) == 148),
            ("nokeys", "/api/device/ups", MODULE, lambda s, t: len(json.loads(t)["data"]) == 69),
            ("nokeys", "/api/alarm/curalarm", ABOUT,
             lambda s, t: "event" not in json.loads(t)["data"]["alarmList"][0]),
            ("nokeys", "/api/data/index", PAGE,
             lambda s, t: set(json.loads(t)["data"]) == {"records"}),
            # a member that sorts before every value, or the named ones
            ("extra", "/api/home/index", SINGLE,
             lambda s, t: json.loads(t)["data"]["params"]["2_0_0"] == 0
             and len(json.loads(t)["data"]["params"]) == 5),
            ("extra:2_0_09999+total", "/api/home/index", SINGLE,
             lambda s, t: {"2_0_09999", "total", "2_0_1002"} <= set(json.loads(t)["data"]["params"])),
            ("extra", "/api/device/ups", GROUPS,
             lambda s, t: json.loads(t)["data"]["modeData"]["10000"] == "0"
             and len(json.loads(t)["data"]["modeData"]) == 13),
            ("extra", "/api/device/ups", MODULE,
             lambda s, t: json.loads(t)["data"]["2000"] == "0" and len(json.loads(t)["data"]) == 71),
            ("extra", "/api/about/index", ABOUT,
             lambda s, t: set(json.loads(t)["data"]) == {"hardware", "id", "mac", "name", "version"}),
        ]
        for fault, path, fields, check in cases:
            with self.subTest(fault=fault, path=path):
                self.control("fault " + fault)
                r = self.post(path, fields)
                self.assertTrue(check(r.status, r.text), (r.status, r.text[:300]))
                self.assertEqual(self.log_lines("answer")[-1]["faults"], [fault])
        self.control("fault none")
        self.assertEqual(self.ask("/api/login/index", LOGIN)["data"]["token"], "abc")

    def test_file_downloads_keep_their_text(self):
        self.control("fault nokeys,array")
        r = self.post("/api/data/index", [("action", "download"), ("devType", "2")])
        self.assertTrue(r.text.startswith("序号,"))

    def test_hangup(self):
        self.control("fault hangup*1")
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionResetError)):
            self.post("/api/about/index", ABOUT)
        self.assertEqual(self.ask("/api/about/index", ABOUT)["code"], 0)

    def test_late_answer(self):
        self.control("fault late@home")
        self.assertEqual(self.ask("/api/about/index", ABOUT)["code"], 0)
        # not held back (the simulator's own times: the client's carry the load)
        request, answer = self.log_lines("request")[-1], self.log_lines("answer")[-1]
        self.assertLess(answer["t"] - request["t"], 1.0)
        started = time.monotonic()
        params = self.ask("/api/home/index", SINGLE)["data"]["params"]
        self.assertGreater(time.monotonic() - started, 2.4)
        self.assertEqual(len(params), 4)
        request, answer = self.log_lines("request")[-1], self.log_lines("answer")[-1]
        self.assertGreater(answer["t"] - request["t"], 2.4)
        self.control("fault late:300")
        started = time.monotonic()
        self.ask("/api/about/index", ABOUT)
        self.assertGreater(time.monotonic() - started, 0.28)

    def test_late_answer_to_a_client_that_gave_up(self):
        self.control("fault late:800*1")
        with self.assertRaises(socket.timeout):
            self.post("/api/about/index", ABOUT, timeout=0.3)
        self.wait_for(lambda: self.log_lines("answer"), what="the late answer")
        self.assertEqual([a.get("note") for a in self.log_lines("answer")],
                         ["connection gone before the answer"])
        self.assertEqual(self.ask("/api/about/index", ABOUT)["code"], 0)

    def test_refused_connection(self):
        self.control("fault refuse")
        self.assertTrue(self.refused())
        self.assertIn("listening=0", self.control("status"))
        self.control("fault none")
        self.assertFalse(self.refused())
        self.assertEqual(self.ask("/api/about/index", ABOUT)["code"], 0)
        self.control("refuse 400")
        self.assertTrue(self.refused())
        self.wait_for(lambda: not self.refused(), what="listening again")
        self.control("refuse")
        self.assertTrue(self.refused())
        self.control("listen")
        self.assertFalse(self.refused())

    def test_selected_and_counted_faults(self):
        self.control("fault nodata@about*2,status@13")
        self.assertEqual(self.post("/api/login/index", LOGIN).status, 500)
        self.assertNotIn("data", self.ask("/api/about/index", ABOUT))
        self.assertEqual(self.ask("/api/system/deviceMgt", ABOUT)["code"], 0)
        self.assertNotIn("data", self.ask("/api/about/index", ABOUT))
        self.assertIn("data", self.ask("/api/about/index", ABOUT))
        self.assertIn("faults=status@13", self.control("status"))
        self.control("fault noparams@16")
        self.assertNotIn("alarmList", self.ask("/api/alarm/curalarm", ABOUT)["data"])

    def test_bad_control_lines_and_requests(self):
        for line in ("fault nothing", "fault late:soon", "fault refuse*2", "fault status:99",
                     "fault array:1", "fault late@nowhere", "frobnicate"):
            with self.subTest(line=line):
                with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                    s.settimeout(5)
                    s.connect(self.path("ctl"))
                    s.sendall(line.encode() + b"\n")
                    self.assertTrue(s.recv(4096).startswith(b"error "))
        for head, status in ((b"NONSENSE\r\n\r\n", b"400"),
                             (b"POST /api/about/index HTTP/1.1\r\nContent-Length: 5000000\r\n\r\n",
                              b"413"),
                             (b"POST /api/about/index HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
                              b"400")):
            with socket.create_connection((self.host, self.port), timeout=5) as s:
                s.sendall(head)
                self.assertTrue(s.recv(4096).startswith(b"HTTP/1.1 " + status + b" "))
        self.assertEqual(self.ask("/api/about/index", ABOUT)["code"], 0)


class StartFaultTest(CardTestCase):
    def test_faults_at_start(self):
        self.start_sim("--fault", "refuse")
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection((self.host, self.port), timeout=1)
        self.control("fault array@about")
        self.assertIsInstance(json.loads(self.post("/api/about/index", ABOUT).text), list)

    def test_bad_fault_entry_ends_the_start(self):
        p = subprocess.run([PYTHON, SIM, "--fault", "late:soon", "--no-parent-watch"],
                           capture_output=True, text=True, timeout=EVENT_S)
        self.assertEqual(p.returncode, 1)
        self.assertIn("cardsim: bad argument", p.stderr)


if __name__ == "__main__":
    unittest.main()
