#!/usr/bin/env python3
"""An independent implementation of the AuthCode token steps, written from their description, used to
cross-check the client's. Run it to print the fixed tokens that tests/net/GameUtilsTest.cpp expects:

    python3 tests/net/codec/authcode_reference.py

Each line is: text, key, lifetime, now, token (tab-separated, the text and key JSON-quoted).
"""
import base64
import hashlib
import json
import urllib.parse


def md5(text: str) -> str:
    return hashlib.md5(text.encode("utf-8")).hexdigest()


def rc4(chars: list[int], key: str) -> list[int]:
    box = list(range(256))
    j = 0
    for i in range(256):
        j = (j + box[i] + ord(key[i % len(key)])) % 256
        box[i], box[j] = box[j], box[i]
    out = []
    a = j = 0
    for c in chars:
        a = (a + 1) % 256
        j = (j + box[a]) % 256
        box[a], box[j] = box[j], box[a]
        out.append(c ^ box[(box[a] + box[j]) % 256])
    return out


def keys(key: str) -> tuple[str, str]:
    k = md5(key)
    return md5(k[:16]), md5(k[16:])


def encode(text: str, key: str, lifetime: int, now: int) -> str:
    # RFC 3986 escaping, upper-case hexadecimal: only letters, digits and "-_.~" stay as they are.
    return encode_escaped(urllib.parse.quote(text, safe=""), key, lifetime, now)


def encode_escaped(escaped: str, key: str, lifetime: int, now: int) -> str:
    """The token of a text that is already escaped (lets a test carry a broken escape)."""
    keya, keyb = keys(key)
    keyc = md5("0.00000000 " + str(now))[-4:]
    cryptkey = keya + md5(keya + keyc)
    plain = str(lifetime + now) + md5(escaped + keyb)[:16] + escaped
    cipher = rc4([ord(c) for c in plain], cryptkey)
    # Characters 0..255 as UTF-8 (Latin-1 code points), then Base64 in the URL-friendly form.
    raw = "".join(chr(c) for c in cipher).encode("utf-8")
    b64 = base64.b64encode(raw).decode("ascii").replace("=", "").replace("/", "_").replace("+", "-")
    return keyc + b64


def decode(token: str, key: str) -> str:
    if len(token) < 16 or '"' in token:
        return token
    keya, keyb = keys(key)
    keyc = token[:4]
    cryptkey = keya + md5(keya + keyc)
    rest = token[4:].replace("_", "/").replace("-", "+")
    rest += "=" * (-len(rest) % 4)
    chars = [ord(c) for c in base64.b64decode(rest, validate=True).decode("utf-8")]
    r = "".join(chr(c) for c in rc4(chars, cryptkey))
    if len(r) < 26 or r[10:26] != md5(r[26:] + keyb)[:16]:
        return ""
    return urllib.parse.unquote(r[26:], errors="strict")


CASES = [
    ("uid=10086&server=3", "kestrel-demo-key", 3600, 1700000000),
    ("a text with spaces, 中文 and ~!*()'", "another key", 86400, 1712345678),
    ("", "k", 0, 1000000000),
    ("x" * 200, "长的钥匙", 60, 1999999999),
]

if __name__ == "__main__":
    for text, key, lifetime, now in CASES:
        token = encode(text, key, lifetime, now)
        assert decode(token, key) == text
        print("\t".join([json.dumps(text, ensure_ascii=False), json.dumps(key, ensure_ascii=False),
                         str(lifetime), str(now), token]))
    # A token whose checksum holds but whose text is not a valid escape: decoding must refuse it.
    print("broken escape %zz with key k, 60, 1700000000:", encode_escaped("%zz", "k", 60, 1700000000))
