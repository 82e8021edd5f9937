// The event types of the controls, and the running of a handler from Qt's event loop.
#pragma once

#include "../graphics/PublicApi.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "../graphics/Classes.h"

namespace PIX32_API vcl {

enum TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle };

// A set of TShiftStateItem, one bit each.
class TShiftState {
 public:
  constexpr TShiftState() = default;
  constexpr TShiftState(std::initializer_list<TShiftStateItem> Items) {
    for (TShiftStateItem I : Items) FBits |= uint8_t(1u << I);
  }
  constexpr bool Contains(TShiftStateItem I) const { return (FBits >> I & 1) != 0; }
  constexpr TShiftState& Include(TShiftStateItem I) {
    FBits |= uint8_t(1u << I);
    return *this;
  }
  constexpr bool operator==(const TShiftState&) const = default;

 private:
  uint8_t FBits = 0;
};

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// WheelDelta is 120 per notch, positive away from the user; X, Y in the control.
using TMouseWheelEvent = std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, int X, int Y)>;
// Files dropped onto a form, as local paths in the order the drop gave them.
using TDropFilesEvent = std::function<void(TObject* Sender, const std::vector<std::string>& Files)>;

// Runs Handler for an event that came from Qt's event loop. An exception must not cross
// that loop: the application's default handling shows it, and the loop goes on.
void RunEvent(TObject* Sender, const std::function<void()>& Handler);

}  // namespace vcl
