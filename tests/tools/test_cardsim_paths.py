"""Every card path answers in the shapes the program's card decoders read,
and every request is recorded with its headers in arrival order and its raw
body."""

import unittest

from cardsimsupport import (CARD_ID, ENVELOPE, LOGIN_DIGEST, CardTestCase, form,
                            index_fields)

LOGIN = [("action", "all"), ("password", LOGIN_DIGEST), ("user", "apiLogin")]
SIX_GROUPS = [("action", "sts"), ("devId", "0"), ("mode", "para"), ("tab", "0")] + [
    ("groupList[%s]" % g, "0") for g in ("旁路状态", "输入状态", "输出状态", "负载状态",
                                         "电池状态", "系统信息")]


def values_in_name_order(obj):
    """A JSON object's values in ascending order of the member names (the
    order in which the program's decoders visit them)."""
    return [obj[k] for k in sorted(obj)]


class IdentityTest(CardTestCase):
    def setUp(self):
        super().setUp()
        self.start_sim("--token", "5e1f0c2d", "--card-id", CARD_ID, "--version", "V2.1.08")

    def test_login_hands_out_the_token(self):
        r = self.post("/api/login/index", LOGIN)
        self.assertEqual(r.status, 200)
        self.assertEqual(r.json()["data"]["token"], "5e1f0c2d")
        self.assertIn(("Set-Cookie", "PHPSESSID=5e1f0c2d; path=/; HttpOnly"), r.headers)

    def test_login_with_a_wrong_digest_gets_no_token(self):
        for name, fields in (
                ("wrong digest", [("action", "all"), ("password", "0" * 32),
                                  ("user", "apiLogin")]),
                ("wrong user", [("action", "all"), ("password", LOGIN_DIGEST),
                                ("user", "admin")]),
                ("no action", LOGIN[1:])):
            with self.subTest(name):
                answer = self.ask("/api/login/index", fields)
                self.assertEqual(answer["code"], 1)
                self.assertNotIn("token", answer["data"])

    def test_about_and_device_list(self):
        data = self.ask("/api/about/index", [("action", "all")])["data"]
        self.assertEqual((data["id"], data["version"]), (CARD_ID, "V2.1.08"))
        data = self.ask("/api/system/deviceMgt", [("action", "all")])["data"]
        self.assertEqual([d["proto"] for d in data["devList"]], [0])
        self.control("proto 3")
        data = self.ask("/api/system/deviceMgt", [("action", "all")])["data"]
        self.assertEqual(data["devList"][0]["proto"], 3)

    def test_headers_and_body_are_recorded(self):
        headers = ENVELOPE[:3] + [
            ("Cookie", "curlangF=cn; PHPSESSID=5e1f0c2d; curlangC=cn; fileDownload=true"),
            ("Token", "5e1f0c2d")]
        fields = [("action", "all"), ("groupList[单项数据]", "0"), ("x", "a+b c")]
        body = form(fields)
        self.assertIn("%2B", body)
        self.post("/api/about/index", body=body, headers=headers)
        request = self.log_lines("request")[-1]
        self.assertEqual(request["path"], "/api/about/index")
        self.assertEqual(request["method"], "POST")
        self.assertEqual([tuple(h) for h in request["headers"]],
                         headers + [("Host", "%s:%d" % (self.host, self.port)),
                                    ("Content-Length", str(len(body)))])
        self.assertEqual(request["body"], body)
        self.assertEqual([tuple(f) for f in request["form"]], fields)
        self.assertEqual(request["kind"], 11)
        self.assertEqual((request["token"], request["cookie_token"], request["token_ok"]),
                         ("5e1f0c2d", "5e1f0c2d", True))
        answer = self.log_lines("answer")[-1]
        self.assertEqual((answer["seq"], answer["status"]), (request["seq"], 200))
        self.assertEqual(answer["body"], self.post("/api/about/index",
                                                   [("action", "all")]).text)

    def test_unknown_paths_and_methods(self):
        self.assertEqual(self.post("/api/nothing", [("action", "all")]).status, 404)
        import http.client
        conn = http.client.HTTPConnection(self.host, self.port, timeout=5)
        conn.request("GET", "/api/about/index")
        self.assertEqual(conn.getresponse().status, 405)
        conn.close()


