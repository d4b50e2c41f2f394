#!/usr/bin/env python3
"""Draws the 105 emoticon images (24 x 24 GIF, transparent) that exported pages show in place
of face names, and writes them to service/assets/face/1.gif ... 105.gif.

Run once when the artwork changes; the images are committed. Needs Python 3 and ImageMagick
(`convert`). Usage: python3 service/tools/make_faces.py [OUT_FOLDER]
"""
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source folder free of __pycache__

from faces_draw import (BLUE, GREY, INK, OUTLINE, PINK, RED, WHITE, YELLOW, anger_mark, blush, brows,
                        circle, drop, ellipse, eyes, figure, hand, head, heart, line, mouth, path, polygon,
                        polyline, puff, rrect, shake_lines, star, sunglasses, sweat, tears, text)
from faces_objects import OBJECTS

# The face table, in its fixed order: face number = position + 1.
NAMES = ("微笑 撇嘴 色 发呆 得意 流泪 害羞 闭嘴 睡 大哭 尴尬 发怒 调皮 呲牙 惊讶 难过 酷 冷汗 抓狂 吐 "
         "偷笑 愉快 白眼 傲慢 饥饿 困 惊恐 流汗 憨笑 悠闲 奋斗 咒骂 疑问 嘘 晕 疯了 衰 骷髅 敲打 再见 "
         "擦汗 抠鼻 鼓掌 糗大了 坏笑 左哼哼 右哼哼 哈欠 鄙视 委屈 快哭了 阴险 亲亲 吓 可怜 菜刀 西瓜 啤酒 篮球 乒乓 "
         "咖啡 饭 猪头 玫瑰 凋谢 嘴唇 爱心 心碎 蛋糕 闪电 炸弹 刀 足球 瓢虫 便便 月亮 太阳 礼物 拥抱 强 "
         "弱 握手 胜利 抱拳 勾引 拳头 差劲 爱你 NO OK 爱情 飞吻 跳跳 发抖 怄火 转圈 磕头 回头 跳绳 投降 "
         "激动 乱舞 献吻 左太极 右太极").split()
assert len(NAMES) == 105


def face(eye="dot", mouth_kind="smile", brow=None, fill=YELLOW, shade=None, extra=()):
    cmds = head(fill, shade) + brows(brow) + (sunglasses() if eye == "sun" else eyes(eye)) + mouth(mouth_kind)
    for e in extra:
        cmds += e
    return cmds


