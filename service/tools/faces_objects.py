"""Things and hand signs among the emoticons, drawn on the 96 x 96 canvas."""
import math

from faces_draw import (INK, OUTLINE, PINK, RED, WHITE, YELLOW, arc_points, circle, ellipse, eyes, heart,
                        line, path, polygon, polyline, rrect, star, text)

SKIN = "#ffc98a"
SKIN_LINE = "#8a5220"


def fist(x, y, w=40, h=34):
    """A closed hand seen from the side: the palm block with three knuckle lines."""
    out = rrect(x, y, x + w, y + h, 10, SKIN, SKIN_LINE, 3.5)
    for i in range(1, 4):
        yy = y + h * i / 4.0
        out += line(x + w - 14, yy, x + w - 2, yy, SKIN_LINE, 2.5)
    return out


def finger(x0, y0, x1, y1, width=11):
    return (line(x0, y0, x1, y1, SKIN_LINE, width + 5) + line(x0, y0, x1, y1, SKIN, width))


def thumbs(up=True):
    if up:
        return fist(24, 44, 44, 40) + finger(34, 46, 34, 14, 13) + rrect(12, 46, 24, 86, 3, "#4a78c2", "#2a4f8a", 3)
    return fist(24, 12, 44, 40) + finger(34, 50, 34, 82, 13) + rrect(12, 10, 24, 50, 3, "#4a78c2", "#2a4f8a", 3)


def ball(fill, lines):
    return circle(48, 48, 40, fill, INK, 4) + lines


def bomb():
    return (circle(44, 56, 32, "#2b2b33", "#111111", 3) + circle(34, 46, 7, "#5d5d6a")
            + rrect(56, 20, 70, 30, 2, "#5d5d6a", "#111111", 2.5) + path("M 64,20 Q 70,6 82,10", "none", "#8a5a2b", 3)
            + star(84, 10, 9, "#ffb000", "#d04000", 2))


