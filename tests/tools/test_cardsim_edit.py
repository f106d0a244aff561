"""Settings edits: the simulator deciphers "params" (enciphered here by an
encoder of the tests' own), applies the values, and the next setting-values
read returns them; edits that the card cannot trust change nothing."""

import json
import subprocess
import time
import unittest

from cardsimsupport import (CARD_ID, CIPHER, PYTHON, CardTestCase, edit_document, encipher,
                            form, index_fields)
from simtest import EVENT_S

EDIT = [("action", "edit"), ("devId", "0"), ("encryMark", "1")]


def setting_values(test):
    params = test.ask("/api/home/index", [("action", "all")] + index_fields(20000, 88))[
        "data"]["params"]
    return {int(k[4:]): v for k, v in params.items()}


class EditTest(CardTestCase):
    def setUp(self):
        super().setUp()
        self.start_sim("--card-id", CARD_ID)
        self.before = setting_values(self)

    def edit(self, params, extra=EDIT):
        return self.ask("/api/device/ups", extra + [("params", params)])

    def test_an_edit_is_applied(self):
        # the backlight time is chosen so that the cipher text holds a "+"
        changes = next(c for c in ({20031: 230, 20029: 230, 20044: v, 20061: 0x4B56,
                                    20062: 0x5833} for v in range(100))
                       if "+" in encipher(edit_document(c)))
        cipher = encipher(edit_document(changes))
        answer = self.edit(cipher)
        self.assertEqual(answer["code"], 0, answer)
        after = setting_values(self)
        self.assertEqual({k: after[k] for k in changes}, changes)
        self.assertEqual({k: v for k, v in after.items() if k not in changes},
                         {k: v for k, v in self.before.items() if k not in changes})
        edit = self.log_lines("edit")[-1]
        self.assertTrue(edit["ok"])
        self.assertEqual(edit["document"], {
            "id": ["20029", "20031", "20044", "20061", "20062"], "sn": CARD_ID,
            "val": ["230", "230", str(changes[20044]), "19286", "22579"]})
        self.assertEqual(edit["applied"], {str(k): v for k, v in changes.items()})
        self.assertEqual((edit["expiry"], edit["salt"]), ("0000000000", "5ac3"))
        self.assertIn("edits=1", self.control("status"))

    def test_values_wrap_to_16_bits_and_many_salts(self):
        for salt in (b"\x00\x00", b"\xff\xff", b"\x12\xab"):
            with self.subTest(salt=salt.hex()):
                answer = self.edit(encipher(edit_document({20008: -5, 20087: 7}), salt=salt))
                self.assertEqual(answer["code"], 0)
                after = setting_values(self)
                self.assertEqual((after[20008], after[20087]), (65531, 7))

    def test_untrusted_edits_change_nothing(self):
        doc = edit_document({20031: 240})
        later = "%010d" % (int(time.time()) + 3600)
        cases = [
            ("wrong key", encipher(doc, key="other"), "cipher: check text differs"),
            ("default key", encipher(doc, key=""), "cipher: check text differs"),
            ("expired", encipher(doc, expiry="%010d" % (int(time.time()) - 10)),
             "cipher: expired"),
            ("corrupted", encipher(doc)[:-3] + "AAA", "cipher:"),
            ("no sn", encipher(edit_document({20031: 240}, sn=None)), "sn None"),
            ("other sn", encipher(edit_document({20031: 240}, sn="X1")), "sn 'X1'"),
            ("no setting", encipher(edit_document({10034: 240})), "id 10034 is no setting"),
            ("bad value", encipher(edit_document({20031: "high"})), "bad id or value"),
            ("not JSON", encipher("id=20031"), "not JSON"),
            ("array", encipher("[1, 2]"), "not a JSON object"),
            ("lengths", encipher(json.dumps({"id": ["20031"], "sn": CARD_ID, "val": []})),
             "one length"),
        ]
        for name, cipher, error in cases:
            with self.subTest(name):
                answer = self.edit(cipher)
                self.assertEqual(answer["code"], 1)
                edit = self.log_lines("edit")[-1]
                self.assertFalse(edit["ok"])
                self.assertIn(error, edit["error"])
        self.assertEqual(setting_values(self), self.before)
        # a valid expiry in the future is accepted
        self.assertEqual(self.edit(encipher(doc, expiry=later))["code"], 0)
        self.assertEqual(setting_values(self)[20031], 240)

    def test_a_plus_sent_unencoded_spoils_the_edit(self):
        cipher = next(c for c in (encipher(edit_document({20031: v})) for v in range(200, 300))
                      if "+" in c)
        body = form(EDIT) + "&params=" + cipher     # "+" left as it is: it reads as a blank
        self.assertEqual(self.ask("/api/device/ups", body=body)["code"], 1)
        self.assertIn("unencoded", self.log_lines("edit")[-1]["error"])
        self.assertEqual(setting_values(self), self.before)

    def test_plain_edit_and_missing_params(self):
        plain = [("action", "edit"), ("devId", "0"), ("encryMark", "0")]
        self.assertEqual(self.edit(edit_document({20044: 9}), plain)["code"], 0)
        self.assertEqual(setting_values(self)[20044], 9)
        self.assertEqual(self.ask("/api/device/ups", EDIT)["code"], 1)
        self.assertEqual(self.log_lines("edit")[-1]["error"], "params missing")
        self.assertEqual(self.log_lines("request")[-1]["kind"], 6)


class CipherCommandTest(unittest.TestCase):
    """The decoder's command line, which the program's tests call."""

    def decode(self, cipher, *args):
        out = subprocess.run([PYTHON, CIPHER, "decode"] + list(args), input=cipher,
                             capture_output=True, text=True, timeout=EVENT_S, check=True)
        return json.loads(out.stdout)

    def test_decode(self):
        text = "{\n    \"id\": [\n        \"20061\"\n    ]\n}\n" + "温度"
        self.assertEqual(self.decode(encipher(text)),
                         {"ok": True, "text": text, "expiry": "0000000000", "salt": "5ac3"})
        self.assertEqual(self.decode(encipher(text, key="QX_VAL"), "--key", "")["text"], text)
        self.assertEqual(self.decode(encipher(""), "--key", "Qolm5817")["text"], "")
        self.assertEqual(len(encipher("")), 39)
        result = self.decode(encipher(text, expiry="0000000100"), "--now", "101")
        self.assertEqual(result, {"ok": False, "error": "expired"})
        self.assertTrue(self.decode(encipher(text, expiry="0000000100"), "--now", "100")["ok"])
        for bad in ("", "zz", "5ac3!!!!", "5ac3A"):
            with self.subTest(bad=bad):
                self.assertFalse(self.decode(bad)["ok"])


if __name__ == "__main__":
    unittest.main()
