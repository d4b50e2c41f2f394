"""Drawing pieces for the emoticon faces: each function returns ImageMagick MVG commands
for a 96 x 96 canvas (the faces are drawn large and scaled down to 24 x 24)."""
import math

OUTLINE = "#5a3300"
INK = "#3b2200"
YELLOW = "#ffd23f"
RED = "#e8412c"
PINK = "#ff8fa3"
BLUE = "#45a3f5"
WHITE = "#ffffff"
GREY = "#9aa0a6"


def n(v):
    return ("%.1f" % v).rstrip("0").rstrip(".")


def pts(points):
    return " ".join("%s,%s" % (n(x), n(y)) for x, y in points)


def style(fill="none", stroke="none", width=0):
    return ["fill %s" % fill, "stroke %s" % stroke, "stroke-width %s" % n(width),
            "stroke-linecap round", "stroke-linejoin round"]


def circle(cx, cy, r, fill, stroke="none", width=0):
    return style(fill, stroke, width) + ["circle %s,%s %s,%s" % (n(cx), n(cy), n(cx + r), n(cy))]


def ellipse(cx, cy, rx, ry, fill, stroke="none", width=0, start=0, end=360):
    return style(fill, stroke, width) + [
        "ellipse %s,%s %s,%s %s,%s" % (n(cx), n(cy), n(rx), n(ry), n(start), n(end))]


def path(d, fill="none", stroke=INK, width=4):
    return style(fill, stroke, width) + ["path '%s'" % d]


def line(x0, y0, x1, y1, stroke=INK, width=4):
    return style("none", stroke, width) + ["line %s,%s %s,%s" % (n(x0), n(y0), n(x1), n(y1))]


def polyline(points, stroke=INK, width=4):
    return style("none", stroke, width) + ["polyline " + pts(points)]


def polygon(points, fill, stroke="none", width=0):
    return style(fill, stroke, width) + ["polygon " + pts(points)]


def rrect(x0, y0, x1, y1, r, fill, stroke="none", width=0):
    return style(fill, stroke, width) + [
        "roundrectangle %s,%s %s,%s %s,%s" % (n(x0), n(y0), n(x1), n(y1), n(r), n(r))]


def text(x, y, s, size, fill, weight="Bold"):
    return ["fill %s" % fill, "stroke none", "font-size %s" % n(size),
            "font-weight %s" % weight, "text %s,%s '%s'" % (n(x), n(y), s)]


def arc_points(cx, cy, r, a0, a1, steps=24):
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


def heart(cx, cy, s, fill=RED, stroke=None):
    d = ("M %s,%s C %s,%s %s,%s %s,%s C %s,%s %s,%s %s,%s Z" % (
        n(cx), n(cy + s),
        n(cx - 1.6 * s), n(cy - 0.1 * s), n(cx - 0.9 * s), n(cy - 1.25 * s), n(cx), n(cy - 0.45 * s),
        n(cx + 0.9 * s), n(cy - 1.25 * s), n(cx + 1.6 * s), n(cy - 0.1 * s), n(cx), n(cy + s)))
    return path(d, fill, stroke or OUTLINE, 3 if stroke is not False else 0)


def star(cx, cy, r, fill="#ffcc00", stroke=OUTLINE, width=2.5, rot=-90):
    p = []
    for i in range(10):
        rr = r if i % 2 == 0 else r * 0.45
        a = math.radians(rot + i * 36)
        p.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return polygon(p, fill, stroke, width)


def drop(cx, cy, s, fill=BLUE):
    d = "M %s,%s C %s,%s %s,%s %s,%s C %s,%s %s,%s %s,%s Z" % (
        n(cx), n(cy - 1.6 * s), n(cx + 0.4 * s), n(cy - 0.6 * s), n(cx + s), n(cy), n(cx), n(cy + s),
        n(cx - s), n(cy), n(cx - 0.4 * s), n(cy - 0.6 * s), n(cx), n(cy - 1.6 * s))
    return path(d, fill, "#1f5f9e", 2)


def hand(cx, cy, r=9, fill=YELLOW):
    return circle(cx, cy, r, fill, OUTLINE, 3.5)


# ---------------------------------------------------------------- face head

def head(fill=YELLOW, shade=None, cy=50):
    cmds = circle(48, cy, 42, fill, OUTLINE, 4)
    if shade:  # the top of the head in another colour (fright, gloom)
        cap = arc_points(48, cy, 40, 195, 345)
        cmds += polygon(cap, shade)
    return cmds


EYE_L, EYE_R, EYE_Y = 33, 63, 44


