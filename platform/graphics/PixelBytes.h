// Pixel memory that is not cleared when it is made: pictures are written row by row, and
// clearing them first would touch every page twice.
#pragma once

#include "PublicApi.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace PIX32_API vcl {

// std::allocator, except that a vector's new elements are left uninitialised where no
// value is given (resize, construction with a count).
template <class T>
struct TUncleared : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TUncleared<U>;
  };
  TUncleared() = default;
  template <class U>
  TUncleared(const TUncleared<U>&) noexcept {}
  template <class U>
  void construct(U* At) noexcept {
    ::new (static_cast<void*>(At)) U;
  }
  template <class U, class... TArgs>
  void construct(U* At, TArgs&&... Args) {
    ::new (static_cast<void*>(At)) U(std::forward<TArgs>(Args)...);
  }
};

// Bytes of a picture: a resize or a construction with a count leaves them unset.
using TPixelBytes = std::vector<uint8_t, TUncleared<uint8_t>>;

}  // namespace vcl
