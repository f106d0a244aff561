#!/usr/bin/python3
"""The card's side of the parameter cipher of the settings edit ("params"):
deciphers what the program enciphered, checks the check text and the expiry.

A cipher text is the salt as 4 hexadecimal digits, then the Base64 text
(without "=") of the RC4 output over: 10 expiry characters, 16 check
characters, the plain text. Sub-keys come from MD5 digests of the key (see
`decode`). Standard library only; the RC4 stream is written out here.

Command line (used by the program's tests as an independent decoder):

    paramcipher.py decode [--key KEY] [--default-key KEY] [--now SECONDS] < cipher
    -> one JSON line {"ok": true, "text": ..., "expiry": ..., "salt": ...}
       or {"ok": false, "error": ...}; exit code 0 either way
"""

import argparse
import base64
import binascii
import hashlib
import json
import sys
import time

DEFAULT_KEY = "QX_VAL"       # the card's default key (used when the key is empty)
SETTINGS_KEY = "Qolm5817"    # the key of the settings edit


class CipherError(ValueError):
    pass


def _md5(data):
    return hashlib.md5(data).digest()


def _md5hex(data):
    return hashlib.md5(data).hexdigest()


def _rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def sub_keys(key, default_key=DEFAULT_KEY):
    """(A, B): the MD5 digests of the two halves of the key's hex digest."""
    digest = _md5hex((key or default_key).encode("utf-8"))
    return _md5(digest[:16].encode("ascii")), _md5(digest[16:].encode("ascii"))


def decode(cipher, key, default_key=DEFAULT_KEY, now=None):
    """Deciphers `cipher`; returns (text, expiry text, salt hex). Raises
    CipherError for a malformed text, a wrong check text (wrong key or a
    corrupted text) or an expired one."""
    if len(cipher) < 4:
        raise CipherError("too short")
    salt_hex, body = cipher[:4], cipher[4:]
    try:
        salt = bytes.fromhex(salt_hex)
    except ValueError:
        raise CipherError("salt is not hexadecimal") from None
    if any(c not in "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
           for c in body):
        raise CipherError("not Base64 text")
    if len(body) % 4 == 1:
        raise CipherError("Base64 text of an impossible length")
    try:
        raw = base64.b64decode(body + "=" * (-len(body) % 4), validate=True)
    except (binascii.Error, ValueError):
        raise CipherError("bad Base64 text") from None
    a, b = sub_keys(key, default_key)
    rc4_key = (a.hex() + _md5hex((a.hex() + salt.hex()).encode("ascii"))).encode("ascii")
    plain = _rc4(rc4_key, raw)
    if len(plain) < 26:
        raise CipherError("too short")
    expiry, check, text = plain[:10], plain[10:26], plain[26:]
    if check != _md5hex(text + b.hex().encode("ascii"))[:16].encode("ascii"):
        raise CipherError("check text differs (wrong key or corrupted text)")
    try:
        expiry_text = expiry.decode("ascii")
        expiry_value = int(expiry_text)
    except (UnicodeDecodeError, ValueError):
        raise CipherError("expiry is not a number") from None
    if expiry_value != 0 and expiry_value < (time.time() if now is None else now):
        raise CipherError("expired")
    try:
        return text.decode("utf-8"), expiry_text, salt.hex()
    except UnicodeDecodeError:
        raise CipherError("text is not UTF-8") from None


def main(argv=None):
    p = argparse.ArgumentParser(prog="paramcipher", description=__doc__.split("\n")[0])
    sub = p.add_subparsers(dest="cmd", required=True)
    d = sub.add_parser("decode", help="decipher the text on standard input")
    d.add_argument("--key", default=SETTINGS_KEY, help="key (default %(default)s); empty: "
                   "the default key")
    d.add_argument("--default-key", default=DEFAULT_KEY, help="default key (%(default)s)")
    d.add_argument("--now", type=float, help="current time, seconds since 1970 (expiry check)")
    args = p.parse_args(argv)
    cipher = sys.stdin.read().strip()
    try:
        text, expiry, salt = decode(cipher, args.key, args.default_key, args.now)
        result = {"ok": True, "text": text, "expiry": expiry, "salt": salt}
    except CipherError as exc:
        result = {"ok": False, "error": str(exc)}
    sys.stdout.write(json.dumps(result, ensure_ascii=False) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