def eyes(kind):
    out = []
    for side, x in (("l", EYE_L), ("r", EYE_R)):
        y = EYE_Y
        k = kind
        if kind == "wink":
            k = "dot" if side == "l" else "happy"
        if k == "dot":
            out += ellipse(x, y, 5, 7, INK)
        elif k == "small":
            out += circle(x, y + 2, 3.5, INK)
        elif k == "happy":
            out += path("M %s,%s Q %s,%s %s,%s" % (n(x - 7), n(y + 3), n(x), n(y - 9), n(x + 7), n(y + 3)))
        elif k == "closed":
            out += path("M %s,%s Q %s,%s %s,%s" % (n(x - 7), n(y - 2), n(x), n(y + 7), n(x + 7), n(y - 2)))
        elif k == "line":
            out += line(x - 7, y + 1, x + 7, y + 1)
        elif k == "wide":
            out += circle(x, y, 9, WHITE, INK, 3) + circle(x, y + 1, 4, INK)
        elif k == "roll":
            out += circle(x, y, 9, WHITE, INK, 3) + circle(x + 1, y - 5, 3.5, INK)
        elif k == "side":
            out += circle(x, y, 8, WHITE, INK, 3) + circle(x + 4, y + 1, 3.5, INK)
        elif k == "half":
            out += ellipse(x, y + 3, 6, 4, INK) + line(x - 8, y - 1, x + 8, y - 1)
        elif k == "heart":
            out += heart(x, y, 7, RED, False)
        elif k == "x":
            out += line(x - 6, y - 6, x + 6, y + 6) + line(x - 6, y + 6, x + 6, y - 6)
        elif k == "spiral":
            sp = [(x + (i / 6.0) * math.cos(i * 0.5), y + (i / 6.0) * math.sin(i * 0.5)) for i in range(0, 56)]
            out += polyline(sp, INK, 2.5)
        elif k == "star":
            out += star(x, y, 9)
        elif k == "tight":
            d = 1 if side == "l" else -1
            out += polyline([(x - 6 * d, y - 6), (x + 5 * d, y), (x - 6 * d, y + 6)])
        elif k == "shiny":
            out += ellipse(x, y + 1, 7, 9, INK) + circle(x + 2.5, y - 3, 2.8, WHITE) + circle(x - 2, y + 4, 1.5, WHITE)
        elif k == "teary":
            out += ellipse(x, y + 1, 6, 8, INK) + circle(x + 2, y - 2, 2.5, WHITE) + ellipse(x, y + 10, 7, 2.5, BLUE)
        elif k == "sly":
            d = 1 if side == "l" else -1
            out += path("M %s,%s Q %s,%s %s,%s" % (n(x - 8 * d), n(y - 1), n(x), n(y + 5), n(x + 8 * d), n(y - 4)))
        elif k == "dollar":
            out += text(x - 6, y + 8, "$", 20, "#1e8a3e")
    return out


def sunglasses():
    return (rrect(20, 36, 44, 52, 6, "#1b1b1b", OUTLINE, 2) + rrect(52, 36, 76, 52, 6, "#1b1b1b", OUTLINE, 2)
            + line(44, 40, 52, 40, "#1b1b1b", 3) + line(24, 40, 30, 40, "#777777", 2.5)
            + line(56, 40, 62, 40, "#777777", 2.5))


def brows(kind):
    if kind == "angry":
        return line(24, 30, 40, 37) + line(72, 30, 56, 37)
    if kind == "sad":
        return line(25, 36, 40, 30) + line(71, 36, 56, 30)
    if kind == "raised":
        return path("M 25,31 Q 33,25 41,31") + path("M 55,31 Q 63,25 71,31")
    if kind == "puzzled":
        return line(25, 34, 40, 31) + path("M 55,28 Q 63,22 71,30")
    return []


