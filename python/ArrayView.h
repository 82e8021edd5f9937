// numpy arrays of 32-bit pixels as the library's pixel views: H x W x 4 uint8 arrays, taken
// in place where their layout is one the library reads (pixels 4 bytes apart, rows a whole
// number of pixels apart), copied where it is not.
#pragma once

#include <pybind11/numpy.h>

#include "Pix32_PixelView.h"

namespace pix32py {

namespace py = pybind11;

struct TArrayPixels {
  py::array Array;  // holds the memory of View
  pix32::TPixelView View;
};

// Object as a source: its own memory when the layout allows and the last row's full stride
// lies inside the memory the array belongs to (the fast routes read whole rows), else a
// C-contiguous copy. Raises ValueError, naming Role, for anything but an H x W x 4 uint8 array.
TArrayPixels SourcePixels(const py::handle& Object, const char* Role);

// Checks that Object is a writable Height x Width x 4 uint8 array; its view is in place when
// the library can write it there, else View.Bits is null (the caller writes elsewhere and
// copies the pixels in).
TArrayPixels TargetPixels(const py::handle& Object, int64_t Width, int64_t Height);

// A new C-contiguous Height x Width x 4 uint8 array, not cleared.
TArrayPixels NewPixels(int64_t Width, int64_t Height);

// True when the bytes of the two arrays may overlap.
bool MayOverlap(const py::array& A, const py::array& B);

}  // namespace pix32py
