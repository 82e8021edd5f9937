"""pix32.resize against the C++ library and pix32-resize, over resamplers, alpha conventions,
shapes and memory layouts."""
import concurrent.futures

import numpy as np
import pytest

import pix32
from conftest import picture, read_bmp32, reference_resize, run_tool, swap_red_blue

# (source width, height) -> (target width, height): enlarging, reducing, mixed, tiny.
SIZES = [((1, 1), (3, 2)), ((7, 5), (13, 11)), ((64, 48), (20, 15)), ((33, 17), (33, 40)), ((50, 40), (1, 1))]
RESAMPLERS = [("nearest", None), ("linear", None), ("draft", None), ("kernel", None),
              ("kernel", "TLanczosKernel"), ("kernel", "TMitchellKernel")]


def layouts(a):
    """The same pixels in the layouts a caller may hand over: contiguous, inside a wider and
    taller picture (rows padded, the last row's padding inside the memory), at the bottom
    right of one (a copy is needed), every other row, columns reversed, and transposed."""
    h, w = a.shape[:2]
    big = np.zeros((h + 4, w + 6, 4), np.uint8)
    big[2:2 + h, 3:3 + w] = a
    corner = np.zeros((h + 1, w + 3, 4), np.uint8)
    corner[1:, 3:] = a
    doubled = np.zeros((2 * h, w, 4), np.uint8)
    doubled[::2] = a
    return {"contiguous": a, "padded": big[2:2 + h, 3:3 + w], "bottom_right": corner[1:, 3:],
            "every_other_row": doubled[::2], "reversed": np.ascontiguousarray(a[:, ::-1])[:, ::-1],
            "transposed": np.ascontiguousarray(a.transpose(1, 0, 2)).transpose(1, 0, 2)}


@pytest.mark.parametrize("alpha", ["premultiplied", "straight"])
@pytest.mark.parametrize("resampler,kernel", RESAMPLERS)
@pytest.mark.parametrize("src_size,dst_size", SIZES)
def test_bytes_equal_the_library(tmp_path, src_size, dst_size, resampler, kernel, alpha):
    a = picture(*src_size)
    expected = reference_resize(a, dst_size, resampler, kernel, alpha, tmp_path)
    for name, view in layouts(a).items():
        assert np.array_equal(view, a)
        got = pix32.resize(view, dst_size, resampler=resampler, kernel=kernel, alpha=alpha)
        assert got.shape == (dst_size[1], dst_size[0], 4) and got.flags.c_contiguous
        assert np.array_equal(got, expected), name


@pytest.mark.parametrize("resampler,kernel", RESAMPLERS)
def test_order_names_where_alpha_is_and_nothing_else(resampler, kernel):
    # Red and blue are resampled alike, so RGBA and BGRA arrays take the same road.
    a = picture(40, 30, seed=3)
    rgba = pix32.resize(a, (17, 23), resampler=resampler, kernel=kernel, order="RGBA")
    bgra = pix32.resize(swap_red_blue(a), (17, 23), resampler=resampler, kernel=kernel, order="BGRA")
    assert np.array_equal(swap_red_blue(bgra), rgba)


# The kernel settings only the command line reaches besides the module.
CLI_CASES = [
    ([], {}),
    (["--resampler", "nearest"], {"resampler": "nearest"}),
    (["--resampler", "draft", "--alpha", "straight"], {"resampler": "draft", "alpha": "straight"}),
    (["--kernel", "lanczos", "--kernel-param", "width=2.5"], {"kernel": "lanczos", "params": {"Width": 2.5}}),
    (["--kernel", "mitchell", "--kernel-param", "B=0", "--kernel-param", "C=0.5", "--alpha", "straight"],
     {"kernel": "mitchell", "params": {"b": 0.0, "c": 0.5}, "alpha": "straight"}),
    (["--kernel", "gaussian", "--kernel-mode", "table-linear", "--table-size", "7"],
     {"kernel": "gaussian", "mode": "table-linear", "table_size": 7}),
    (["--resampler", "kernel", "--kernel-mode", "table-nearest"], {"resampler": "kernel", "mode": "table-nearest"}),
]


@pytest.mark.parametrize("args,options", CLI_CASES)
def test_bytes_equal_the_command_line(tmp_path, args, options):
    source = tmp_path / "in.png"
    pix32.write(source, picture(61, 47, seed=5))
    for size in [(23, 19), (90, 70)]:
        out = tmp_path / "out.bmp"
        run_tool(source, out, "--size", f"{size[0]}x{size[1]}", *args)
        got = pix32.resize(pix32.read(source, order="BGRA"), size, order="BGRA", **options)
        assert np.array_equal(got, read_bmp32(out)), size


@pytest.mark.parametrize("size,fit,flag", [((40, 40), None, ["--fit"]), ((40, 40), "cover", []),
                                           ("25x", None, []), ("50%", None, [])])
def test_thumbnail_equals_the_command_line(tmp_path, size, fit, flag):
    source = tmp_path / "in.png"
    pix32.write(source, picture(61, 47, seed=6))
    out = tmp_path / "out.bmp"
    geometry = size if isinstance(size, str) else f"{size[0]}x{size[1]}" + ("^" if fit == "cover" else "")
    run_tool(source, out, "--size", geometry, *flag, "--kernel", "lanczos")
    got = pix32.thumbnail(source, size, fit=fit, order="BGRA", kernel="lanczos")
    assert np.array_equal(got, read_bmp32(out))


def test_out_is_written_in_place_and_nothing_around_it():
    a = picture(30, 20)
    expected = pix32.resize(a, (12, 9))
    frame = np.full((15, 20, 4), 7, np.uint8)
    window = frame[3:12, 5:17]
    assert pix32.resize(a, (12, 9), out=window) is not None
    assert np.array_equal(window, expected)
    frame[3:12, 5:17] = 7
    assert (frame == 7).all()
    # An out whose layout the library cannot write is filled through a copy.
    odd = np.zeros((12, 9, 4), np.uint8).transpose(1, 0, 2)
    pix32.resize(a, (12, 9), out=odd)
    assert np.array_equal(odd, expected)


def test_threads_give_the_same_bytes():
    a = picture(700, 500, seed=9)
    one = pix32.resize(a, (1400, 900), threads=1)
    assert np.array_equal(pix32.resize(a, (1400, 900), threads=4), one)


def test_calls_from_several_threads_with_several_thread_counts():
    # The interpreter's lock is released, so these run at once, each on the count it asks for.
    a = picture(600, 500, seed=10)
    expected = pix32.resize(a, (1100, 1000), kernel="lanczos")
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        counts = [1, 3, 1, 2, 3, 1]
        results = list(pool.map(lambda n: pix32.resize(a, (1100, 1000), kernel="lanczos", threads=n), counts))
    assert all(np.array_equal(r, expected) for r in results)


def test_empty_sizes():
    a = picture(5, 4)
    assert pix32.resize(a, (0, 3)).shape == (3, 0, 4)
    assert pix32.resize(np.zeros((0, 0, 4), np.uint8), (0, 0)).shape == (0, 0, 4)


def test_kernels_and_version():
    kernels = {k["name"]: k for k in pix32.kernels()}
    assert kernels["lanczos"]["class_name"] == "TLanczosKernel"
    assert kernels["lanczos"]["params"]["Width"] == {"default": 3.0, "min": 1.0, "max": 16.0}
    assert kernels["box"]["params"] == {}
    assert pix32.version() == pix32.__version__
    assert len(pix32.__version__.split(".")) == 3
