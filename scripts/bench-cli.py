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

With --batch, instead: pix32-resize alone on batches of mixed-size files in one call with
-j 1, the memory its threads keep from file to file at work: 80 PNGs and JPEGs of 1600 x
1000 to 2500 x 1700, and 16 of 4000 x 3000 to 4350 x 3210, each to 480 wide (JPEGs shrunk on
load), with --exact (full decodes) and to 3840 wide (large results); medians of the rounds of
the time, with the peak resident size and minor page faults. --before PATH runs that
pix32-resize too, interleaved, and checks that both write the same bytes.

Usage: scripts/bench-cli.py [--files N] [--rounds R] [--build]
       scripts/bench-cli.py --goals [--rounds R] [--sharp DIR]
       scripts/bench-cli.py --batch [--rounds R] [--before PATH]
"""
import argparse
import filecmp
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


def batch_inputs(work):
    """Mixed sizes, made by the project's own tools: 40 each of PNG and JPEG mid-size, 8 each
    large."""
    samples = os.path.join(work, "samples")
    run([GEN, samples])
    sets = {"mid": [], "large": []}
    for i in range(40):
        size = "%dx%d" % (1600 + i * 97 % 900, 1000 + i * 61 % 700)
        for name, src, extra in (("p%02d.png" % i, "virus detected.bmp", []),
                                 ("j%02d.jpg" % i, "backTexture_02.bmp", ["--quality", "90"])):
            sets["mid"].append(os.path.join(work, "mid", name))
            os.makedirs(os.path.dirname(sets["mid"][-1]), exist_ok=True)
            run([TOOL, os.path.join(samples, src), sets["mid"][-1], "--size", size] + extra)
    for i in range(8):
        size = "%dx%d" % (4000 + i * 50, 3000 + i * 30)
        for name, src, extra in (("p%d.png" % i, "virus detected.bmp", []),
                                 ("j%d.jpg" % i, "backTexture_02.bmp", ["--quality", "90"])):
            sets["large"].append(os.path.join(work, "large", name))
            os.makedirs(os.path.dirname(sets["large"][-1]), exist_ok=True)
            run([TOOL, os.path.join(samples, src), sets["large"][-1], "--size", size] + extra)
    return sets


def timed_faults(cmd, out):
    """Seconds, peak resident KiB and minor page faults of one run of cmd."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    start = time.perf_counter()
    r = subprocess.run(["/usr/bin/time", "-f", "%M %R"] + cmd, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True)
    peak, faults = map(int, r.stderr.strip().splitlines()[-1].split())
    return time.perf_counter() - start, peak, faults


def batch(args):
    work = tempfile.mkdtemp(prefix="pix32-bench-batch-")
    try:
        sets = batch_inputs(work)
        tools = {"this": TOOL}
        if args.before:
            tools["before"] = os.path.abspath(args.before)
        cases = [(name, files, extra) for name, files in sets.items()
                 for extra in (["--size", "480"], ["--size", "480", "--exact"], ["--size", "3840"])]
        runs = {(c[0], " ".join(c[2]), t): [] for c in cases for t in tools}
        for _ in range(args.rounds):
            order = [(c, t) for c in cases for t in tools]
            random.shuffle(order)
            for (name, files, extra), tool in order:
                out = os.path.join(work, "out-" + tool)
                runs[(name, " ".join(extra), tool)].append(
                    timed_faults([tools[tool], "-q", "-j", "1", "-o", out] + extra + files, out))
        for name, files, extra in cases:  # once more each, to compare the bytes
            outs = []
            for tool in tools:
                out = os.path.join(work, "cmp-" + tool)
                timed_faults([tools[tool], "-q", "-j", "1", "-o", out] + extra + files, out)
                outs.append(out)
            if len(outs) == 2:
                names = sorted(os.listdir(outs[0]))
                _, differ, unread = filecmp.cmpfiles(outs[0], outs[1], names, shallow=False)
                same = names == sorted(os.listdir(outs[1])) and not differ and not unread
                if not same:
                    print("outputs differ for %s %s" % (name, " ".join(extra)), file=sys.stderr)
                    sys.exit(1)
        print("%d rounds, -j 1, one call per batch (median time, largest peak RSS, median minor faults)%s\n"
              % (args.rounds, "; outputs of both identical" if args.before else ""))
        print("| batch | options | pix32-resize | ms | ms per file | peak MiB | minor faults |")
        print("| --- | --- | --- | ---: | ---: | ---: | ---: |")
        for name, files, extra in cases:
            for tool in tools:
                r = runs[(name, " ".join(extra), tool)]
                ms = statistics.median(x[0] for x in r) * 1000
                print("| %d %s | %s | %s | %.0f | %.1f | %.0f | %d |"
                      % (len(files), name, " ".join(extra), tool, ms, ms / len(files), max(x[1] for x in r) / 1024,
                         statistics.median(x[2] for x in r)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--goals", action="store_true", help="the three photo goals against vipsthumbnail and sharp")
    ap.add_argument("--batch", action="store_true", help="pix32-resize alone on batches of mixed sizes, -j 1")
    ap.add_argument("--before", help="with --batch: another pix32-resize to time and compare with")
    ap.add_argument("--sharp", help="the node_modules/sharp folder of an npm install of sharp")
    ap.add_argument("--files", type=int, default=200)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--build", action="store_true", help="install the peers and build first")
    args = ap.parse_args()
    if args.goals:
        goals(args)
        return
    if args.batch:
        batch(args)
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
