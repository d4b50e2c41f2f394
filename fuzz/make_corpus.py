#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/: small valid
inputs of each format, made here from scratch. Run it again after changing it."""
import io
import math
import os
import plistlib
import random
import struct
import subprocess
import sys
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
rng = random.Random(20130608)


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data.encode("utf-8") if isinstance(data, str) else data)


FRIENDS = [{"uin": "10001", "nick": "Alice"}, {"uin": "10002", "nick": "\u5c0f\u660e"},
           {"uin": "123456789", "nick": " spaced \r name "}]

# The friend property list, XML form: number then name, as strings.
put("fuzz_friend_names", "friends.xml", plistlib.dumps(FRIENDS))
put("fuzz_friend_names", "nested.xml", plistlib.dumps({"list": [[f["uin"], [f["nick"]]] for f in FRIENDS]}))
put("fuzz_friend_names", "last.xml", plistlib.dumps(["10001"]))

# The contact list cache.
items = "".join('  <item ID="%d" QQ="%s" date="2013-06-0%d 10:0%d:00">%s</item>\n'
                % (i + 1, f["uin"], i + 1, i, f["nick"].replace("\r", "&#13;")) for i, f in enumerate(FRIENDS))
put("fuzz_contact_cache", "list.xml", '<?xml version="1.0" encoding="UTF-8"?>\n<QQlist>\n%s</QQlist>\n' % items)
put("fuzz_contact_cache", "empty.xml", '<?xml version="1.0"?><QQlist/>')
put("fuzz_contact_cache", "child.xml", '<QQlist><item QQ="1">a<b>c</b>d</item></QQlist>')

# The settings file.
put("fuzz_settings", "settings.ini", "[Global]\r\nRecD=/home/user/Documents/\r\nShowHelp=1\r\nPlayOverC=0\r\n"
    "[Global_QQ]\r\nShowNotic=0123456789abcdef\r\nRemember=1\r\nLastID=10001\r\n"
    "[Dirver_QQ]\r\nPath=/home/user/QQ/\r\n")
put("fuzz_settings", "bom.ini", "\ufeff[global]\nrecd = /tmp/\u6587\u6863/\n; comment\nnot a line\n")

# The update file.
update = ("[UpdateInfo]\nAppVerCode=20140101\nupUrl=http://example.com/get\nQuit=no\nUptip=A new version\n"
          "alertnoticm= notice text \nalerturl=https://example.com/n\nadpic=http://example.com/ad.png\n"
          "adurl=http://example.com/\nadheight=60\nonekey=1\nSExbut=1\n")
put("fuzz_update_file", "update.ini", update)
put("fuzz_update_file", "bom.ini", "\ufeff" + update.replace("\n", "\r\n"))
put("fuzz_update_file", "short.ini", "[updateinfo]\nappvercode=x\nadheight=\n")

# Bodies a server sends back.
put("fuzz_http_body", "page.txt", "<title>{@title}</title>\u804a\u5929")
put("fuzz_http_body", "update.txt", update)
put("fuzz_http_body", "utf16.txt", "\ufeff" .encode("utf-16-le") + update.encode("utf-16-le"))

# AMR voice files: whole frames of each type with random payload bits.
NB = [13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1]
WB = [18, 24, 33, 37, 41, 47, 51, 59, 61, 6, 0, 0, 0, 0, 1, 1]


def amr(magic, sizes, types):
    out = bytearray(magic)
    for t in types:
        out.append((t << 3) | 4)
        out += bytes(rng.randrange(256) for _ in range(sizes[t] - 1))
    return bytes(out)


put("fuzz_aud2wav", "nb.amr", amr(b"#!AMR\n", NB, [7] * 6 + [0, 4, 8, 15]))
put("fuzz_aud2wav", "wb.amr", amr(b"#!AMR-WB\n", WB, [2] * 6 + [8, 9, 14, 15]))
put("fuzz_aud2wav", "cut.amr", amr(b"#!AMR\n", NB, [7, 7])[:-5])

# Sound files the audio layer reads.
def wav(rate, channels, width, frames):
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        peak = (1 << (8 * width - 1)) - 1
        data = bytearray()
        for i in range(frames):
            v = int(peak * math.sin(i / 5.0))
            for _ in range(channels):
                data += (v + 128).to_bytes(1, "little") if width == 1 else v.to_bytes(width, "little", signed=True)
        w.writeframes(bytes(data))
    return buf.getvalue()


put("fuzz_wav_reader", "mono8k.wav", wav(8000, 1, 2, 400))
put("fuzz_wav_reader", "stereo16k.wav", wav(16000, 2, 2, 200))
put("fuzz_wav_reader", "u8.wav", wav(11025, 1, 1, 300))

# Property lists for plutil, binary and XML.
sample = {"friends": FRIENDS, "count": 3, "ok": True, "when": 1.5, "blob": b"\x00\x01", "deep": [[[{"a": []}]]]}
put("fuzz_plutil", "list.bplist", plistlib.dumps(sample, fmt=plistlib.FMT_BINARY))
put("fuzz_plutil", "list.xml", plistlib.dumps(sample))
put("fuzz_plutil", "friends.bplist", plistlib.dumps(FRIENDS, fmt=plistlib.FMT_BINARY))

# fakephone requests: first byte 0 usbmux, 1 lockdownd, 2 AFC; then packets back to back.
def usbmux(msg):
    body = plistlib.dumps(msg)
    return struct.pack("<IIII", 16 + len(body), 1, 8, 7) + body


def lockdown(msg):
    body = plistlib.dumps(msg)
    return struct.pack(">I", len(body)) + body


def afc(op, head=b"", data=b""):
    return b"CFA6LPAA" + struct.pack("<QQQQ", 40 + len(head) + len(data), 40 + len(head), 1, op) + head + data


put("fuzz_fakephone", "usbmux", b"\x00" + usbmux({"MessageType": "ListDevices"}) + usbmux(
    {"MessageType": "ReadPairRecord", "PairRecordID": "udid"}) + usbmux(
    {"MessageType": "Connect", "DeviceID": 1, "PortNumber": 0x7ef2}))
put("fuzz_fakephone", "lockdown", b"\x01" + lockdown({"Request": "QueryType"}) + lockdown(
    {"Request": "GetValue", "Key": "DeviceName"}) + lockdown(
    {"Request": "ValidatePair", "PairRecord": {"HostID": "h"}}) + lockdown(
    {"Request": "StartService", "Service": "com.apple.afc2"}))
put("fuzz_fakephone", "afc", b"\x02" + afc(3, b"/var/mobile\0") + afc(0xD, struct.pack("<Q", 1) + b"/a/../b\0")
    + afc(0x18, b"/from\0/to\0") + afc(0x10, struct.pack("<Q", 1), b"payload"))

# SILK v3 voice clips come only from the SILK SDK's encoder: `python3 fuzz/make_corpus.py
# build/bin/chatvane-fixtures` writes them with its `voice` command (every head form, one
# with the end mark, one cut inside its last packet). Without that argument the committed
# ones stay as they are.
if len(sys.argv) > 1:
    fixtures_tool = sys.argv[1]
    folder = os.path.join(HERE, "corpus", "fuzz_silk")
    os.makedirs(folder, exist_ok=True)
    for name, head, extra in [("tencent.amr", "tencent", []), ("plain-end.amr", "plain", ["--end-mark"]),
                              ("amr-line.amr", "amr", []), ("amr-tencent.amr", "amr-tencent", [])]:
        subprocess.run([fixtures_tool, "voice", os.path.join(folder, name), "--codec", "silk", "--ms", "200",
                        "--head", head] + extra, check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(folder, "tencent.amr"), "rb") as f:
        put("fuzz_silk", "cut.amr", f.read()[:-7])
