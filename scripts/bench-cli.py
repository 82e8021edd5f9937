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

With --goals, instead: the three photo goals in one run, one thread each, whole process,
against vipsthumbnail (VIPS_CONCURRENCY=1) and sharp (concurrency 1; found with --sharp DIR,
the node_modules/sharp of an `npm install sharp`, left out when not given): a 6000 x 4000
JPEG to 1024 wide, a batch of 66 1920 x 1080 JPEGs to 480 wide in one call per tool, and a
1920 x 1080 PNG to 480 wide; medians of the rounds, with the peak resident size.

Usage: scripts/bench-cli.py [--files N] [--rounds R] [--build]
       scripts/bench-cli.py --goals [--rounds R] [--sharp DIR]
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


# One node process per run, as a command-line peer: every input to Width wide into Out.
SHARP_SCRIPT = """
const sharp = require(process.argv[1]);
sharp.concurrency(1);
const [width, out, ...inputs] = process.argv.slice(2);
(async () => {
  for (const src of inputs)
    await sharp(src).resize({width: Number(width)}).toFile(out + "/" + src.split("/").pop());
})();
"""


def goal_command(tool, inputs, out, width, sharp_dir):
    if tool == "pix32-resize":
        return [TOOL, "-q", "-j", "1", "-o", out, "--size", str(width)] + inputs
    if tool == "vipsthumbnail":
        return ["vipsthumbnail", "--size", "%dx" % width, "-o", out + "/%s.jpg"] + inputs
    return ["node", "-e", SHARP_SCRIPT, sharp_dir, str(width), out] + inputs


def timed_with_peak(cmd, out):
    """Seconds and peak resident KiB of one run of cmd."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    env = dict(os.environ, VIPS_CONCURRENCY="1")
    start = time.perf_counter()
    r = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True, env=env)
    return time.perf_counter() - start, int(r.stderr.strip().splitlines()[-1])


def goals(args):
    work = tempfile.mkdtemp(prefix="pix32-bench-goals-")
    try:
        samples = os.path.join(work, "samples")
        run([GEN, samples])
        photo = os.path.join(samples, "backTexture_02.bmp")
        big = os.path.join(work, "big.jpg")
        run([TOOL, photo, big, "--size", "6000x4000", "--quality", "90"])
        batch = []
        os.makedirs(os.path.join(work, "batch"))
        first = os.path.join(work, "batch", "p00.jpg")
        run([TOOL, photo, first, "--size", "1920x1080", "--quality", "90"])
        for i in range(66):
            name = os.path.join(work, "batch", "p%02d.jpg" % i)
            if i:
                shutil.copyfile(first, name)
            batch.append(name)
        png = os.path.join(work, "in.png")
        run([TOOL, os.path.join(samples, "virus detected.bmp"), png, "--size", "1920x1080"])
        goals_list = [("6000x4000 JPEG to 1024x", [big], 1024, 0.5),
                      ("66 1920x1080 JPEGs to 480x", batch, 480, 0.6),
                      ("1920x1080 PNG to 480x", [png], 480, 0.8)]
        tools = ["pix32-resize", "vipsthumbnail"] + (["sharp"] if args.sharp else [])
        runs = {(g[0], t): [] for g in goals_list for t in tools}
        for _ in range(args.rounds):
            order = [(g, t) for g in goals_list for t in tools]
            random.shuffle(order)
            for (name, inputs, width, _goal), tool in order:
                runs[(name, tool)].append(
                    timed_with_peak(goal_command(tool, inputs, os.path.join(work, "out"), width, args.sharp),
                                    os.path.join(work, "out")))
        print("%d rounds, one thread each, whole process (median time, largest peak RSS)\n" % args.rounds)
        print("| goal | tool | ms | vs vipsthumbnail | vs sharp | peak MiB | goal |")
        print("| --- | --- | ---: | ---: | ---: | ---: | --- |")
        for name, _inputs, _width, goal in goals_list:
            med = {t: statistics.median(s for s, _ in runs[(name, t)]) for t in tools}
            for t in tools:
                peak = max(k for _, k in runs[(name, t)]) / 1024
                vs_vips = med[t] / med["vipsthumbnail"]
                vs_sharp = "%.2f" % (med[t] / med["sharp"]) if "sharp" in med else "-"
                target = "at most %.1fx" % goal if t == "pix32-resize" else ""
                print("| %s | %s | %.0f | %.2f | %s | %.0f | %s |" % (name, t, med[t] * 1000, vs_vips, vs_sharp,
                                                                  peak, target))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--goals", action="store_true", help="the three photo goals against vipsthumbnail and sharp")
    ap.add_argument("--sharp", help="the node_modules/sharp folder of an npm install of sharp")
    ap.add_argument("--files", type=int, default=200)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--build", action="store_true", help="install the peers and build first")
    args = ap.parse_args()
    if args.goals:
        goals(args)
        return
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