# Faces that are heads: eyes, mouth, brows, colours and extras per name.
FACES = {
    "微笑": face("dot", "smile"),
    "撇嘴": face("dot", "pout", "sad"),
    "色": face("heart", "big", extra=[drop(66, 82, 4)]),
    "发呆": face("wide", "flat"),
    "得意": face("happy", "grin", "raised", extra=[blush()]),
    "流泪": face("dot", "frown", "sad", extra=[tears()]),
    "害羞": face("closed", "small_smile", extra=[blush(), ellipse(22, 58, 9, 5, PINK), ellipse(74, 58, 9, 5, PINK)]),
    "闭嘴": face("dot", "zip"),
    "睡": face("line", "o", extra=[text(64, 22, "z", 22, BLUE), text(78, 12, "z", 15, BLUE)]),
    "大哭": face("tight", "wail", extra=[tears()]),
    "尴尬": face("dot", "teeth", extra=[blush(), sweat()]),
    "发怒": face("dot", "open_frown", "angry", fill="#ff7a52", extra=[anger_mark()]),
    "调皮": face("wink", "tongue"),
    "呲牙": face("happy", "teeth"),
    "惊讶": face("wide", "o", "raised"),
    "难过": face("dot", "frown", "sad"),
    "酷": face("sun", "smirk"),
    "冷汗": face("dot", "flat", shade="#9fc4ec", extra=[sweat(24, 26, 6), sweat(70, 26, 6)]),
    "抓狂": face("x", "wail", "angry", fill="#ff9a52",
                extra=[line(30, 6, 34, 14, INK, 3), line(48, 4, 48, 12, INK, 3), line(66, 6, 62, 14, INK, 3)]),
    "吐": face("tight", "bigo", fill="#a8d86a", extra=[path("M 42,82 Q 40,94 48,94 Q 56,94 54,82 Z", "#6cbf3a", "#3f7f1f", 2)]),
    "偷笑": face("happy", "small_smile", extra=[blush(), circle(40, 72, 9, YELLOW, OUTLINE, 3.5),
                                              circle(56, 72, 9, YELLOW, OUTLINE, 3.5)]),
    "愉快": face("happy", "big"),
    "白眼": face("roll", "smirk"),
    "傲慢": face("half", "smirk", "raised", extra=[line(44, 58, 52, 56, INK, 2.5)]),
    "饥饿": face("dot", "o", extra=[drop(58, 84, 5), text(64, 26, "~", 22, INK)]),
    "困": face("half", "small_frown", extra=[circle(60, 76, 6, "#cfe8ff", BLUE, 2)]),
    "惊恐": face("wide", "bigo", shade="#7fa8e8"),
    "流汗": face("happy", "grin", extra=[sweat(74, 26, 9)]),
    "憨笑": face("small", "big", extra=[blush()]),
    "悠闲": face("closed", "small_smile", extra=[text(66, 24, "♪", 26, "#7a4fd0")]),
    "奋斗": face("dot", "flat", "angry", extra=[rrect(8, 20, 88, 30, 3, RED), polygon([(86, 24), (96, 18), (94, 32)], RED)]),
    "咒骂": face("dot", "curse", "angry", fill="#ff9a52"),
    "疑问": face("dot", "small_frown", "puzzled", extra=[text(70, 28, "?", 30, "#2d6fd6")]),
    "嘘": face("dot", "small_smile", extra=[rrect(44, 56, 52, 84, 4, YELLOW, OUTLINE, 3)]),
    "晕": face("spiral", "wavy", fill="#ffe27a"),
    "疯了": face("x", "tongue", extra=[star(14, 14, 8), star(82, 14, 8), star(86, 44, 6)]),
    "衰": face("small", "small_frown", "sad", fill="#c9c29b", shade="#7d7a6a",
              extra=[line(30, 18, 30, 28, "#4d4a3a", 3), line(42, 14, 42, 26, "#4d4a3a", 3)]),
    "敲打": face("x", "o", extra=[circle(48, 12, 8, "#ff8a80", RED, 2.5), rrect(60, 2, 92, 16, 3, "#8d99a6", INK, 3),
                                line(76, 16, 88, 40, "#8a5a2b", 6)]),
    "再见": face("happy", "smile", extra=[hand(84, 30, 10), line(78, 10, 80, 16, INK, 2.5), line(92, 12, 90, 18, INK, 2.5)]),
    "擦汗": face("closed", "flat", extra=[sweat(66, 22, 6), rrect(70, 28, 94, 44, 5, WHITE, "#5a7fa8", 3)]),
    "抠鼻": face("half", "flat", extra=[hand(60, 66, 9), rrect(53, 46, 60, 64, 3, YELLOW, OUTLINE, 3)]),
    "鼓掌": face("happy", "big", extra=[hand(14, 74, 10), hand(82, 74, 10), line(6, 58, 10, 64, INK, 2.5),
                                       line(90, 58, 86, 64, INK, 2.5)]),
    "糗大了": face("tight", "wavy", extra=[blush(), sweat(76, 22, 7), sweat(20, 22, 5)]),
    "坏笑": face("sly", "smirk", "angry"),
    "左哼哼": face("half", "pout", "angry", extra=[puff(14, 70, -1)]),
    "右哼哼": face("half", "pout", "angry", extra=[puff(82, 70, 1)]),
    "哈欠": face("tight", "bigo", extra=[drop(78, 44, 4)]),
    "鄙视": face("side", "small_frown", "angry", extra=[line(44, 60, 50, 58, INK, 2.5)]),
    "委屈": face("teary", "wavy", "sad"),
    "快哭了": face("teary", "small_frown", "sad", extra=[drop(26, 60, 4)]),
    "阴险": face("sly", "cat", shade="#b39a3a"),
    "亲亲": face("closed", "kiss", extra=[heart(78, 68, 8)]),
    "吓": face("wide", "teeth", "raised", extra=[shake_lines()]),
    "可怜": face("shiny", "small_frown", "sad"),
    "骷髅": (path("M 16,44 Q 16,8 48,8 Q 80,8 80,44 Q 80,60 70,64 L 70,80 L 26,80 L 26,64 Q 16,60 16,44 Z",
                "#f2f2ee", "#4a4a4a", 4)
           + ellipse(34, 44, 9, 10, "#2a2a2a") + ellipse(62, 44, 9, 10, "#2a2a2a")
           + polygon([(48, 54), (43, 64), (53, 64)], "#2a2a2a")
           + line(38, 72, 38, 80, "#4a4a4a", 3) + line(48, 72, 48, 80, "#4a4a4a", 3) + line(58, 72, 58, 80, "#4a4a4a", 3)),
    "拥抱": (figure((32, 22), [[(32, 34), (32, 66)], [(32, 66), (24, 90)], [(32, 66), (40, 90)], [(32, 44), (56, 48)]])
           + figure((64, 22), [[(64, 34), (64, 66)], [(64, 66), (56, 90)], [(64, 66), (72, 90)], [(64, 44), (40, 50)]],
                    fill="#ffb36b")
           + heart(48, 16, 7)),
    "飞吻": face("wink", "kiss", extra=[heart(80, 58, 7), heart(88, 34, 5)]),
    "发抖": face("tight", "teeth", fill="#bfe3ff", extra=[shake_lines(), polyline([(14, 92), (20, 86), (26, 92)], BLUE, 3)]),
    "怄火": face("dot", "frown", "angry", fill="#ff5c3a",
                extra=[path("M 38,16 Q 30,4 40,0 Q 38,8 46,10 Q 44,2 54,0 Q 50,8 58,14 Z", "#ffb000", "#c73c00", 2.5)]),
    "激动": face("star", "big", extra=[hand(8, 26, 8), hand(88, 26, 8), blush()]),
}

