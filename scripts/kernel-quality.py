#!/usr/bin/python3
"""Kernel quality beside peers: PSNR of pix32-resize against Pillow and ImageMagick.

Usage: scripts/kernel-quality.py [--tool PATH] PHOTO...

Each photograph is reduced by 2, 3.7 and 8 (as an opaque 24-bit BMP) with the same kernel in
pix32-resize and in each peer, and the PSNR over the colour channels is computed inside the
picture (a margin of 8 destination pixels left out, where edge handling differs). Needs
python3-pil, python3-numpy and imagemagick (scripts/install-deps.sh --with-peers).
"""
import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

# (pix32 kernel options, peer, peer's filter)
PAIRS = [
    (["--kernel", "lanczos"], "pillow", "LANCZOS"),
    (["--kernel", "lanczos"], "magick", "Lanczos"),
    (["--kernel", "cubic"], "pillow", "BICUBIC"),
    (["--kernel", "mitchell"], "magick", "Mitchell"),
    (["--kernel", "gaussian"], "magick", "Gaussian"),
    (["--kernel", "hermite"], "magick", "Hermite"),
    (["--kernel", "hermite", "--kernel-param", "Tension=1"], "magick", "Hermite"),
]
FACTORS = [2, 3.7, 8]
MARGIN = 8


def psnr(a, b):
    a = a[MARGIN:-MARGIN, MARGIN:-MARGIN, :3].astype(np.float64)
    b = b[MARGIN:-MARGIN, MARGIN:-MARGIN, :3].astype(np.float64)
    mse = np.mean((a - b) ** 2)
    return float("inf") if mse == 0 else 10 * np.log10(255.0**2 / mse)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", default="build/default/tools/pix32-resize/pix32-resize")
    parser.add_argument("photos", nargs="+")
    args = parser.parse_args()
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for photo in args.photos:
            src = Image.open(photo).convert("RGB")
            bmp = os.path.join(tmp, "src.bmp")
            src.save(bmp)
            for factor in FACTORS:
                w, h = round(src.width / factor), round(src.height / factor)
                for options, peer, peer_filter in PAIRS:
                    out = os.path.join(tmp, "pix32.bmp")
                    subprocess.run([args.tool, bmp, out, "--size", f"{w}x{h}"] + options, check=True)
                    mine = np.asarray(Image.open(out).convert("RGB"))
                    if peer == "pillow":
                        theirs = np.asarray(src.resize((w, h), getattr(Image.Resampling, peer_filter)))
                    else:
                        ref = os.path.join(tmp, "peer.png")
                        subprocess.run(["convert", bmp, "-filter", peer_filter, "-resize", f"{w}x{h}!", ref], check=True)
                        theirs = np.asarray(Image.open(ref).convert("RGB"))
                    rows.append((os.path.basename(photo), factor, " ".join(options), f"{peer} {peer_filter}",
                                 psnr(mine, theirs)))
                    print(f"{rows[-1][0]:28} /{factor:<4} {rows[-1][2]:45} {rows[-1][3]:18} {rows[-1][4]:6.2f} dB",
                          flush=True)
    worst = min(r[4] for r in rows)
    print(f"lowest: {worst:.2f} dB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
