"""Arguments pix32 refuses, each with the reason, and never a crash."""
import numpy as np
import pytest

import pix32
from conftest import picture

GOOD = picture(8, 6)

BAD_ARRAYS = [
    (np.zeros((6, 8), np.uint8), ValueError, "shape (6 x 8)"),
    (np.zeros((6, 8, 3), np.uint8), ValueError, "expected H x W x 4"),
    (np.zeros((2, 6, 8, 4), np.uint8), ValueError, "shape"),
    (np.zeros((6, 8, 4), np.float32), ValueError, "dtype float32"),
    (np.zeros((6, 8, 4), np.int8), ValueError, "dtype int8"),
    (np.zeros((6, 8, 4), np.uint16), ValueError, "dtype uint16"),
    (np.zeros((6, 8, 4), bool), ValueError, "dtype bool"),
    (np.zeros((6, 8, 4), object), ValueError, "dtype object"),
    (np.zeros(0, np.uint8), ValueError, "shape"),
    (np.uint8(3), ValueError, "shape ()"),
    ([[[1, 2, 3, 4]]], ValueError, "dtype int64"),
    ("pixels", ValueError, "dtype <U6"),
    (np.zeros((0, 5, 4), np.uint8), ValueError, "the source is empty"),
    (np.zeros((3, 1 << 30, 4), np.uint8)[:, :0], ValueError, "the source is empty"),
    (np.lib.stride_tricks.as_strided(np.zeros(4, np.uint8), (1 << 31, 2, 4), (0, 0, 1)), ValueError, "32-bit"),
]


@pytest.mark.parametrize("a,error,words", BAD_ARRAYS)
def test_bad_arrays(a, error, words):
    with pytest.raises(error, match=words.replace("(", r"\(").replace(")", r"\)")):
        pix32.resize(a, (4, 3))


def test_any_stride_is_taken():
    # Broadcast, reversed and byte-offset views are valid arrays: they are copied, not refused.
    base = np.zeros(6 * 8 * 4 + 1, np.uint8)[1:].reshape(6, 8, 4)
    base[:] = GOOD
    for a in [base, GOOD[::-1, ::-1], np.broadcast_to(GOOD[:1], (6, 8, 4)), GOOD[:, :, :4]]:
        assert np.array_equal(pix32.resize(a, (5, 4)), pix32.resize(np.ascontiguousarray(a), (5, 4)))


BAD_OPTIONS = [
    ({"size": (-1, 3)}, ValueError, "not from 0 to 2"),
    ({"size": (1 << 31, 3)}, ValueError, "not from 0 to 2"),
    ({"size": (1 << 70, 3)}, ValueError, "out of range"),
    ({"size": (3,)}, TypeError, r"\(width, height\)"),
    ({"size": "4x3"}, TypeError, r"\(width, height\)"),
    ({"size": (4.0, 3)}, TypeError, "whole number, not float"),
    ({"size": (True, 3)}, TypeError, "whole number, not bool"),
    ({"resampler": "cubic"}, ValueError, "unknown resampler 'cubic', expected nearest, linear, draft or kernel"),
    ({"kernel": "cubical"}, ValueError, "unknown kernel 'cubical', expected one of box, "),
    ({"resampler": "linear", "kernel": "lanczos"}, ValueError, "belong to resampler='kernel', not 'linear'"),
    ({"kernel": "lanczos", "params": {"Sigma": 1}}, ValueError,
     "kernel lanczos has no parameter 'Sigma'; it has Width"),
    ({"kernel": "lanczos", "params": {"Width": 40}}, ValueError,
     "value '40.0' for Width of kernel lanczos is not a number from 1 to 16"),
    ({"kernel": "lanczos", "params": {"Width": float("nan")}}, ValueError, "is not a number from 1 to 16"),
    ({"kernel": "lanczos", "params": {"Width": "3"}}, TypeError, "must be a number"),
    ({"kernel": "lanczos", "params": [("Width", 3)]}, TypeError, "params must be a dict"),
    ({"mode": "table"}, ValueError, "unknown kernel mode 'table', expected dynamic, table-nearest or table-linear"),
    ({"table_size": 1}, ValueError, "table size '1' is not a whole number from 2 to 65536"),
    ({"alpha": "pre"}, ValueError, "unknown alpha 'pre'"),
    ({"order": "ARGB"}, ValueError, "unknown order 'ARGB', expected 'RGBA' or 'BGRA'"),
    ({"threads": 0}, ValueError, "threads must be from 1 to 1024"),
    ({"out": np.zeros((3, 4, 3), np.uint8)}, ValueError, "out has shape"),
    ({"out": np.zeros((4, 3, 4), np.uint8)}, ValueError,
     r"out has shape \(4 x 3 x 4\), the size asks for \(3 x 4 x 4\)"),
    ({"out": np.zeros((3, 4, 4), np.uint8)[None][0].view()}, None, None),
]


