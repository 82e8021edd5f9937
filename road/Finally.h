// Runs a clean-up when the scope ends, on success and on an exception alike.
#pragma once

#include <utility>

template <class F>
struct TFinally {
  F Fn;
  ~TFinally() { Fn(); }
};
template <class F>
TFinally(F) -> TFinally<F>;
