#!/usr/bin/env python3
"""Draws the three pictures of the first-run tour into resources/pictures/.

Run from the repository root: /usr/bin/python3 tools/make_tour_pictures.py
The drawing is deterministic, so the committed PNG files can be checked by
running it again and comparing.
"""
import math
import pathlib

from PIL import Image, ImageDraw

W, H = 640, 440
PAPER = (247, 247, 252)
INK = (28, 31, 41)
ACCENT = (51, 92, 217)
SOFT = (214, 223, 250)
LINE = (186, 191, 206)
WARM = (246, 178, 72)
GREEN = (64, 170, 120)


def canvas():
    image = Image.new("RGB", (W, H), PAPER)
    draw = ImageDraw.Draw(image)
    draw.ellipse((-120, 250, 260, 630), fill=SOFT)
    draw.ellipse((440, -140, 800, 200), fill=SOFT)
    return image, draw


def sheet(draw, box, lines, heading=True):
    x0, y0, x1, y1 = box
    draw.rounded_rectangle((x0 + 8, y0 + 10, x1 + 8, y1 + 10), 18, fill=LINE)
    draw.rounded_rectangle(box, 18, fill=(255, 255, 255), outline=INK, width=3)
    y = y0 + 30
    if heading:
        draw.rounded_rectangle((x0 + 28, y, x0 + 150, y + 16), 8, fill=ACCENT)
        y += 40
    for i in range(lines):
        right = x1 - 28 - (60 if i % 3 == 2 else 0)
        draw.rounded_rectangle((x0 + 28, y, right, y + 10), 5, fill=LINE)
        y += 26


def cv_picture():
    image, draw = canvas()
    sheet(draw, (180, 50, 460, 400), 9)
    # A portrait block at the top right of the CV.
    draw.rounded_rectangle((370, 76, 430, 136), 12, fill=SOFT, outline=ACCENT, width=3)
    draw.ellipse((387, 86, 413, 112), fill=ACCENT)
    draw.pieslice((378, 108, 422, 150), 180, 360, fill=ACCENT)
    # The paste badge.
    draw.ellipse((440, 300, 540, 400), fill=ACCENT)
    draw.rounded_rectangle((468, 322, 512, 380), 6, fill=(255, 255, 255))
    draw.rounded_rectangle((478, 314, 502, 330), 4, fill=INK)
    return image


def job_picture():
    image, draw = canvas()
    sheet(draw, (90, 70, 360, 390), 8)
    # A speech bubble for the user's comments.
    draw.rounded_rectangle((330, 150, 570, 300), 26, fill=ACCENT)
    draw.polygon([(370, 296), (350, 350), (410, 298)], fill=ACCENT)
    for i, width in enumerate((170, 140, 110)):
        y = 186 + i * 30
        draw.rounded_rectangle((362, y, 362 + width, y + 12), 6, fill=(255, 255, 255))
    # A star: what to stress.
    cx, cy, r = 530, 110, 34
    points = []
    for k in range(10):
        radius = r if k % 2 == 0 else r * 0.45
        angle = -math.pi / 2 + k * math.pi / 5
        points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    draw.polygon(points, fill=WARM, outline=INK)
    return image


def letter_picture():
    image, draw = canvas()
    # The envelope.
    draw.rounded_rectangle((118, 190, 438, 390), 16, fill=SOFT, outline=INK, width=3)
    # The letter coming out of it.
    sheet(draw, (150, 50, 406, 300), 6, heading=False)
    draw.polygon([(118, 200), (278, 310), (438, 200), (438, 390), (118, 390)], fill=SOFT,
                 outline=INK)
    draw.line([(118, 390), (278, 290), (438, 390)], fill=INK, width=3)
    # Copy and share badges.
    draw.ellipse((470, 120, 560, 210), fill=GREEN)
    draw.line([(492, 166), (510, 184), (540, 146)], fill=(255, 255, 255), width=9)
    draw.ellipse((470, 250, 560, 340), fill=ACCENT)
    draw.line([(515, 320), (515, 270)], fill=(255, 255, 255), width=8)
    draw.polygon([(495, 285), (515, 262), (535, 285)], fill=(255, 255, 255))
    return image


def main():
    out = pathlib.Path(__file__).resolve().parent.parent / "resources" / "pictures"
    out.mkdir(parents=True, exist_ok=True)
    for name, draw in (("tour-1", cv_picture), ("tour-2", job_picture),
                       ("tour-3", letter_picture)):
        draw().save(out / f"{name}.png", optimize=True)
        print(out / f"{name}.png")


if __name__ == "__main__":
    main()