def mouth(kind):
    if kind == "smile":
        return path("M 32,64 Q 48,80 64,64")
    if kind == "small_smile":
        return path("M 39,67 Q 48,74 57,67")
    if kind == "big":
        return path("M 27,60 Q 48,94 69,60 Z", "#8b1a1a", INK, 3.5) + ellipse(48, 76, 9, 5, PINK)
    if kind == "teeth":
        return (rrect(29, 60, 67, 78, 8, WHITE, INK, 3.5) + line(29, 69, 67, 69, INK, 2)
                + line(41, 60, 41, 78, INK, 2) + line(55, 60, 55, 78, INK, 2))
    if kind == "grin":
        return path("M 27,60 Q 48,90 69,60 Z", WHITE, INK, 3.5) + line(33, 67, 63, 67, INK, 2)
    if kind == "frown":
        return path("M 34,76 Q 48,62 62,76")
    if kind == "small_frown":
        return path("M 40,74 Q 48,67 56,74")
    if kind == "flat":
        return line(38, 70, 58, 70)
    if kind == "o":
        return ellipse(48, 71, 6, 7, "#5a1010", INK, 2.5)
    if kind == "bigo":
        return ellipse(48, 72, 11, 14, "#5a1010", INK, 3)
    if kind == "wavy":
        return polyline([(34, 71), (40, 66), (46, 72), (52, 66), (58, 72), (63, 67)])
    if kind == "tongue":
        return path("M 32,64 Q 48,78 64,64") + path("M 50,70 Q 50,86 58,84 Q 64,80 60,68 Z", PINK, INK, 2.5)
    if kind == "zip":
        return (line(32, 70, 64, 70, INK, 3.5) + line(36, 66, 36, 74, INK, 2) + line(42, 66, 42, 74, INK, 2)
                + line(48, 66, 48, 74, INK, 2) + line(54, 66, 54, 74, INK, 2) + line(60, 66, 60, 74, INK, 2))
    if kind == "smirk":
        return path("M 36,71 Q 54,75 63,62")
    if kind == "kiss":
        return path("M 46,62 Q 56,64 48,69 Q 56,72 46,76", "none", INK, 3.5)
    if kind == "pout":
        return path("M 40,74 Q 44,66 48,70 Q 52,66 56,74")
    if kind == "open_frown":
        return path("M 32,80 Q 48,56 64,80 Z", "#5a1010", INK, 3.5)
    if kind == "wail":
        return ellipse(48, 72, 15, 12, "#5a1010", INK, 3.5) + ellipse(48, 79, 8, 4, PINK)
    if kind == "cat":
        return path("M 36,66 Q 42,73 48,66 Q 54,73 60,66")
    if kind == "curse":
        return (rrect(30, 62, 66, 80, 6, "#202020", INK, 2) + text(33, 77, "#", 15, "#ff5a5a")
                + text(44, 77, "!", 15, "#ffd23f") + text(51, 77, "%", 14, "#6fd3ff"))
    return []


def blush():
    return ellipse(22, 58, 7, 4, PINK) + ellipse(74, 58, 7, 4, PINK)


def tears():
    return path("M 30,52 Q 26,66 30,82", "none", BLUE, 5) + path("M 66,52 Q 70,66 66,82", "none", BLUE, 5)


def sweat(x=76, y=24, s=7):
    return drop(x, y, s)


def anger_mark(x=72, y=20):
    return (path("M %s,%s Q %s,%s %s,%s" % (x - 8, y - 2, x - 2, y - 2, x - 2, y - 8), "none", RED, 3.5)
            + path("M %s,%s Q %s,%s %s,%s" % (x + 8, y - 2, x + 2, y - 2, x + 2, y - 8), "none", RED, 3.5)
            + path("M %s,%s Q %s,%s %s,%s" % (x - 8, y + 2, x - 2, y + 2, x - 2, y + 8), "none", RED, 3.5)
            + path("M %s,%s Q %s,%s %s,%s" % (x + 8, y + 2, x + 2, y + 2, x + 2, y + 8), "none", RED, 3.5))


def shake_lines():
    return (line(2, 38, 6, 46, INK, 3) + line(2, 56, 6, 64, INK, 3)
            + line(94, 38, 90, 46, INK, 3) + line(94, 56, 90, 64, INK, 3))


def puff(x, y, d):
    """A cloud of breath blown out to one side (d = -1 left, 1 right)."""
    return (circle(x, y, 7, "#e8eef5", "#7a8794", 2.5) + circle(x + 9 * d, y - 4, 6, "#e8eef5", "#7a8794", 2.5)
            + circle(x + 16 * d, y + 3, 5, "#e8eef5", "#7a8794", 2.5))


def figure(head_xy, limbs, fill=YELLOW, color="#3b2200"):
    """A stick figure: round head and limbs as polylines."""
    out = []
    for limb in limbs:  # a light halo first, so the limbs show on dark pages too
        out += polyline(limb, "#fff4dc", 10)
    for limb in limbs:
        out += polyline(limb, color, 6)
    hx, hy = head_xy
    out += circle(hx, hy, 13, fill, OUTLINE, 3.5)
    out += circle(hx - 4, hy - 1, 2, INK) + circle(hx + 4, hy - 1, 2, INK)
    return out
