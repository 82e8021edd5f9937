#!/usr/bin/env python3
"""Whole-process benchmark of pix32-resize against command-line peers.

Batches of N files (a 1920 x 1080 PNG with alpha and a 1920 x 1080 JPEG, both made by the
project's own tools), each to 480 x 270 and to 3840 x 2160, same format in and out:
  - one file per process, for pix32-resize, convert (-filter Triangle), vipsthumbnail and
    vips resize;
  - pix32-resize as one batch call with -j 1 and with every core.
Runs are interleaved: each round takes every (scenario, tool) pair in a new random order,
and the figures are medians over the rounds. Peak memory (maximum resident set) is measured
for one file per tool. Prints a Markdown table.

Usage: scripts/bench-cli.py [--files N] [--rounds R] [--build]
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOL = os.path.join(ROOT, "build/default/tools/pix32-resize/pix32-resize")
GEN = os.path.join(ROOT, "build/default/tools/gen-samples/gen-samples")
SIZES = [(480, 270), (3840, 2160)]
FORMATS = ["png", "jpg"]


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def make_inputs(work, count):
    """The sample pictures enlarged to 1920 x 1080 by pix32-resize, copied count times."""
    samples = os.path.join(work, "samples")
    run([GEN, samples])
    bases = {
        "png": (os.path.join(samples, "virus detected.bmp"), []),
        "jpg": (os.path.join(samples, "backTexture_02.bmp"), ["--quality", "90"]),
    }
    files = {}
    for fmt, (src, extra) in bases.items():
        folder = os.path.join(work, "in-" + fmt)
        os.makedirs(folder)
        first = os.path.join(folder, "f0000." + fmt)
        run([TOOL, src, first, "--size", "1920x1080"] + extra)
        files[fmt] = [first]
        for i in range(1, count):
            name = os.path.join(folder, "f%04d.%s" % (i, fmt))
            shutil.copyfile(first, name)
            files[fmt].append(name)
    return files


def per_file_command(tool, src, dst, w, h):
    if tool == "pix32-resize":
        return [TOOL, src, dst, "--size", "%dx%d" % (w, h)]
    if tool == "convert":
        return ["convert", src, "-filter", "Triangle", "-resize", "%dx%d!" % (w, h), dst]
    if tool == "vipsthumbnail":
        return ["vipsthumbnail", src, "--size", "%dx%d!" % (w, h), "-o", dst]
    if tool == "vips resize":
        return ["vips", "resize", src, dst, str(w / 1920)]
    raise ValueError(tool)


def timed_set(tool, inputs, out_dir, fmt, w, h):
    """Seconds per file for one pass over the inputs."""
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    start = time.perf_counter()
    if tool.startswith("pix32-resize -j"):
        jobs = tool.split()[-1]
        run([TOOL, "-q", "-o", out_dir, "-j", jobs, "--size", "%dx%d" % (w, h)] + inputs)
    else:
        for src in inputs:
            dst = os.path.join(out_dir, os.path.basename(src))
            run(per_file_command(tool, src, dst, w, h))
    return (time.perf_counter() - start) / len(inputs)


def peak_memory_kib(tool, src, out_dir, w, h):
    dst = os.path.join(out_dir, "mem-" + os.path.basename(src))
    cmd = per_file_command("pix32-resize" if tool.startswith("pix32-resize") else tool, src, dst, w, h)
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    return int(r.stderr.strip().splitlines()[-1])


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--files", type=int, default=200)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--build", action="store_true", help="install the peers and build first")
    args = ap.parse_args()
    if args.build:
        subprocess.run(["bash", os.path.join(ROOT, "scripts/install-deps.sh"), "--with-peers"], check=True)
        subprocess.run(["cmake", "--preset", "default", "-G", "Ninja"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", "default", "-j", "4", "--target", "pix32-resize",
                        "gen-samples"], cwd=ROOT, check=True)
    cores = os.cpu_count() or 1
    tools = ["pix32-resize", "pix32-resize -j 1", "pix32-resize -j %d" % cores]
    tools += [t for t, exe in (("convert", "convert"), ("vipsthumbnail", "vipsthumbnail"), ("vips resize", "vips"))
              if shutil.which(exe)]
    work = tempfile.mkdtemp(prefix="pix32-bench-cli-")
    try:
        inputs = make_inputs(work, args.files)
        pairs = [(fmt, size, tool) for fmt in FORMATS for size in SIZES for tool in tools]
        times = {p: [] for p in pairs}
        for r in range(args.rounds):
            order = pairs[:]
            random.shuffle(order)
            for fmt, (w, h), tool in order:
                out = os.path.join(work, "out")
                times[(fmt, (w, h), tool)].append(timed_set(tool, inputs[fmt], out, fmt, w, h))
            print("round %d of %d done" % (r + 1, args.rounds), file=sys.stderr)
        print("%d files per set, %d rounds, %d cores; seconds per file (median), peak RSS of one file\n"
              % (args.files, args.rounds, cores))
        print("| input | output | tool | ms per file | vs convert | vs vipsthumbnail | peak MiB |")
        print("| --- | --- | --- | ---: | ---: | ---: | ---: |")
        for fmt in FORMATS:
            for w, h in SIZES:
                med = {t: statistics.median(times[(fmt, (w, h), t)]) for t in tools}
                for t in tools:
                    conv = "%.2f" % (med[t] / med["convert"]) if "convert" in med else "-"
                    thumb = "%.2f" % (med[t] / med["vipsthumbnail"]) if "vipsthumbnail" in med else "-"
                    mem = "-" if " -j " in t else "%.0f" % (
                        peak_memory_kib(t, inputs[fmt][0], work, w, h) / 1024)
                    print("| 1920x1080 %s | %dx%d | %s | %.1f | %s | %s | %s |"
                          % (fmt, w, h, t, med[t] * 1000, conv, thumb, mem))
                j1, jn = med["pix32-resize -j 1"], med["pix32-resize -j %d" % cores]
                print("| | | batch speed-up with %d cores | %.2fx (target %.1fx) | | | |"
                      % (cores, j1 / jn, 0.8 * cores))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