OBJECTS = {
    "菜刀": (polygon([(10, 24), (70, 24), (78, 62), (14, 62)], "#cfd6de", "#4e5a66", 4)
           + line(16, 54, 72, 54, "#eef2f6", 3) + circle(64, 34, 4, "#4e5a66")
           + rrect(74, 34, 94, 48, 4, "#8a5a2b", "#4d2f12", 3)),
    "西瓜": (path("M 6,40 A 42,42 0 0 0 90,40 Z", "#2e9e3e", "#1f6b2a", 4) + path("M 13,40 A 35,35 0 0 0 83,40 Z", "#ff5a5f")
           + ellipse(32, 54, 2.5, 4, INK) + ellipse(48, 62, 2.5, 4, INK) + ellipse(64, 54, 2.5, 4, INK)
           + ellipse(40, 48, 2.5, 4, INK) + ellipse(56, 48, 2.5, 4, INK)),
    "啤酒": (rrect(20, 26, 64, 90, 6, "#ffb732", "#8a5a00", 4) + path("M 64,40 Q 86,40 86,58 Q 86,76 64,76", "none", "#8a5a00", 5)
           + circle(26, 22, 9, WHITE, "#b8b8b8", 2) + circle(40, 18, 11, WHITE, "#b8b8b8", 2) + circle(56, 22, 10, WHITE, "#b8b8b8", 2)
           + line(32, 40, 32, 80, "#ffd980", 3) + line(46, 40, 46, 80, "#ffd980", 3)),
    "篮球": ball("#f28a2e", line(8, 48, 88, 48, INK, 3) + line(48, 8, 48, 88, INK, 3)
                + path("M 20,18 Q 36,48 20,78", "none", INK, 3) + path("M 76,18 Q 60,48 76,78", "none", INK, 3)),
    "乒乓": (circle(40, 40, 30, "#d62f2f", "#6b1212", 4) + rrect(54, 60, 66, 92, 4, "#8a5a2b", "#4d2f12", 3)
           + circle(78, 22, 10, WHITE, "#ff8a00", 3)),
    "咖啡": (path("M 16,40 L 68,40 L 62,84 Q 42,92 22,84 Z", WHITE, "#6b4a3a", 4)
           + path("M 66,48 Q 86,48 84,62 Q 82,74 62,72", "none", "#6b4a3a", 4) + ellipse(42, 42, 25, 5, "#6b3f23")
           + path("M 32,30 Q 26,22 32,14 Q 38,6 32,0", "none", "#a0a0a0", 3)
           + path("M 50,30 Q 44,22 50,14 Q 56,6 50,0", "none", "#a0a0a0", 3)),
    "饭": (path("M 10,48 L 86,48 Q 82,88 48,88 Q 14,88 10,48 Z", "#2f7fd0", "#184f88", 4)
          + path("M 14,48 Q 20,20 48,20 Q 76,20 82,48 Z", WHITE, "#b8b8b8", 3)
          + line(60, 4, 40, 44, "#8a5a2b", 4) + line(72, 6, 50, 44, "#8a5a2b", 4)
          + line(22, 62, 74, 62, "#9fd0ff", 3)),
    "猪头": (ellipse(20, 22, 11, 14, "#ff9fb5", "#b0506a", 3.5) + ellipse(76, 22, 11, 14, "#ff9fb5", "#b0506a", 3.5)
           + circle(48, 52, 40, "#ffb6c8", "#b0506a", 4) + eyes("dot")
           + ellipse(48, 66, 16, 11, "#ff8fab", "#b0506a", 3) + ellipse(42, 66, 3, 4, "#8a2a44") + ellipse(54, 66, 3, 4, "#8a2a44")),
    "玫瑰": (path("M 48,46 Q 50,70 44,94", "none", "#2e8b3e", 5) + ellipse(60, 72, 12, 6, "#3fae4f", "#1f6b2a", 2, 0, 360)
           + path("M 24,30 Q 22,6 48,6 Q 74,6 72,30 Q 70,50 48,52 Q 26,50 24,30 Z", "#e3243b", "#8a0f1f", 3.5)
           + path("M 36,24 Q 48,12 60,24 Q 54,36 44,32", "none", "#8a0f1f", 3)),
    "凋谢": (path("M 48,50 Q 52,74 40,94", "none", "#7a8a3e", 5)
           + path("M 30,60 Q 22,40 40,34 Q 60,30 62,48 Q 60,64 46,64 Q 36,64 30,60 Z", "#9a5a4a", "#5a2a1f", 3.5)
           + ellipse(70, 82, 9, 5, "#9a5a4a", "#5a2a1f", 2) + ellipse(18, 88, 8, 4, "#9a5a4a", "#5a2a1f", 2)),
    "嘴唇": (path("M 8,48 Q 24,24 48,38 Q 72,24 88,48 Q 70,78 48,78 Q 26,78 8,48 Z", "#e3243b", "#8a0f1f", 4)
           + path("M 12,48 Q 48,58 84,48", "none", "#8a0f1f", 3)),
    "爱心": heart(48, 52, 30, "#ff3b5c"),
    "心碎": (heart(48, 52, 30, "#ff3b5c") + polyline([(48, 26), (40, 42), (54, 56), (42, 72), (48, 82)], WHITE, 5)),
    "蛋糕": (rrect(12, 50, 84, 90, 6, "#ffe2b8", "#8a5a2b", 4) + path("M 12,60 Q 24,70 36,60 Q 48,70 60,60 Q 72,70 84,60", "none", "#ff6fa0", 5)
           + rrect(28, 26, 34, 50, 2, "#6fc3ff", "#2a6fa8", 2) + rrect(45, 22, 51, 50, 2, "#ffd23f", "#a8801f", 2)
           + rrect(62, 26, 68, 50, 2, "#ff8fab", "#a8405a", 2)
           + ellipse(31, 20, 3, 5, "#ff9a00") + ellipse(48, 16, 3, 5, "#ff9a00") + ellipse(65, 20, 3, 5, "#ff9a00")),
    "闪电": polygon([(56, 4), (18, 54), (44, 54), (34, 92), (78, 36), (52, 36), (66, 4)], "#ffd400", "#a87d00", 4),
    "炸弹": bomb(),
    "刀": (polygon([(14, 82), (62, 26), (86, 8), (72, 36), (24, 90)], "#dfe6ee", "#4e5a66", 3.5)
          + line(20, 68, 34, 82, "#4e5a66", 6) + line(6, 88, 18, 76, "#8a5a2b", 8)),
    "足球": ball(WHITE, polygon([(48, 34), (61, 43), (56, 58), (40, 58), (35, 43)], INK)
                + line(48, 34, 48, 10, INK, 3) + line(61, 43, 84, 36, INK, 3) + line(56, 58, 70, 80, INK, 3)
                + line(40, 58, 26, 80, INK, 3) + line(35, 43, 12, 36, INK, 3)
                + polygon([(40, 8), (56, 8), (48, 16)], INK) + polygon([(86, 44), (88, 58), (80, 50)], INK)
                + polygon([(8, 44), (16, 50), (8, 58)], INK)),
    "瓢虫": (line(36, 20, 24, 6, INK, 3) + line(60, 20, 72, 6, INK, 3) + circle(48, 26, 14, "#222222")
           + ellipse(48, 58, 34, 32, "#e3243b", INK, 4) + line(48, 28, 48, 90, INK, 3)
           + circle(32, 50, 6, INK) + circle(64, 50, 6, INK) + circle(34, 72, 5, INK) + circle(62, 72, 5, INK)),
    "便便": (path("M 10,84 Q 8,66 26,64 Q 18,46 36,42 Q 34,26 48,22 Q 52,12 58,8 Q 62,24 66,40 Q 84,46 74,64 "
                 "Q 90,68 86,86 Z", "#9a6235", "#5a3417", 4) + eyes("dot") + path("M 38,72 Q 48,80 58,72")),
    "月亮": path("M 60,8 A 40,40 0 1 0 88,66 A 32,32 0 1 1 60,8 Z", "#ffe066", "#b08a00", 4) + circle(30, 56, 3, "#b08a00"),
    "太阳": (sum((line(48 + 30 * math.cos(math.radians(a)), 48 + 30 * math.sin(math.radians(a)),
                                          48 + 44 * math.cos(math.radians(a)), 48 + 44 * math.sin(math.radians(a)),
                                          "#ff9a00", 6) for a in range(0, 360, 45)), [])
           + circle(48, 48, 24, "#ffcc00", "#e07b00", 4) + circle(40, 44, 3, INK) + circle(56, 44, 3, INK)
           + path("M 40,54 Q 48,60 56,54", "none", INK, 3)),
    "礼物": (rrect(12, 40, 84, 90, 4, "#e3243b", "#8a0f1f", 4) + rrect(8, 30, 88, 44, 3, "#ff4d64", "#8a0f1f", 4)
           + rrect(42, 30, 54, 90, 1, "#ffd23f", "#a8801f", 2)
           + path("M 48,30 Q 24,6 22,22 Q 22,32 48,30 Q 72,32 74,22 Q 72,6 48,30 Z", "#ffd23f", "#a8801f", 3)),
    "强": thumbs(True),
    "弱": thumbs(False),
    "握手": (line(4, 62, 30, 54, "#4a78c2", 16) + line(92, 62, 66, 54, "#e3843b", 16)
           + rrect(26, 40, 72, 66, 12, SKIN, SKIN_LINE, 3.5) + line(40, 44, 46, 62, SKIN_LINE, 2.5)
           + line(50, 44, 56, 62, SKIN_LINE, 2.5) + line(60, 44, 64, 60, SKIN_LINE, 2.5)),
    "胜利": (finger(38, 50, 26, 10) + finger(52, 50, 62, 10) + fist(24, 46, 44, 38)
           + line(32, 60, 46, 60, SKIN_LINE, 2.5)),
    "抱拳": (rrect(18, 30, 54, 74, 12, SKIN, SKIN_LINE, 3.5) + rrect(42, 24, 80, 80, 14, "#ffd9aa", SKIN_LINE, 3.5)
           + line(48, 40, 74, 40, SKIN_LINE, 2.5) + line(48, 52, 74, 52, SKIN_LINE, 2.5) + line(48, 64, 74, 64, SKIN_LINE, 2.5)
           + rrect(14, 72, 44, 90, 3, "#c0392b", "#6b1212", 3) + rrect(52, 78, 84, 94, 3, "#c0392b", "#6b1212", 3)),
    "勾引": (fist(22, 50, 46, 36) + path("M 40,52 L 40,26 Q 40,14 54,16 L 58,22", "none", SKIN_LINE, 15)
           + path("M 40,52 L 40,26 Q 40,14 54,16 L 58,22", "none", SKIN, 10)
           + path("M 70,20 Q 80,30 72,40", "none", RED, 3) + path("M 78,12 Q 92,30 80,48", "none", RED, 3)),
    "拳头": (fist(16, 28, 56, 46) + line(22, 40, 62, 40, SKIN_LINE, 2.5) + rrect(8, 60, 26, 88, 3, "#4a78c2", "#2a4f8a", 3)
           + line(78, 26, 90, 18, "#ff9a00", 4) + line(80, 48, 94, 48, "#ff9a00", 4) + line(78, 70, 90, 78, "#ff9a00", 4)),
    "差劲": (fist(28, 36, 40, 40) + finger(64, 70, 76, 88, 9) + rrect(14, 34, 28, 78, 3, "#4a78c2", "#2a4f8a", 3)
           + text(8, 26, "~", 24, "#7a7a7a")),
    "爱你": (finger(32, 52, 30, 12) + finger(64, 50, 66, 12) + finger(36, 60, 12, 44)
           + fist(28, 46, 42, 40) + heart(78, 82, 9)),
    "NO": (circle(48, 48, 40, "#e0393e", "#8a1416", 4) + text(14, 64, "NO", 40, WHITE)),
    "OK": (circle(48, 48, 40, "#2fb34a", "#1b6b2a", 4) + text(16, 64, "OK", 40, WHITE)),
    "爱情": heart(36, 44, 22, "#ff3b5c") + heart(62, 62, 20, "#ff7a9a"),
    "献吻": (path("M 10,58 Q 24,38 44,48 Q 64,38 78,58 Q 62,82 44,82 Q 26,82 10,58 Z", "#e3243b", "#8a0f1f", 4)
           + path("M 14,58 Q 44,66 74,58", "none", "#8a0f1f", 3) + heart(76, 22, 12, "#ff3b5c")),
}
