"""What the Python module's tests share: pictures to resize and the C++ roads they are held to."""
import os
import struct
import subprocess

import numpy as np
import pytest

REFERENCE = os.environ.get("PIX32_RESIZE_REFERENCE")
TOOL = os.environ.get("PIX32_RESIZE_TOOL")

# resize()'s resampler and kernel names and the library's class names for them.
RESAMPLER_CLASSES = {"nearest": "TNearestResampler", "linear": "TLinearResampler",
                     "draft": "TDraftResampler", "kernel": "TKernelResampler"}


def picture(width, height, seed=1, opaque=False):
    """Premultiplied pixels (colour never above alpha) with soft and binary alpha and edges."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    alpha = np.where(((x * 7 + y * 3) // 5) % 9 < 2, 0, np.minimum(255, (x ^ y) * 37 % 300)).astype(np.uint8)
    if opaque:
        alpha[:] = 255
    colour = rng.integers(0, 256, (height, width, 3))
    colour[: height // 2, : width // 2] = (x[: height // 2, : width // 2, None] * 40) % 256
    out = np.empty((height, width, 4), np.uint8)
    out[..., :3] = (colour * alpha[..., None] + 127) // 255
    out[..., 3] = alpha
    return out


def reference_resize(a, size, resampler="linear", kernel=None, alpha="premultiplied", tmp_path=None):
    """pix32::Resize of a (in any layout) to size, run by the C++ helper."""
    if REFERENCE is None:
        pytest.skip("PIX32_RESIZE_REFERENCE is not set (the tests run through CTest)")
    a = np.ascontiguousarray(a)
    src, dst = tmp_path / "src.raw", tmp_path / "dst.raw"
    src.write_bytes(a.tobytes())
    kernel_class = "-" if kernel is None else kernel
    subprocess.run([REFERENCE, str(src), str(a.shape[1]), str(a.shape[0]), str(a.shape[1] * 4), str(dst),
                    str(size[0]), str(size[1]), RESAMPLER_CLASSES[resampler], kernel_class, alpha], check=True)
    return np.frombuffer(dst.read_bytes(), np.uint8).reshape(size[1], size[0], 4)


def run_tool(*args):
    """pix32-resize with the arguments; fails the test on a non-zero exit."""
    if TOOL is None:
        pytest.skip("PIX32_RESIZE_TOOL is not set (the tests run through CTest)")
    done = subprocess.run([TOOL, "-q", *map(str, args)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done


def read_bmp32(path):
    """The B, G, R, A bytes of a 32-bit BMP as they are stored, rows top-down."""
    raw = path.read_bytes()
    offset = struct.unpack_from("<I", raw, 10)[0]
    width, height = struct.unpack_from("<ii", raw, 18)
    assert struct.unpack_from("<H", raw, 28)[0] == 32
    rows = np.frombuffer(raw, np.uint8, width * abs(height) * 4, offset).reshape(abs(height), width, 4)
    return rows[::-1] if height > 0 else rows


def swap_red_blue(a):
    return np.ascontiguousarray(a[..., [2, 1, 0, 3]])


def premultiply(a):
    """Straight to premultiplied with the file readers' rule, (c * a + 127) div 255."""
    out = a.astype(np.uint32)
    out[..., :3] = (out[..., :3] * out[..., 3:] + 127) // 255
    return out.astype(np.uint8)
