/*
 * Turns Python objects into pixel views that point straight into numpy memory where the layout
 * fits, and into fresh arrays where it does not. Sources and targets first pass the same checks of
 * type, shape and size. A source that does not fit is copied here, while a target is marked by a
 * null pointer and the copy is left to the caller. The array kept beside a view must live as long
 * as the view is used.
 */
#include "ArrayView.h"

#include <climits>
#include <cstdint>
#include <string>
#include <utility>

namespace pix32py {

namespace {

// The lowest and one past the highest byte an array touches.
std::pair<const uint8_t*, const uint8_t*> ByteBounds(const py::array& A) {
  const auto* Low = static_cast<const uint8_t*>(A.data());
  const uint8_t* High = Low;
  if (A.size() == 0) return {Low, High};
  for (py::ssize_t D = 0; D < A.ndim(); ++D) {
    // A negative stride moves the low end, a positive one the high end. A 2 x 3 x 4 array flipped
    // vertically has strides -12, 4, 1: the reaches -12, 8 and 3 give the range -12 to 12 once the
    // item size is added.
    const py::ssize_t Reach = (A.shape(D) - 1) * A.strides(D);
    (Reach < 0 ? Low : High) += Reach;
  }
  return {Low, High + A.itemsize()};
}

// The array that owns the memory A is a view of (A itself when it owns its memory).
py::array Owner(py::array A) {
  // numpy's own field rather than the attribute: this runs on every call.
  for (PyObject* Base = py::detail::array_proxy(A.ptr())->base; Base != nullptr && py::isinstance<py::array>(Base);
       Base = py::detail::array_proxy(Base)->base)
    A = py::reinterpret_borrow<py::array>(Base);
  return A;
}

py::array AsPixelArray(const py::handle& Object, const char* Role) {
  // Accepts whatever numpy can convert, so a nested list of plain integers gets past here and is
  // refused by its dtype below.
  const py::array A = py::array::ensure(Object);
  if (!A) throw py::value_error(std::string(Role) + " is not an array: expected H x W x 4 uint8");
  const py::dtype Type = A.dtype();
  if (Type.kind() != 'u' || Type.itemsize() != 1)
    throw py::value_error(std::string(Role) + " has dtype " + py::str(py::handle(Type)).cast<std::string>() +
                          ", expected uint8 (H x W x 4 pixels)");
  if (A.ndim() != 3 || A.shape(2) != 4) {
    std::string Shape;
    for (py::ssize_t D = 0; D < A.ndim(); ++D) Shape += (D ? " x " : "") + std::to_string(A.shape(D));
    throw py::value_error(std::string(Role) + " has shape (" + Shape + "), expected H x W x 4 (4 bytes a pixel)");
  }
  // The width is held to a quarter of the limit because a row's bytes, W * 4, must fit 32 bits
  // too.
  if (A.shape(0) > INT32_MAX || A.shape(1) > INT32_MAX / 4)
    throw py::value_error(std::string(Role) + " is " + std::to_string(A.shape(1)) + " x " + std::to_string(A.shape(0)) +
                          " pixels, more than the library's 32-bit pixel counts hold");
  return A;
}

// The view of A's memory when the library can take it there: pixels 4 bytes apart, 4-byte
// aligned, rows a non-negative whole number of pixels apart and at least a row long.
bool InPlaceView(const py::array& A, pix32::TPixelView& View) {
  const py::ssize_t H = A.shape(0), W = A.shape(1);
  // The pointer is taken as const and cast, since mutable_data() would throw for a read-only
  // source. TargetPixels checks writability itself.
  View = {const_cast<void*>(A.data()), int32_t(W), int32_t(H), int32_t(W * 4)};
  if (H == 0 || W == 0) return true;
  if (A.strides(2) != 1 || (W > 1 && A.strides(1) != 4) || reinterpret_cast<uintptr_t>(A.data()) % 4 != 0) return false;
  // With one row there is no step to the next, so numpy's stride is ignored and the packed one
  // stays.
  if (H == 1) return true;
  const py::ssize_t Stride = A.strides(0);
  if (Stride % 4 != 0 || Stride < W * 4 || Stride > INT32_MAX) return false;
  View.Stride = int32_t(Stride);
  return true;
}

}  // namespace

TArrayPixels NewPixels(int64_t Width, int64_t Height) {
  py::array_t<uint8_t> A({py::ssize_t(Height), py::ssize_t(Width), py::ssize_t(4)});
  return {A, {A.mutable_data(), int32_t(Width), int32_t(Height), int32_t(Width * 4)}};
}

TArrayPixels SourcePixels(const py::handle& Object, const char* Role) {
  TArrayPixels P{AsPixelArray(Object, Role), {}};
  if (InPlaceView(P.Array, P.View)) {
    // A crop of the left half of a 100-pixel-wide picture ends, counted in full strides of 400
    // bytes, just at the end of the memory. The right half starts 200 bytes later, so its last
    // stride would run 200 bytes past, and it is copied.
    const auto* End = static_cast<const uint8_t*>(P.View.Bits) + int64_t(P.View.Stride) * P.View.Height;
    if (End <= ByteBounds(Owner(P.Array)).second) return P;
  }
  TArrayPixels Copy = NewPixels(P.Array.shape(1), P.Array.shape(0));
  Copy.Array.attr("__setitem__")(py::ellipsis(), P.Array);
  return Copy;
}

TArrayPixels TargetPixels(const py::handle& Object, int64_t Width, int64_t Height) {
  TArrayPixels P{AsPixelArray(Object, "out"), {}};
  if (P.Array.shape(0) != Height || P.Array.shape(1) != Width)
    throw py::value_error("out has shape (" + std::to_string(P.Array.shape(0)) + " x " +
                          std::to_string(P.Array.shape(1)) + " x 4), the size asks for (" + std::to_string(Height) +
                          " x " + std::to_string(Width) + " x 4)");
  if (!P.Array.writeable()) throw py::value_error("out is read-only");
  if (!InPlaceView(P.Array, P.View)) P.View.Bits = nullptr;
  return P;
}

bool MayOverlap(const py::array& A, const py::array& B) {
  const auto [ALow, AHigh] = ByteBounds(A);
  const auto [BLow, BHigh] = ByteBounds(B);
  // Compares whole ranges, so the left and right halves of one picture count as overlapping
  // although they share no byte.
  return ALow < BHigh && BLow < AHigh;
}

}  // namespace pix32py
