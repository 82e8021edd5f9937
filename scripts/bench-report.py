#!/usr/bin/env python3
"""Reads the resize benchmark's JSON output and prints the medians of every scenario and the
ratios of Pix32 to the peers it is measured against, with the project's goal for each: the
one-thread goals, or those of a run on all cores when the run gave Pix32 more threads.

Usage: scripts/bench-report.py [build/default/resize-bench.json]
Exits with 1 when a ratio misses its goal, 2 when the file lacks a figure a ratio needs.
"""
import json
import sys

# (scenario, peer, most pix32 / peer may take) for a run on one thread; every alpha class
# (varied, _binary, _opaque) has the goals of its scenario.
ONE_THREAD = [
    ("M", "opencv_linear", 0.2),
    ("U", "opencv_linear", 0.5),
    ("U", "memcpy", 0.5),
    ("N", "pixman_nearest", 0.5),
    ("N", "memcpy", 0.3),
] + [
    (s + cls, peer, goal)
    for cls in ("", "_binary", "_opaque")
    for s, peer, goal in (("D", "qt_smooth", 0.5), ("D", "read_source", 1.6), ("D2", "qt_smooth", 0.5),
                          ("D2", "read_source", 1.6), ("X", "opencv_area", 0.6))
]

# The same for a run on all cores (PIX32_BENCH_THREADS), against the peers on their default
# threads and the memory floor of the same run.
ALL_CORES = [
    ("U", "opencv_linear", 0.5),
    ("N", "opencv_nearest", 0.5),
] + [(s, "memory_floor", 1.5) for s in ("U", "N", "D", "D2")] + [
    (s + cls, "qt_smooth", 0.5) for cls in ("", "_binary", "_opaque") for s in ("D", "D2")
]


def medians(path):
    with open(path) as f:
        data = json.load(f)
    medians, singles = {}, {}
    for b in data["benchmarks"]:
        parts = b.get("run_name", b["name"]).split("/")
        if len(parts) < 3 or parts[0] != "Resize":
            continue
        unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        key, ms = (parts[1], parts[2]), b["real_time"] * unit
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[key] = ms
        else:
            singles[key] = ms  # a run without repetitions has no aggregates
    return {**singles, **medians}, data.get("context", {})


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "build/default/resize-bench.json"
    times, context = medians(path)
    print(f"host: {context.get('host_name', '?')}, {context.get('num_cpus', '?')} CPUs at "
          f"{context.get('mhz_per_cpu', '?')} MHz, {context.get('date', '')}")
    for scenario in sorted({s for s, _ in times}, key=lambda s: "MUD2XN".find(s[0]) * 10 + len(s)):
        row = ", ".join(f"{impl} {t:.3f}" for (s, impl), t in sorted(times.items()) if s == scenario)
        print(f"{scenario}: {row} (ms)")
    threads = int(context.get("pix32_threads", "1"))
    print(f"pix32 threads: {threads}")
    status = 0
    for scenario, peer, goal in ONE_THREAD if threads == 1 else ALL_CORES:
        mine, theirs = times.get((scenario, "pix32")), times.get((scenario, peer))
        if mine is None or theirs is None:
            print(f"{scenario}: pix32 / {peer}: not measured")
            status = max(status, 2)
            continue
        ratio = mine / theirs
        met = ratio <= goal
        print(f"{scenario}: pix32 / {peer} = {ratio:.2f} (goal <= {goal}) {'met' if met else 'MISSED'}")
        if not met:
            status = max(status, 1)
    return status


if __name__ == "__main__":
    sys.exit(main())
