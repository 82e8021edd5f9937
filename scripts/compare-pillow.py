#!/usr/bin/python3
"""Reductions of pix32-resize against Pillow on pictures with soft alpha.

Draws a few icon-like pictures with soft edges, soft shadows and binary-alpha shapes
(straight alpha, as a user's files hold them), lets pix32-resize load and reduce them with
either arithmetic (--alpha premultiplied and --alpha straight), and compares the results with
Pillow's BILINEAR reduction (a tent stretched by the factor, like the linear kernel) of the
same premultiplied pixels in mode RGBa. Prints, per picture and size, the PSNR over all four
premultiplied channels, the largest error of one channel, and the number of pixels whose
colour exceeds their alpha; "inside" leaves out a border of two pixels, where the two
libraries treat the picture's edge differently.

Usage: scripts/compare-pillow.py [--check] [PIX32_RESIZE [GEN_SAMPLES]]
(defaults: the tools of build/default). The two filters differ a little (the linear kernel
integrates its tent over each source cell, Pillow samples it at the cell's centre), by 1 or 2
levels at most pixels and by 3 at a few sharp edges under factors that are not whole.
With --check it prints nothing unless the premultiplied results miss the peer by more than 3
levels inside the picture or hold colour above alpha, and then exits with 1; it exits with 77
when Pillow is missing.
Needs python3-pil.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

try:
    from PIL import Image, ImageDraw, ImageFilter
except ImportError:
    print("compare-pillow: Pillow (python3-pil) is not installed", file=sys.stderr)
    sys.exit(77)

ARGS = [a for a in sys.argv[1:] if a != "--check"]
CHECK = "--check" in sys.argv[1:]
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOL = ARGS[0] if len(ARGS) > 0 else os.path.join(ROOT, "build/default/tools/pix32-resize/pix32-resize")
GEN = ARGS[1] if len(ARGS) > 1 else os.path.join(ROOT, "build/default/tools/gen-samples/gen-samples")


def write_bmp32(path, im):
    """A 32-bit bottom-up BMP of the straight RGBA picture, alpha in the fourth byte."""
    w, h = im.size
    rows = [im.crop((0, y, w, y + 1)).tobytes("raw", "BGRA") for y in range(h - 1, -1, -1)]
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 32, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def read_bmp32(path):
    """The bytes B, G, R, A of a 32-bit BMP, rows top-down, and its size."""
    with open(path, "rb") as f:
        raw = f.read()
    offset = struct.unpack_from("<I", raw, 10)[0]
    w, h = struct.unpack_from("<ii", raw, 18)
    bits = struct.unpack_from("<H", raw, 28)[0]
    assert bits == 32, path
    stride = w * 4
    rows = [raw[offset + y * stride: offset + (y + 1) * stride] for y in range(abs(h))]
    if h > 0:
        rows.reverse()
    return b"".join(rows), (w, abs(h))


def resize(src, w, h, alpha, folder):
    out = os.path.join(folder, "out.bmp")
    subprocess.run([TOOL, src, out, "--size", f"{w}x{h}", "--alpha", alpha], check=True)
    return read_bmp32(out)


def compare(ours, ref, size, border):
    w, h = size
    se, n, worst, above = 0, 0, 0, 0
    for y in range(border, h - border):
        for x in range(border, w - border):
            i = (y * w + x) * 4
            p, q = ours[i:i + 4], ref[i:i + 4]
            if max(p[0], p[1], p[2]) > p[3]:
                above += 1
            for c in range(4):
                d = p[c] - q[c]
                se += d * d
                worst = max(worst, abs(d))
            n += 4
    psnr = float("inf") if se == 0 else 10 * math.log10(255 * 255 * n / se)
    return psnr, worst, above


# ---------------------------------------------------------------------------------------
# Pictures, drawn at four times their size and reduced with BOX for soft edges.

def soft(draw_at, size):
    big = Image.new("RGBA", (size[0] * 4, size[1] * 4), (0, 0, 0, 0))
    draw_at(big, 4)
    return big.convert("RGBa").resize(size, Image.BOX).convert("RGBA")


def badge(im, s):
    d = ImageDraw.Draw(im)
    w, h = im.size
    shadow = Image.new("RGBA", im.size, (0, 0, 0, 0))
    ImageDraw.Draw(shadow).ellipse((w * 0.16, h * 0.2, w * 0.9, h * 0.94), fill=(0, 0, 0, 150))
    shadow = shadow.filter(ImageFilter.GaussianBlur(12 * s))
    im.alpha_composite(shadow)
    d.ellipse((w * 0.1, h * 0.1, w * 0.84, h * 0.84), fill=(220, 40, 40, 255), outline=(255, 255, 255, 255),
              width=int(10 * s))
    d.rounded_rectangle((w * 0.3, h * 0.42, w * 0.64, h * 0.52), radius=int(6 * s), fill=(255, 255, 255, 255))


def glass(im, s):
    w, h = im.size
    glow = Image.new("RGBA", im.size, (0, 0, 0, 0))
    ImageDraw.Draw(glow).rounded_rectangle((w * 0.08, h * 0.08, w * 0.92, h * 0.92), radius=int(40 * s),
                                           fill=(60, 140, 255, 255))
    glow = glow.filter(ImageFilter.GaussianBlur(16 * s))
    im.alpha_composite(glow)
    panel = Image.new("RGBA", im.size, (0, 0, 0, 0))
    ImageDraw.Draw(panel).rounded_rectangle((w * 0.15, h * 0.15, w * 0.85, h * 0.85), radius=int(30 * s),
                                            fill=(255, 255, 255, 110), outline=(20, 60, 160, 255),
                                            width=int(6 * s))
    im.alpha_composite(panel)


def binary_disc(size):
    im = Image.new("RGBA", size, (0, 0, 0, 0))
    w, h = size
    ImageDraw.Draw(im).ellipse((w * 0.1, h * 0.1, w * 0.9, h * 0.9), fill=(30, 200, 90, 255))
    return im


def main():
    with tempfile.TemporaryDirectory() as folder:
        pictures = [("badge 512x512", soft(badge, (512, 512))), ("glass 512x512", soft(glass, (512, 512))),
                    ("binary disc 400x400", binary_disc((400, 400)))]
        if os.path.exists(GEN):
            subprocess.run([GEN, folder, "400x320"], check=True, stdout=subprocess.DEVNULL)
            pictures.append(("germ 400x320", os.path.join(folder, "virus detected.bmp")))
        lines, failures = [], []
        lines.append(f"{'picture':22} {'to':9} {'arithmetic':14} {'PSNR dB':>8} {'max':>4} {'c>a':>5}"
                     f" {'PSNR in':>8} {'max in':>6}")
        for name, picture in pictures:
            src = os.path.join(folder, "src.bmp")
            if isinstance(picture, str):
                src = picture
            else:
                write_bmp32(src, picture)
            # The premultiplied pixels the tool resizes: its own load, copied at the same size.
            probe = Image.open(src)
            same, size = resize(src, probe.size[0], probe.size[1], "premultiplied", folder)
            source = Image.frombytes("RGBa", size, same, "raw", "BGRa")
            for w, h in sorted({(size[0] // 4, size[1] // 4), (100, 100)}, reverse=True):
                ref = source.resize((w, h), Image.BILINEAR).tobytes("raw", "BGRa")
                for alpha in ("straight", "premultiplied"):
                    ours, _ = resize(src, w, h, alpha, folder)
                    psnr, worst, above = compare(ours, ref, (w, h), 0)
                    psnr_in, worst_in, _ = compare(ours, ref, (w, h), 2)
                    lines.append(f"{name:22} {f'{w}x{h}':9} {alpha:14} {psnr:8.2f} {worst:4} {above:5}"
                                 f" {psnr_in:8.2f} {worst_in:6}")
                    if alpha == "premultiplied" and (worst_in > 3 or above > 0):
                        failures.append(lines[-1])
        if not CHECK:
            print("\n".join(lines))
        elif failures:
            print("compare-pillow: premultiplied reductions off the peer:\n" + "\n".join([lines[0]] + failures))
            sys.exit(1)


if __name__ == "__main__":
    main()
