"""pix32: exact, fast resizing of 32-bit pictures held in numpy arrays.

Pictures are H x W x 4 uint8 arrays, one byte each of red, green, blue and alpha in the
order the caller names (order="RGBA", the default, or "BGRA"), with colour premultiplied
by alpha (alpha="premultiplied", the default, as pix32-resize holds pictures) or straight
(alpha="straight", as Pillow's mode "RGBA" and OpenCV hold them).

Functions
    resize(a, size, ...)        a resized to size = (width, height); bytes equal the C++
                                pix32::Resize and pix32-resize with the same options
    read(path, ...)             a BMP, PNG, JPEG or WebP file as an array, upright and in
                                sRGB unless upright=False or to_srgb=False
    write(path, a, ...)         an array into a file, whole or not at all
    thumbnail(path, size, ...)  read and resize, aspect kept (fit="inside")
    target_size(size, source_size, fit=...)   the size thumbnail and batches resize to
    format_of(path)             "bmp", "png", "jpg", "webp" or None
    kernels()                   the kernel resampler's kernels and their parameters
    version()                   the version of the compiled library

Resamplers: "nearest", "linear" (the default), "draft" (block averages where both sides
shrink by 2 or more), and "kernel" with one of kernels() (kernel="lanczos",
params={"width": 3}, mode="table-linear", table_size=64).

Errors: ValueError for an argument that does not fit (with the reason), TypeError for one
of the wrong type, OSError (FileNotFoundError, ...) for a file that cannot be read or
written, MemoryError where the pixels do not fit in memory.

pix32.dask resizes batches of files, and dask arrays of frames, on a Dask cluster.
"""
from . import _pix32
from ._pix32 import __version__, format_of, kernels, read, resize, target_size, version, write

__all__ = ["resize", "read", "write", "thumbnail", "target_size", "format_of", "kernels", "version", "__version__"]


def thumbnail(path, size, *, fit=None, exact=False, order="RGBA", alpha="premultiplied", upright=True, to_srgb=True,
              **options):
    """The picture at path resized to fit size, a (width, height) box or a geometry string.

    fit says how (width, height) or "WxH" is met: "inside" (the default: the largest size
    inside the box, aspect kept), "cover" (the smallest that covers it), "shrink" (inside,
    never enlarged) or "exact". A string may instead carry its own rule as pix32-resize's
    --size does: "256x" (width 256), "x256", "50%", "WxH^" (cover), "WxH>" (shrink).
    order, alpha, upright and to_srgb are read()'s: by default the picture is turned upright
    by its EXIF orientation and converted to sRGB by its ICC profile, and size applies to
    the upright picture. A JPEG at least twice the size on both axes is decoded at 1/2, 1/4
    or 1/8 scale first, which is much faster and gives other bytes than a full decode;
    exact=True decodes it in full. The other keywords are resize()'s. The bytes equal
    pix32-resize's with --size, --fit and --exact for the same file.
    """
    a, (width, height) = _pix32._read_for_size(path, size, fit, order=order, alpha=alpha, upright=upright,
                                               to_srgb=to_srgb, exact=exact)
    return resize(a, (width, height), alpha=alpha, order=order, **options)