class ValuesTest(CardTestCase):
    def test_home_values_long_and_short_lists(self):
        self.start_sim("--model", "ZNX", "--alarms", "1")
        params = self.ask("/api/home/index", [("action", "all")] + index_fields(10000, 149))[
            "data"]["params"]
        self.assertEqual(sorted(params), ["2_0_%d" % (10000 + i) for i in range(149)])
        p = values_in_name_order(params)
        self.assertEqual(p[69], 1)             # model code of ZNX
        self.assertEqual(p[70] & 7, 1)         # three-phase in and out
        self.assertEqual(p[6], 0b111)          # modules 1-3 online
        self.assertEqual(p[5], 0)
        self.assertEqual(p[10], 220.0)         # bypass voltage A, as in the data groups
        self.assertEqual(p[34], 220.0)         # output voltage A
        self.assertEqual(p[71], 1)             # status word 81: on the inverter
        self.assertEqual(p[99], 2)             # status word 109: rectifier running
        self.assertEqual(p[101], 1)            # status word 111: the first alarm
        self.assertEqual(p[108], 1)            # status word 118: any alarm
        self.assertEqual(p[109] & 1, 1)        # module 1 inserted
        self.assertEqual(p[111], 25)           # module 1 capacity
        self.assertEqual(p[121], 0)            # module 4 is not fitted
        short = self.ask("/api/home/index", [("action", "all")] + index_fields(10000, 117))[
            "data"]["params"]
        self.assertEqual(values_in_name_order(short), p[:117])

    def test_kind1_card_flags_unit_1(self):
        self.start_sim("--model", "KVX31", "--alarms", "2")
        p = values_in_name_order(self.ask(
            "/api/home/index", [("action", "all")] + index_fields(10000, 117))["data"]["params"])
        self.assertEqual(p[69], 9)
        self.assertEqual(p[108:117], [0, 0, 0, 1, 0, 0, 0, 0, 0])   # unit 1 fan fault

    def test_setting_values(self):
        self.start_sim("--model", "ZNX")
        params = self.ask("/api/home/index", [("action", "all")] + index_fields(20000, 88))[
            "data"]["params"]
        r = values_in_name_order(params)
        self.assertEqual(len(r), 88)
        self.assertTrue(all(isinstance(v, int) and 0 <= v <= 0xFFFF for v in r))
        self.assertEqual([r[29], r[31], r[34], r[27]], [220, 220, 0, 25])   # rated values
        text = b"".join(bytes((v >> 8, v & 0xFF)) for v in r[61:66])
        self.assertEqual(text, b"ZNX       ")
        company = b"".join(bytes((v >> 8, v & 0xFF)) for v in r[66:74])
        self.assertEqual(company, b"UPS SIMULATOR   ")
        self.control("set 20031 230")
        self.assertEqual(self.ask("/api/home/index", [("action", "all"), (
            "params[0]", "2_0_20031")])["data"]["params"], {"2_0_20031": 230})

    def test_unknown_ids_keep_their_places(self):
        self.start_sim()
        params = self.ask("/api/home/index", [("action", "all"), ("params[0]", "2_0_99999"),
                                              ("params[1]", "garbage")])["data"]["params"]
        self.assertEqual(params, {"2_0_99999": "", "garbage": ""})

    def test_single_and_three_phase_home_values(self):
        self.start_sim("--model", "QLC1")
        params = self.ask("/api/home/index", [
            ("action", "all"), ("params[0]", "2_0_1002"), ("params[1]", "2_0_10000"),
            ("params[2]", "2_0_10012"), ("params[3]", "2_0_10015")])["data"]["params"]
        self.assertEqual(params, {"2_0_1002": 1, "2_0_10000": 0, "2_0_10012": 220.0,
                                  "2_0_10015": 54.0})
        self.assertEqual(self.log_lines("request")[-1]["kind"], 14)
        ids = ("10000", "10016", "10037", "10049", "10051", "10055", "10056")
        self.restart_sim("--model", "QLC3")
        params = self.ask("/api/home/index", [("action", "all")] + [
            ("params[%d]" % i, "2_0_" + v) for i, v in enumerate(ids)])["data"]["params"]
        self.assertEqual(len(params), 7)
        self.assertEqual((params["2_0_10016"], params["2_0_10037"], params["2_0_10051"],
                          params["2_0_10055"], params["2_0_10056"]), (220.0, 1, 1, 1, 0))
        self.assertEqual(self.log_lines("request")[-1]["kind"], 15)

    def test_ups_data_groups(self):
        cases = [
            ("ZNX", SIX_GROUPS, 55),
            ("QLC1", [("action", "sts"), ("devId", "0"), ("mode", "para"), ("tab", "0"),
                      ("groupList[单项数据]", "0"), ("groupList[系统信息]", "0")], 25),
            ("QLC3", [("action", "sts"), ("devId", "0"), ("mode", "para"), ("tab", "0"),
                      ("groupList[三项数据]", "0"), ("groupList[状态信息]", "0"),
                      ("groupList[系统信息]", "0")], 55),
        ]
        for model, fields, count in cases:
            with self.subTest(model):
                self.restart_sim("--model", model)
                mode = self.ask("/api/device/ups", fields)["data"]["modeData"]
                self.assertEqual(sorted(mode), [str(10010 + i) for i in range(count)])
                self.assertTrue(all(isinstance(v, str) for v in mode.values()))
                self.assertEqual(float(values_in_name_order(mode)[0]), 220.0)
                self.assertEqual(self.log_lines("request")[-1]["kind"], 5)

    def test_module_data(self):
        self.start_sim("--model", "ZNX")
        answer = self.ask("/api/device/ups", [("action", "mod"), ("devId", "0"),
                                              ("modId", "2")])
        values = values_in_name_order(answer["data"])
        self.assertEqual(len(values), 70)
        self.assertTrue(all(isinstance(v, str) for v in values))
        self.assertEqual(".".join(values[63:66]), "3.1.5")    # rectifier firmware
        self.assertEqual(".".join(values[67:70]), "3.1.7")    # inverter firmware
        for mod in ("3", "-1", "x"):
            with self.subTest(modId=mod):
                answer = self.ask("/api/device/ups", [("action", "mod"), ("devId", "0"),
                                                      ("modId", mod)])
                self.assertEqual((answer["code"], answer["data"]), (1, {}))