# Faces that are figures in motion.
FIGURES = {
    "跳跳": figure((48, 20), [[(48, 32), (48, 58)], [(48, 58), (36, 70), (38, 82)], [(48, 58), (60, 70), (58, 82)],
                            [(48, 40), (30, 26)], [(48, 40), (66, 26)]]) + line(28, 92, 68, 92, GREY, 3),
    "转圈": (path("M 20,60 A 30,14 0 1 0 76,60", "none", "#2d8fd6", 4) + polygon([(76, 52), (84, 62), (70, 64)], "#2d8fd6")
           + figure((48, 20), [[(48, 32), (48, 60)], [(48, 60), (40, 84)], [(48, 60), (56, 84)],
                               [(48, 42), (24, 34)], [(48, 42), (72, 50)]])),
    "磕头": figure((24, 70), [[(34, 64), (60, 50)], [(60, 50), (78, 70)], [(78, 70), (82, 88)], [(42, 60), (28, 86)]])
          + line(8, 90, 90, 90, GREY, 3),
    "回头": figure((50, 20), [[(50, 32), (48, 60)], [(48, 60), (36, 86)], [(48, 60), (62, 86)], [(49, 42), (30, 54)],
                            [(49, 42), (70, 52)]]) + path("M 82,40 Q 92,20 74,12", "none", "#2d8fd6", 4)
          + polygon([(68, 6), (78, 8), (74, 18)], "#2d8fd6"),
    "跳绳": (path("M 24,56 Q 12,96 48,96 Q 84,96 72,56", "none", "#e05a9a", 3.5)
           + figure((48, 18), [[(48, 30), (48, 58)], [(48, 58), (40, 80)], [(48, 58), (56, 80)],
                               [(48, 40), (26, 54)], [(48, 40), (70, 54)]])),
    "投降": figure((42, 40), [[(42, 52), (42, 76)], [(42, 76), (34, 94)], [(42, 76), (50, 94)], [(42, 58), (24, 40)],
                            [(42, 58), (62, 38)]]) + line(62, 38, 72, 6, "#8a5a2b", 3)
          + polygon([(72, 6), (94, 10), (70, 24)], WHITE, "#6b6b6b", 2.5),
    "乱舞": figure((44, 18), [[(46, 30), (50, 58)], [(50, 58), (34, 72), (30, 90)], [(50, 58), (68, 80)],
                            [(47, 40), (24, 30), (14, 40)], [(47, 40), (70, 46), (82, 30)]])
          + text(70, 22, "♪", 22, "#7a4fd0") + text(6, 24, "♫", 18, "#d0407a"),
    "左太极": figure((30, 20), [[(32, 32), (40, 58)], [(40, 58), (24, 74), (16, 90)], [(40, 58), (50, 90)],
                             [(35, 40), (12, 44)], [(35, 40), (60, 34), (72, 40)]])
            + circle(80, 62, 13, WHITE, INK, 2.5) + path("M 80,49 A 6.5,6.5 0 0 1 80,62 A 6.5,6.5 0 0 0 80,75 A 13,13 0 0 1 80,49 Z", INK, "none", 0),
    "右太极": figure((66, 20), [[(64, 32), (56, 58)], [(56, 58), (72, 74), (80, 90)], [(56, 58), (46, 90)],
                             [(61, 40), (84, 44)], [(61, 40), (36, 34), (24, 40)]])
            + circle(16, 62, 13, WHITE, INK, 2.5) + path("M 16,49 A 6.5,6.5 0 0 0 16,62 A 6.5,6.5 0 0 1 16,75 A 13,13 0 0 0 16,49 Z", INK, "none", 0),
}


def artwork(name):
    for table in (FACES, FIGURES, OBJECTS):
        if name in table:
            return table[name]
    raise KeyError(name)


FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"


def render(cmds, out_path):
    # The drawing goes on the command line: Debian's ImageMagick policy refuses "@file" arguments.
    head = ["viewbox 0 0 96 96"] + (["font '%s'" % FONT] if os.path.exists(FONT) else [])
    subprocess.run(["convert", "-size", "96x96", "xc:none", "-draw", "\n".join(head + cmds),
                    "-filter", "Box", "-resize", "24x24",
                    "-channel", "A", "-threshold", "40%", "+channel",
                    "-strip", "+dither", "-colors", "63", "GIF:" + out_path], check=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "face")
    os.makedirs(out, exist_ok=True)
    for number, name in enumerate(NAMES, start=1):
        render(artwork(name), os.path.join(out, "%d.gif" % number))
    print("wrote %d faces to %s" % (len(NAMES), os.path.normpath(out)))


if __name__ == "__main__":
    main()
