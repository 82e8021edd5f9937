/*
 * Runs an event handler and stops whatever it throws; without an Application the exception is
 * dropped.
 */
#include "forms/Events.h"

#include "forms/Forms.h"

namespace vcl {

void RunEvent(TObject* Sender, const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (...) {
    // HandleException rethrows the current exception, so this call must stay inside the catch
    // block.
    if (Application) Application->HandleException(Sender);
  }
}

}  // namespace vcl
