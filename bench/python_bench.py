#!/usr/bin/python3
"""pix32.resize against Pillow and OpenCV from Python, one thread, and a Dask batch.

Resizes the pictures of bench/Resize_bench.cpp (smooth colour ramps under soft and binary
alpha, premultiplied) at its sizes M (100x80 to 256x256), U (1024x768 to 4096x3072),
D (4096x3072 to 1024x768) and D2 (4000x3000 to 256x256), in each family the libraries share:

  family    pix32                          Pillow           OpenCV
  nearest   resampler="nearest"            NEAREST          INTER_NEAREST
  linear    resampler="linear"             BILINEAR         INTER_LINEAR
  area      kernel="box"                   BOX              INTER_AREA
  cubic     kernel="cubic" (Catmull-Rom)   BICUBIC          INTER_CUBIC
  lanczos   kernel="lanczos" (width 3)     LANCZOS          INTER_LANCZOS4

pix32 premultiplied is set against Pillow's mode RGBa, pix32 straight against Pillow's RGBA
(which Pillow premultiplies, resizes and converts back); OpenCV resamples the channels as
they are. Each figure is the median of repeated calls, in milliseconds, with the ratios
pix32 / Pillow and pix32 / OpenCV; the call overhead is timed at 1x1. Then a batch of 200
photo-like JPEG files is made into thumbnails by pix32.dask on local clusters of 1, 2 and 4
worker processes.

Usage: python_bench.py [--part resize|dask|all] [--families linear,lanczos] [--sizes D,M]
                       [--files 200] [--workers 1,2,4]
Run it through scripts/bench-python.sh, which builds the module and pins it to cores.
"""
import argparse
import os
import statistics
import sys
import tempfile
import time
import timeit

import cv2
import numpy as np
from PIL import Image

import pix32

SIZES = {"M": ((100, 80), (256, 256)), "U": ((1024, 768), (4096, 3072)),
         "D": ((4096, 3072), (1024, 768)), "D2": ((4000, 3000), (256, 256))}
FAMILIES = {
    "nearest": ({"resampler": "nearest"}, Image.Resampling.NEAREST, cv2.INTER_NEAREST),
    "linear": ({"resampler": "linear"}, Image.Resampling.BILINEAR, cv2.INTER_LINEAR),
    "area": ({"kernel": "box"}, Image.Resampling.BOX, cv2.INTER_AREA),
    "cubic": ({"kernel": "cubic"}, Image.Resampling.BICUBIC, cv2.INTER_CUBIC),
    "lanczos": ({"kernel": "lanczos"}, Image.Resampling.LANCZOS, cv2.INTER_LANCZOS4),
}


