"""What the Python module's tests share: pictures to resize and the C++ roads they are held to."""
import os
import struct
import subprocess
import zlib

import numpy as np
import pytest

import pix32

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


def exif_with_orientation(orientation):
    """An EXIF block from its TIFF header on, as a PNG's eXIf chunk holds it: little-endian,
    one directory with the Orientation tag alone."""
    return b"II*\0" + struct.pack("<IHHHIHHI", 8, 1, 0x0112, 3, 1, orientation, 0, 0)


def linear_rgb_profile():
    """An ICC profile with sRGB's primaries (adapted to D50) and linear tone curves: stored
    128 is sRGB 188."""
    def xyz(x, y, z):
        return b"XYZ \0\0\0\0" + struct.pack(">3i", *(round(v * 65536) for v in (x, y, z)))
    linear = b"curv\0\0\0\0" + struct.pack(">IH", 1, 0x0100) + b"\0\0"  # gamma 1.0
    tags = [(b"wtpt", xyz(0.9642, 1.0, 0.8249)), (b"rXYZ", xyz(0.4361, 0.2225, 0.0139)),
            (b"gXYZ", xyz(0.3851, 0.7169, 0.0971)), (b"bXYZ", xyz(0.1431, 0.0606, 0.7141)),
            (b"rTRC", linear), (b"gTRC", linear), (b"bTRC", linear)]
    table, data = struct.pack(">I", len(tags)), b""
    start = 128 + 4 + 12 * len(tags)
    for signature, body in tags:
        table += signature + struct.pack(">II", start + len(data), len(body))
        data += body
    size = start + len(data)
    header = (struct.pack(">I4sI", size, b"", 0x02100000) + b"mntrRGB XYZ " + bytes(12) + b"acsp" + bytes(28)
              + struct.pack(">3i", *(round(v * 65536) for v in (0.9642, 1.0, 0.8249))))
    return header.ljust(128, b"\0") + table + data


def png_with_chunks(path, a, exif=None, icc=None):
    """a (RGBA, premultiplied) written as a lossless PNG with an eXIf and an iCCP chunk
    spliced in after its header, where each is given."""
    pix32.write(path, a)
    raw = path.read_bytes()
    chunks = b""
    for kind, body in ((b"iCCP", icc and b"test\0\0" + zlib.compress(icc)), (b"eXIf", exif)):
        if body:
            chunks += struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    header_end = 8 + 25  # the signature and IHDR
    path.write_bytes(raw[:header_end] + chunks + raw[header_end:])
