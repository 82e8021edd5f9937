"""Photos as read() takes them by default: upright by their EXIF orientation and in sRGB by
their ICC profile, or as stored when asked; thumbnail() and pix32.dask batches pass the
choice on."""
import numpy as np
import pytest

import pix32
import pix32.dask
from conftest import exif_with_orientation, linear_rgb_profile, picture, png_with_chunks, read_bmp32, run_tool

# Each EXIF orientation and what turns the stored picture upright, as numpy says it.
UPRIGHT = {
    1: lambda a: a,
    2: lambda a: a[:, ::-1],
    3: lambda a: a[::-1, ::-1],
    4: lambda a: a[::-1],
    5: lambda a: a.transpose(1, 0, 2),
    6: lambda a: np.rot90(a, -1),
    7: lambda a: a[::-1, ::-1].transpose(1, 0, 2),
    8: lambda a: np.rot90(a, 1),
}


@pytest.mark.parametrize("orientation", sorted(UPRIGHT))
def test_read_turns_the_picture_upright_unless_told_not(tmp_path, orientation):
    stored = picture(5, 3, seed=orientation)
    path = tmp_path / "turned.png"
    png_with_chunks(path, stored, exif=exif_with_orientation(orientation))
    assert np.array_equal(pix32.read(path), UPRIGHT[orientation](stored))
    assert np.array_equal(pix32.read(path, upright=False), stored)


def test_read_converts_to_srgb_unless_told_not(tmp_path):
    stored = np.full((2, 3, 4), 128, np.uint8)
    stored[..., 3] = 255
    stored[0, 0, :3] = 0
    path = tmp_path / "linear.png"
    png_with_chunks(path, stored, icc=linear_rgb_profile())
    converted = pix32.read(path).astype(int)
    expected = np.full((2, 3, 3), 188)
    expected[0, 0] = 0
    assert np.abs(converted[..., :3] - expected).max() <= 1
    assert (converted[..., 3] == 255).all()
    assert np.array_equal(pix32.read(path, to_srgb=False), stored)


def test_thumbnail_sizes_the_upright_picture(tmp_path):
    stored = picture(40, 20, opaque=True)
    path = tmp_path / "turned.png"
    png_with_chunks(path, stored, exif=exif_with_orientation(6), icc=linear_rgb_profile())
    upright = pix32.thumbnail(path, (10, 10), resampler="nearest")
    assert upright.shape == (10, 5, 4)
    assert np.array_equal(upright, pix32.resize(pix32.read(path), (5, 10), resampler="nearest"))
    stored_small = pix32.thumbnail(path, (10, 10), resampler="nearest", upright=False, to_srgb=False)
    assert np.array_equal(stored_small, pix32.resize(stored, (10, 5), resampler="nearest"))


def test_dask_batches_pass_the_choice_on(tmp_path):
    distributed = pytest.importorskip("distributed")
    stored = picture(12, 6, opaque=True)
    source = tmp_path / "turned.png"
    png_with_chunks(source, stored, exif=exif_with_orientation(8), icc=linear_rgb_profile())
    with distributed.Client(processes=False, n_workers=1, threads_per_worker=1, dashboard_address=None) as client:
        for keywords, expected in (({}, pix32.read(source)),
                                   ({"upright": False, "to_srgb": False}, stored)):
            out = tmp_path / f"out-{len(keywords)}"
            out.mkdir()
            report = pix32.dask.resize_files([source], out, "100%", client=client, resampler="nearest", **keywords)
            assert not report.failed, report.failed
            assert np.array_equal(pix32.read(out / "turned.png", upright=False, to_srgb=False), expected)


def test_thumbnail_of_a_large_jpeg_decodes_at_a_dct_scale_as_the_command_line_does(tmp_path):
    source = tmp_path / "large.jpg"
    pix32.write(source, picture(400, 300, seed=3, opaque=True), quality=95)
    for exact, flags in ((False, []), (True, ["--exact"])):
        out = tmp_path / f"small-{exact}.bmp"
        run_tool(source, out, "--size", "90x", *flags)
        got = pix32.thumbnail(source, "90x", order="BGRA", exact=exact)
        assert got.shape == (68, 90, 4)
        assert np.array_equal(got, read_bmp32(out)), f"exact={exact}"
    # The scaled decode is what the two runs differ by.
    assert not np.array_equal(read_bmp32(tmp_path / "small-False.bmp"), read_bmp32(tmp_path / "small-True.bmp"))
