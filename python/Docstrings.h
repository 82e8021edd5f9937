// The documentation of the module's functions, as help() shows it.
#pragma once

namespace pix32py::doc {

// The signature is part of the text because the module switches off the ones pybind11 generates.
// Its defaults are written a second time beside m.def in Module.cpp, so a change of one needs the
// other. Two refusals are not spelled out in the text: threads outside 1 to 1024, and an empty
// source when the size asked for is not empty. The overlap test for out compares address ranges,
// so two side-by-side parts of one picture are refused as well.
inline constexpr const char* Resize =
    R"(resize(a, size, *, resampler=None, kernel=None, params=None, mode=None, table_size=None, alpha="premultiplied", order="RGBA", threads=1, out=None) -> numpy.ndarray

The H x W x 4 uint8 array a resized to size = (width, height), as a new C-contiguous array
or into out. The bytes equal those of the C++ pix32::Resize, and of pix32-resize, with the
same options.

a is read where it lies when its pixels are 4 bytes apart and its rows a whole number of
pixels apart (a slice of a larger picture, rows with padding); any other layout, and a view
whose last row ends less than a row's stride before the end of its memory, is copied first.
out, a writable array of shape (height, width, 4) that does not overlap a, is written in
place when its layout allows, else through a copy; nothing of a larger picture around it is
touched.

resampler  "nearest", "linear" (the default) or "draft" (block averages where both sides
           shrink by 2 or more, else linear), or "kernel": the kernel resampler, also
           taken when kernel, params, mode or table_size is given.
kernel     a kernel of kernels(), by name ("lanczos") or class name ("TLanczosKernel");
           the kernel resampler's own is "box".
params     the kernel's parameters by name (any letter case), e.g. {"width": 2}; each
           must lie in its range (see kernels()).
mode       "dynamic" (the kernel at every weight), "table-nearest" or "table-linear" (a
           table of table_size samples per unit, 2 to 65536, default 32).
alpha      how a's colour relates to its alpha: "premultiplied" or "straight". A kernel
           reduction averages in that form; the result is in the same form.
order      "RGBA" or "BGRA": which of a's channels is alpha (the last either way); red and
           blue are resampled alike, so the result keeps a's order.
threads    threads for one call (outputs of a million pixels and more are split into
           bands); the bytes do not depend on it. The interpreter's lock is released while
           the call runs, so calls from several Python threads also run at once.

Raises ValueError or TypeError, with the reason, for any other array or option.)";

// The premultiplied form loses colour where alpha is low or middling: at alpha 128 both 200 and
// 199 become 100, since (25600 + 127) div 255 and (25472 + 127) div 255 agree. That is why the
// straight form read back is not exact there.
inline constexpr const char* Read =
    R"(read(path, *, order="RGBA", alpha="premultiplied", upright=True, to_srgb=True) -> numpy.ndarray

The BMP, PNG, JPEG or WebP picture at path (format by content, else by extension) as a
C-contiguous H x W x 4 uint8 array, read as pix32-resize reads it by default. Files hold straight alpha; the
premultiplied form (the default, which resize() and write() take by default too) is
(c * a + 127) div 255. alpha="straight" gives the straight form of those premultiplied
pixels: exact where alpha is 0 or 255, rounded where colour was scaled down. A JPEG, which
holds no alpha, reads as opaque.

upright    turn the picture upright by its EXIF orientation, so that a photo taken on its
           side comes out as it was seen; False gives the pixels as stored (pix32-resize
           --no-rotate).
to_srgb    convert the colours to sRGB by the file's ICC profile, alpha kept; False leaves
           them as stored (pix32-resize --keep-profile).

Raises OSError (FileNotFoundError, ...) for a file that cannot be read, or whose picture is
damaged, cut short, or larger than 16384 x 16384.)";

// Colour over black is the premultiplied colour itself: white at alpha 128 is stored in a JPEG as
// 128. The range of quality is checked for every call, even where the format or lossless=True
// makes no use of it.
inline constexpr const char* Write =
    R"(write(path, a, *, quality=90, lossless=False, format=None, order="RGBA", alpha="premultiplied") -> None

The H x W x 4 uint8 picture a into path, in format ("bmp", "png", "jpg", "webp") or the one
path's extension names. The file appears whole or not at all: the bytes go to a temporary
file in the same folder that replaces path only once it is complete and on the disk, so a
failure, or a process killed meanwhile, leaves what was at path as it was. Every format holds
straight alpha (a 32-bit BMP too); a JPEG holds the colour over black. quality (1 to 100) is
that of JPEG and lossy WebP; lossless=True writes lossless WebP. Raises ValueError for an
array or option that does not fit and OSError for a file that cannot be written.)";

// By these rules a box of (200, 200) gives a 400 x 100 picture 200 x 50 inside, 800 x 200 as cover
// and 200 x 200 as exact. Inside and shrink differ for small pictures: 100 x 50 grows to 200 x 100
// inside but keeps its size under shrink.
inline constexpr const char* TargetSize = R"(target_size(size, source_size, fit=None) -> (width, height)

The size thumbnail() and pix32.dask resize a source_size = (width, height) picture to.
size is a (width, height) box met as fit says: "inside" (the default: the largest size in
the box, aspect kept), "cover" (the smallest that covers it), "shrink" (inside, never
enlarged) or "exact"; or a geometry as pix32-resize's --size takes it: "WxH", "Wx", "xH",
"N%", "WxH^" (cover), "WxH>" (shrink).)";

// Content comes before the name, so PNG data in a file called x.jpg is reported as "png".
inline constexpr const char* FormatOf = R"(format_of(path) -> str or None

"bmp", "png", "jpg" or "webp" for the picture at path by its first bytes, else by its
extension; None when neither names a supported format.)";

// The names and ranges are read from live kernel objects at each call, so this text needs no
// change when a kernel is added.
inline constexpr const char* Kernels = R"(kernels() -> list of dict

The kernels of the kernel resampler: for each its "name" (as resize's kernel takes it),
"class_name", "width" (half-width with the default parameters) and "params": a dict of
parameter name to {"default", "min", "max"}.)";

// The two versions can differ only in a build that defines PIX32_PYTHON_RUNTIME_VERSION; otherwise
// both come from the same constant.
inline constexpr const char* Version = R"(version() -> str

The version of the Pix32 library the module runs on, "major.minor.patch" (__version__ is
the one it was compiled with).)";

}  // namespace pix32py::doc
