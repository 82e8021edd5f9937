"""pix32.read and pix32.write: round trips through every format, and pictures that Pillow
and OpenCV read and write."""
import numpy as np
import pytest

import pix32
from conftest import picture, premultiply, swap_red_blue

cv2 = pytest.importorskip("cv2")
Image = pytest.importorskip("PIL.Image")


def straight_picture(width, height, seed=2):
    """Straight RGBA with every alpha from 0 to 255."""
    rng = np.random.default_rng(seed)
    a = rng.integers(0, 256, (height, width, 4), dtype=np.uint8)
    a[0, :, 3] = 255
    a[1, :, 3] = 0
    return a


@pytest.mark.parametrize("name", ["p.png", "p.bmp", "p.webp"])
@pytest.mark.parametrize("order", ["RGBA", "BGRA"])
def test_lossless_round_trips(tmp_path, name, order):
    a = picture(37, 21, seed=4)  # premultiplied, so the files' straight form brings it back exactly
    options = {"lossless": True} if name.endswith("webp") else {}
    pix32.write(tmp_path / name, a, order=order, **options)
    assert np.array_equal(pix32.read(tmp_path / name, order=order), a)
    assert pix32.format_of(tmp_path / name) == name.split(".")[1]


def test_jpeg_holds_the_colour_over_black(tmp_path):
    y, x = np.mgrid[0:48, 0:64]
    a = np.dstack([x * 4, y * 5, (x + y) * 2, np.full_like(x, 255)]).astype(np.uint8)
    pix32.write(tmp_path / "p.jpg", a, quality=95)
    back = pix32.read(tmp_path / "p.jpg")
    assert back.shape == a.shape and (back[..., 3] == 255).all()
    assert np.abs(back.astype(int) - a).mean() < 2


def test_format_by_content_not_name(tmp_path):
    pix32.write(tmp_path / "really.png", picture(5, 5), format="webp", lossless=True)
    assert pix32.format_of(tmp_path / "really.png") == "webp"
    assert np.array_equal(pix32.read(tmp_path / "really.png"), picture(5, 5))


def test_pillow_pictures(tmp_path):
    straight = straight_picture(29, 17)
    Image.fromarray(straight, "RGBA").save(tmp_path / "pil.png")
    # Pillow's premultiplied mode rounds as the readers do.
    rgba_premultiplied = np.asarray(Image.open(tmp_path / "pil.png").convert("RGBa"))
    assert np.array_equal(pix32.read(tmp_path / "pil.png"), rgba_premultiplied)
    assert np.array_equal(pix32.read(tmp_path / "pil.png"), premultiply(straight))
    # What pix32 writes Pillow reads: opaque pixels exactly (an opaque picture is stored as
    # RGB), the others as straight alpha.
    opaque = picture(29, 17, opaque=True)
    pix32.write(tmp_path / "ours.png", opaque)
    assert np.array_equal(np.asarray(Image.open(tmp_path / "ours.png").convert("RGBA")), opaque)
    pix32.write(tmp_path / "ours_straight.png", straight, alpha="straight")
    back = np.asarray(Image.open(tmp_path / "ours_straight.png"))
    assert np.array_equal(back[..., 3], straight[..., 3])
    assert np.array_equal(premultiply(back), premultiply(straight))


def test_pillow_resize_road(tmp_path):
    # An image from Pillow in, an image for Pillow out, in its premultiplied mode.
    im = Image.fromarray(straight_picture(40, 30), "RGBA").convert("RGBa")
    small = pix32.resize(np.asarray(im), (20, 15), kernel="lanczos")
    out = Image.frombuffer("RGBa", (20, 15), small.tobytes(), "raw", "RGBa", 0, 1)
    assert np.array_equal(np.asarray(out), small)


def test_opencv_pictures(tmp_path):
    straight = swap_red_blue(straight_picture(23, 19, seed=7))  # B, G, R, A as OpenCV holds them
    cv2.imwrite(str(tmp_path / "cv.png"), straight)
    assert np.array_equal(pix32.read(tmp_path / "cv.png", order="BGRA"), premultiply(straight))
    opaque = picture(23, 19, opaque=True)
    cv2.imwrite(str(tmp_path / "cv_opaque.png"), opaque)
    assert np.array_equal(pix32.read(tmp_path / "cv_opaque.png", order="BGRA", alpha="straight"), opaque)
    # An OpenCV frame resized in its own order and written back for OpenCV.
    small = pix32.resize(opaque, (11, 9), order="BGRA")
    pix32.write(tmp_path / "small.png", small, order="BGRA")
    back = cv2.imread(str(tmp_path / "small.png"), cv2.IMREAD_UNCHANGED)
    assert np.array_equal(cv2.cvtColor(back, cv2.COLOR_BGR2BGRA), small)


def test_straight_form_of_read(tmp_path):
    straight = straight_picture(16, 8)
    Image.fromarray(straight, "RGBA").save(tmp_path / "s.png")
    got = pix32.read(tmp_path / "s.png", alpha="straight")
    assert np.array_equal(got[0], straight[0])  # opaque row as it is
    assert (got[1] == 0).all()  # alpha 0 holds no colour
    assert np.array_equal(premultiply(got), premultiply(straight))