class RecordsTest(CardTestCase):
    def setUp(self):
        super().setUp()
        self.start_sim("--alarms", "3", "--datalog", "93", "--hisalarms", "47")

    def test_current_alarms(self):
        rows = self.ask("/api/alarm/curalarm", [("action", "all")])["data"]["alarmList"]
        self.assertEqual([r["event"] for r in rows], ["旁路风扇故障", "模块1风扇故障",
                                                      "失去N+X冗余"])
        for r in rows:
            self.assertEqual(set(r), {"id", "device", "event", "time", "level", "sts"})
            self.assertIsInstance(r["id"], int)
            self.assertIsInstance(r["level"], int)
        english = ENVELOPE[:3] + [("Cookie", "curlangF=en; PHPSESSID=; curlangC=cn; "
                                             "fileDownload=true;")]
        rows = self.ask("/api/alarm/curalarm", [("action", "all")], headers=english)[
            "data"]["alarmList"]
        self.assertEqual(rows[0]["event"], "Bypass fan fault")
        self.control("alarms 0")
        self.assertEqual(self.ask("/api/alarm/curalarm", [("action", "all")])["data"][
            "alarmList"], [])

    def test_data_log_pages(self):
        first = [("action", "all"), ("curPage", "1"), ("devType", "2"), ("info", ""),
                 ("pageSize", "20")]
        data = self.ask("/api/data/index", first)["data"]
        self.assertEqual((data["current"], data["pages"], data["total"]), (1, 5, 93))
        self.assertEqual(len(data["records"]), 20)
        row = data["records"][0]
        self.assertEqual(set(row), {"id", "device", "name", "value", "time", "no"})
        self.assertEqual((row["id"], row["no"]), (93, 1))
        page = self.ask("/api/data/index", [("action", "page"), ("curPage", "5"),
                                            ("devType", "2"), ("info", data["info"]),
                                            ("pageSize", "20")])["data"]
        self.assertEqual((page["current"], page["pages"], page["total"]), (5, 5, 93))
        self.assertEqual([r["no"] for r in page["records"]], list(range(81, 94)))
        stale = self.ask("/api/data/index", [("action", "page"), ("curPage", "2"),
                                             ("info", "nothing"), ("pageSize", "20")])
        self.assertEqual((stale["code"], stale["data"]), (1, {}))

    def test_time_window(self):
        data = self.ask("/api/data/index", [("action", "all"), ("curPage", "1"),
                                            ("pageSize", "20")])["data"]
        times = sorted(r["time"] for r in data["records"])
        window = [("fromTime", times[5]), ("toTime", times[9])]
        data = self.ask("/api/data/index", [("action", "all"), ("curPage", "1"),
                                            ("pageSize", "20"), ("devType", "2")] + window)[
            "data"]
        self.assertEqual(sorted(r["time"] for r in data["records"]), times[5:10])
        self.assertEqual(self.ask("/api/data/index", [
            ("action", "all"), ("fromTime", "yesterday"), ("toTime", times[9])])["code"], 1)

    def test_alarm_history_time_window(self):
        first = [("action", "all"), ("curPage", "1"), ("devType", "2"), ("info", ""),
                 ("pageSize", "20")]
        newest = self.ask("/api/alarm/hisAlarm", first)["data"]["records"]   # newest first
        window = [("fromTime", newest[9]["time"]), ("toTime", newest[5]["time"])]
        data = self.ask("/api/alarm/hisAlarm", first + window)["data"]
        self.assertEqual((data["total"], data["pages"]), (5, 1))
        self.assertEqual([r["id"] for r in data["records"]], [r["id"] for r in newest[5:10]])
        # a window over three pages: the later pages of the query keep it
        wide = [("fromTime", "2000-01-01 00:00:00"), ("toTime", newest[5]["time"])]
        data = self.ask("/api/alarm/hisAlarm", first + wide)["data"]
        self.assertEqual((data["total"], data["pages"]), (42, 3))
        page = self.ask("/api/alarm/hisAlarm", [("action", "page"), ("curPage", "3"),
                                                ("info", data["info"]),
                                                ("pageSize", "20")])["data"]
        self.assertEqual((page["total"], len(page["records"])), (42, 2))
        self.assertTrue(all(r["time"] <= newest[5]["time"] for r in page["records"]))
        r = self.post("/api/alarm/hisAlarm", [("action", "download"), ("devType", "2")] + window)
        self.assertEqual(r.text.count("<tr><td>"), 5)

    def test_alarm_history_pages_and_levels(self):
        first = [("action", "all"), ("curPage", "1"), ("devType", "2"), ("info", ""),
                 ("pageSize", "20")]
        data = self.ask("/api/alarm/hisAlarm", first)["data"]
        self.assertEqual((data["current"], data["pages"], data["total"]), (1, 3, 47))
        row = data["records"][0]
        self.assertEqual(set(row), {"id", "device", "event", "time", "no", "level", "sts"})
        # the level codes of the program's pages: 2 events, 3 warnings, 4 faults
        level4 = self.ask("/api/alarm/hisAlarm", first + [("level[0]", "4")])["data"]
        self.assertTrue(level4["records"])
        self.assertEqual({r["level"] for r in level4["records"]}, {4})
        for code in ("2", "3"):
            rows = self.ask("/api/alarm/hisAlarm", first + [("level[0]", code)])["data"]["records"]
            self.assertTrue(rows)
            self.assertEqual({r["level"] for r in rows}, {int(code)})
        self.assertEqual(self.ask("/api/alarm/hisAlarm", first + [("level[0]", "1")])["data"]["total"], 0)
        named = self.ask("/api/alarm/hisAlarm", first + [("level[0]", "严重告警")])["data"]
        self.assertEqual(named["total"], level4["total"])
        both = self.ask("/api/alarm/hisAlarm", first + [("level[0]", "4"),
                                                        ("level[1]", "2")])["data"]
        self.assertGreater(both["total"], level4["total"])
        page = self.ask("/api/alarm/hisAlarm", [("action", "page"), ("curPage", "2"),
                                                ("info", level4["info"]),
                                                ("pageSize", "20")])["data"]
        self.assertEqual(page["total"], level4["total"])
        # the info of a data log query is no alarm history query
        data_info = self.ask("/api/data/index", first)["data"]["info"]
        self.assertEqual(self.ask("/api/alarm/hisAlarm", [
            ("action", "page"), ("curPage", "2"), ("info", data_info),
            ("pageSize", "20")])["code"], 1)

    def test_file_downloads(self):
        r = self.post("/api/data/index", [("action", "download"), ("devType", "2")])
        self.assertEqual(r.status, 200)
        lines = r.text.split("\r\n")
        self.assertEqual(lines[0], "序号,设备,名称,数值,时间")
        self.assertEqual(len([l for l in lines[1:] if l]), 93)
        self.assertEqual(self.log_lines("request")[-1]["kind"], 9)
        r = self.post("/api/alarm/hisAlarm", [("action", "download"), ("devType", "2"),
                                              ("level[0]", "3")])
        self.assertTrue(r.text.startswith("<!DOCTYPE html>"))
        levels = (4, 3, 4, 2, 3, 3, 2, 4, 4)     # the simulator's history, repeated
        self.assertEqual(r.text.count("<tr><td>"), sum(1 for i in range(47) if levels[i % 9] == 3))
        self.assertEqual(self.log_lines("request")[-1]["kind"], 17)


if __name__ == "__main__":
    unittest.main()