def bench_picture(width, height):
    """Resize_bench.cpp's FillPremultiplied pattern, as R, G, B, A bytes."""
    y, x = np.mgrid[0:height, 0:width].astype(np.int64)
    hole = ((x * 7 + y * 3) // 5) % 320 < 64
    alpha = np.where(hole, 0, np.minimum(255, (x ^ y) & 0x1FF))
    red = (x * 255 // max(width - 1, 1)) * alpha // 255
    green = (y * 255 // max(height - 1, 1)) * alpha // 255
    blue = ((x + y) & 0xFF) * alpha // 255
    return np.dstack([red, green, blue, alpha]).astype(np.uint8)


def median_ms(call, budget=0.4, least=3, most=50):
    call()  # warm: first-touch of the output, tables, caches
    times = []
    start = time.perf_counter()
    while len(times) < least or (time.perf_counter() - start < budget and len(times) < most):
        t = time.perf_counter()
        call()
        times.append(time.perf_counter() - t)
    return statistics.median(times) * 1e3


def resize_rows(families, sizes):
    print(f"{'size':4} {'family':8} {'alpha':6} {'pix32 ms':>9} {'Pillow ms':>10} {'OpenCV ms':>10} "
          f"{'/Pillow':>8} {'/OpenCV':>8}")
    for size_name in sizes:
        (sw, sh), (dw, dh) = SIZES[size_name]
        src = bench_picture(sw, sh)
        out = np.empty((dh, dw, 4), np.uint8)
        for family in families:
            options, pil_filter, cv_filter = FAMILIES[family]
            cv_ms = median_ms(lambda: cv2.resize(src, (dw, dh), interpolation=cv_filter))
            for alpha, mode in [("premultiplied", "RGBa"), ("straight", "RGBA")]:
                image = Image.frombuffer(mode, (sw, sh), src.tobytes(), "raw", mode, 0, 1)
                ours = median_ms(lambda: pix32.resize(src, (dw, dh), alpha=alpha, out=out, **options))
                pillow = median_ms(lambda: image.resize((dw, dh), pil_filter))
                print(f"{size_name:4} {family:8} {alpha[:6]:6} {ours:9.3f} {pillow:10.3f} {cv_ms:10.3f} "
                      f"{ours / pillow:8.2f} {ours / cv_ms:8.2f}", flush=True)


def overhead_rows():
    one = np.zeros((1, 1, 4), np.uint8)
    out = np.empty_like(one)
    image = Image.frombuffer("RGBa", (1, 1), one.tobytes(), "raw", "RGBa", 0, 1)
    calls = {"pix32.resize(out=)": lambda: pix32.resize(one, (1, 1), out=out),
             "pix32.resize": lambda: pix32.resize(one, (1, 1)),
             "pix32.resize lanczos": lambda: pix32.resize(one, (1, 1), kernel="lanczos", out=out),
             "Image.resize": lambda: image.resize((1, 1), Image.Resampling.BILINEAR),
             "cv2.resize": lambda: cv2.resize(one, (1, 1), interpolation=cv2.INTER_LINEAR)}
    print("\ncall overhead at 1x1 (best of 5 runs, microseconds a call)")
    for name, call in calls.items():
        number = 20000
        best = min(timeit.repeat(call, number=number, repeat=5)) / number * 1e6
        print(f"  {name:22} {best:7.2f}")


def photo(width, height, seed):
    """A photo-like picture: smooth shapes, texture and noise, opaque."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    a, b, c = rng.uniform(0.002, 0.02, 3)
    rgb = np.dstack([np.sin(x * a + y * b), np.cos(y * c - x * b), np.sin((x + y) * a * 0.7)]) * 90 + 128
    rgb += rng.normal(0, 6, rgb.shape)
    out = np.empty((height, width, 4), np.uint8)
    out[..., :3] = np.clip(rgb, 0, 255)
    out[..., 3] = 255
    return out


def dask_rows(count, workers_list):
    import distributed

    import pix32.dask

    with tempfile.TemporaryDirectory(prefix="pix32-bench-") as folder:
        inputs = os.path.join(folder, "in")
        os.mkdir(inputs)
        base = [photo(1600, 1200, seed) for seed in range(8)]
        paths = []
        for i in range(count):
            path = os.path.join(inputs, f"photo{i:04}.jpg")
            pix32.write(path, base[i % len(base)], quality=90)
            paths.append(path)
        print(f"\nDask batch: {count} JPEG files of 1600x1200 to thumbnails inside 256x256 (lanczos), "
              f"one thread a worker process")
        for workers in workers_list:
            out = os.path.join(folder, f"out{workers}")
            os.mkdir(out)
            with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                          dashboard_address=None) as cluster, distributed.Client(cluster) as client:
                client.run(lambda: None)  # every worker up
                report = pix32.dask.resize_files(paths, out, (256, 256), client=client, kernel="lanczos",
                                                 chunk_bytes=0)
            assert not report.failed, report.failed[:3]
            print(f"  {workers} worker(s): {len(report.written)} files in {report.seconds:6.2f} s, "
                  f"{report.files_per_second:7.1f} files/s", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--families", default=",".join(FAMILIES))
    parser.add_argument("--sizes", default="D,D2,U,M")
    parser.add_argument("--files", type=int, default=200)
    parser.add_argument("--workers", default="1,2,4")
    parser.add_argument("--part", choices=["resize", "dask", "all"], default="all")
    args = parser.parse_args()
    cv2.setNumThreads(1)
    print(f"pix32 {pix32.version()}, Pillow {Image.__version__}, OpenCV {cv2.__version__}, "
          f"Python {sys.version.split()[0]}, on CPUs {sorted(os.sched_getaffinity(0))}\n")
    if args.part != "dask":
        resize_rows(args.families.split(","), args.sizes.split(","))
        overhead_rows()
    if args.part != "resize":
        dask_rows(args.files, [int(w) for w in args.workers.split(",")])


if __name__ == "__main__":
    main()
