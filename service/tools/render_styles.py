#!/usr/bin/env python3
"""Builds a sample export page for each of the 8 page styles from a running chatvane-service,
the way the viewer's HTML export assembles one (header with its first title marker filled,
page bars, message rows, footer), and screenshots each page with headless Chromium.

For looking at the styles (and for making the export window's style previews); not used by
the build or the tests. Needs Python 3, ImageMagick and Debian's chromium.
Usage: python3 service/tools/render_styles.py BASE_URL OUT_FOLDER [WIDTHxHEIGHT]
   e.g. python3 service/tools/render_styles.py http://127.0.0.1:18263/ /tmp/styles
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import urllib.request
import wave

FRIEND = "10001"
NAME = "小明"
FACES = {"/微笑": 1, "/呲牙": 14, "/调皮": 13, "/玫瑰": 64, "/强": 80, "/OK": 90}


def face(base, name):
    n = FACES[name]
    return '<img src="%sExportHtml/face/%d.gif" alt="%s" title="%s" class="face"/>' % (base, n, name, name)


def row(mine, time, body):
    table = '<table class="t2 cg">' if mine else '<table class="t2 cr">'
    sender = "我" if mine else NAME
    return ('<tr onmouseover="$(this).addClass(\'a1\')" onmouseout="$(this).removeClass(\'a1\')" class="t1tr1">'
            '<td class="t1td1">' + table + '<tr><td class="t2td1">' + sender
            + '&nbsp;&nbsp;&nbsp;&nbsp;<span class="time">' + time + '</span></td></tr>'
            '<tr><td class="t2td2">' + body + '</td></tr></table></td></tr>')


def picture(address):
    return ('<a href="' + address + '" rel="gallery" class="pirobox_gall"><img src="' + address
            + '" class="pic" /></a>')


def voice(address, content, base):
    return ('<audio src="' + address + '" controls="audioplayer_' + content + '">'
            '<span class="nojs">您的浏览器不支持音频播放&nbsp;>>&nbsp;<a href="' + base
            + 'qq-FaQ.html#3" target="_blank">解决方法</a></span></audio>')


def page_bar(base_name, pages, current, bottom=False):
    bar = '<tr><td class="page">'
    for k in range(1, pages + 1):
        bar += '<a href="%s_第%d页.html">%d</a>' % (base_name, k, k)
    bar += '</td></tr>'
    bar = bar.replace('<a href="%s_第%d页.html">%d</a>' % (base_name, current, current),
                      '<span class="current">%d</span>' % current, 1)
    return bar.replace('class="page"', 'class="page nob"', 1) if bottom else bar


def sample_rows(base):
    f = lambda name: face(base, name)
    rows = [
        (False, "2013-06-08 09:12:03", "早上好" + f("/微笑") + " 周末一起去爬山吗？"),
        (True, "2013-06-08 09:13:40", "好啊" + f("/呲牙") + f("/强") + "，几点出发？"),
        (False, "2013-06-08 09:15:02", "八点在山脚集合，记得带水。\n我带了相机，顺便拍点照片" + f("/调皮")),
        (True, "2013-06-08 09:15:30", picture("Img/%s/4f1d3b0c_1370650000.png" % FRIEND)),
        (False, "2013-06-08 09:16:11", picture("Img/%s/9a7e55d2_1370650000.png" % FRIEND)),
        (False, "2013-06-08 09:16:45", voice("Audio/%s/Voice_0608_1370650000.wav" % FRIEND, "Voice_0608+1", base)),
        (True, "2013-06-08 09:17:20", voice("Faid0.zh", "Voice_0609+1", base)),
        (True, "2013-06-08 09:18:02", picture("")),
        (False, "2013-06-08 09:18:40", '<span class="noex">您没有选择导出图片！</a></span>'),
        (True, "2013-06-08 09:19:55", "一段很长的消息，用来看换行：" + "这里是很长的文字，" * 12 + f("/OK")),
        (False, "2013-06-08 21:03:10", "路上注意安全" + f("/玫瑰")),
    ]
    return "".join(row(*r) for r in rows)


def write_media(out):
    img = os.path.join(out, "Img", FRIEND)
    aud = os.path.join(out, "Audio", FRIEND)
    os.makedirs(img, exist_ok=True)
    os.makedirs(aud, exist_ok=True)
    subprocess.run(["convert", "-size", "480x320", "gradient:#7fd3ff-#2a6fdb", "-fill", "#ffffff", "-stroke", "none",
                    "-draw", "polygon 0,320 150,150 260,260 340,180 480,320", "-fill", "#ffe066",
                    "-draw", "circle 390,80 420,80", os.path.join(img, "4f1d3b0c_1370650000.png")], check=True)
    subprocess.run(["convert", "-size", "300x400", "gradient:#ffd6e0-#ff8fab", "-fill", "#3b7a3b",
                    "-draw", "rectangle 140,200 160,400", "-fill", "#e3243b", "-draw", "circle 150,170 200,170",
                    os.path.join(img, "9a7e55d2_1370650000.png")], check=True)
    with wave.open(os.path.join(aud, "Voice_0608_1370650000.wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        frames = b"".join(struct.pack("<h", int(6000 * math.sin(2 * math.pi * 440 * i / 8000) * (1 - i / 24000.0)))
                          for i in range(24000))
        w.writeframes(frames)


def build_pages(base, out):
    rows = sample_rows(base)
    pages = []
    for style in range(1, 9):
        url = "%sExportHtml/header_qq.php?vcode=20130608&style=%d" % (base, style)
        header = urllib.request.urlopen(url, timeout=10).read().decode("utf-8")
        at = header.lower().find("{@title}")
        header = header[:at] + NAME + " 第2页的记录" + header[at + len("{@title}"):]
        name = "style%d_第2页.html" % style
        body = ("\ufeff" + header + page_bar("style%d" % style, 3, 2) + rows
                + page_bar("style%d" % style, 3, 2, bottom=True) + "</table></div></body></html>")
        path = os.path.join(out, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(body)
        pages.append((style, path))
    return pages


def screenshot(page, png, size):
    profile = tempfile.mkdtemp(prefix="chromium-")
    subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--no-first-run", "--hide-scrollbars",
                    "--user-data-dir=" + profile, "--virtual-time-budget=3000", "--screenshot=" + png,
                    "--window-size=" + size, "file://" + page],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    base, out = sys.argv[1], os.path.abspath(sys.argv[2])
    size = sys.argv[3] if len(sys.argv) > 3 else "1000,800"
    if not base.endswith("/"):
        base += "/"
    os.makedirs(out, exist_ok=True)
    write_media(out)
    for style, path in build_pages(base, out):
        png = os.path.join(out, "style%d.png" % style)
        screenshot(path, png, size.replace("x", ","))
        print(png)


if __name__ == "__main__":
    main()
