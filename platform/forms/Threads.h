// Work handed from other threads to the interface thread.
#pragma once

#include "../graphics/PublicApi.h"

#include <functional>

namespace PIX32_API vcl {

class TThread {
 public:
  // Runs Method on the interface thread the next time its event loop runs, and returns at
  // once; callable from any thread. An exception from Method is shown as an event's is.
  static void Queue(std::function<void()> Method);
};

}  // namespace vcl