@pytest.mark.parametrize("options,error,words", BAD_OPTIONS)
def test_bad_options(options, error, words):
    options = dict(options)
    size = options.pop("size", (4, 3))
    if error is None:
        assert pix32.resize(GOOD, size, **options).shape == (3, 4, 4)
        return
    with pytest.raises(error, match=words):
        pix32.resize(GOOD, size, **options)


def test_out_that_cannot_be_written():
    frozen = np.zeros((3, 4, 4), np.uint8)
    frozen.flags.writeable = False
    with pytest.raises(ValueError, match="out is read-only"):
        pix32.resize(GOOD, (4, 3), out=frozen)
    shared = np.zeros((20, 20, 4), np.uint8)
    with pytest.raises(ValueError, match="out overlaps the source"):
        pix32.resize(shared[:6, :8], (4, 3), out=shared[2:5, 4:8])


def test_a_target_too_large_for_memory_raises():
    with pytest.raises((MemoryError, ValueError)):
        pix32.resize(GOOD, ((1 << 31) - 1, (1 << 31) - 1))


def test_bad_files(tmp_path):
    with pytest.raises(FileNotFoundError):
        pix32.read(tmp_path / "missing.png")
    with pytest.raises(IsADirectoryError):
        pix32.read(tmp_path)
    (tmp_path / "notes.png").write_text("not a picture")
    with pytest.raises(OSError, match="cannot read '.*notes.png': "):
        pix32.read(tmp_path / "notes.png")
    (tmp_path / "notes.txt").write_text("not a picture")
    with pytest.raises(OSError, match="not a picture in a supported format"):
        pix32.read(tmp_path / "notes.txt")
    pix32.write(tmp_path / "whole.png", GOOD)
    data = (tmp_path / "whole.png").read_bytes()
    (tmp_path / "cut.png").write_bytes(data[: len(data) // 2])
    with pytest.raises(OSError, match="cannot read '.*cut.png'"):
        pix32.read(tmp_path / "cut.png")


@pytest.mark.parametrize("name,options,error,words", [
    ("out.gif", {}, ValueError, "cannot write '.*out.gif': gif is read but not written"),
    ("out.tga", {}, ValueError, "cannot tell the format of '.*out.tga' from its name: give format="),
    ("out", {"format": "tiff"}, ValueError, "tif is read but not written"),
    ("out", {"format": "tga"}, ValueError, "unknown format 'tga'"),
    ("out.jpg", {"quality": 0}, ValueError, "quality must be from 1 to 100"),
    ("missing/out.png", {}, OSError, "missing/out.png"),
])
def test_bad_writes(tmp_path, name, options, error, words):
    with pytest.raises(error, match=words):
        pix32.write(tmp_path / name, GOOD, **options)
    assert not (tmp_path / name).exists()


def test_a_failed_write_leaves_the_old_file_and_nothing_else(tmp_path):
    target = tmp_path / "out.webp"
    pix32.write(target, GOOD)
    before = target.read_bytes()
    with pytest.raises(OSError, match="cannot write"):
        pix32.write(target, np.zeros((1, 16384, 4), np.uint8))  # wider than WebP allows
    assert target.read_bytes() == before
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.webp"]
    with pytest.raises(ValueError, match="3x0 is empty"):
        pix32.write(target, np.zeros((0, 3, 4), np.uint8))


@pytest.mark.parametrize("size,fit,error,words", [
    ((0, 5), None, ValueError, "holds no picture"),
    ("big", None, ValueError, "malformed size 'big'"),
    ("50%", "cover", ValueError, "carries its own rule"),
    ((5, 5), "stretch", ValueError, "unknown fit 'stretch'"),
])
def test_bad_target_sizes(size, fit, error, words):
    with pytest.raises(error, match=words):
        pix32.target_size(size, (10, 10), fit)
