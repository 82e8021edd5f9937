/*
 * Posts the call to the application object's event loop.
 */
#include "forms/Threads.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "forms/Events.h"

namespace vcl {

void TThread::Queue(std::function<void()> Method) {
  QObject* Loop = QCoreApplication::instance();
  // Without an application object there is no loop, and Method is dropped.
  if (!Loop) return;
  QMetaObject::invokeMethod(
      Loop, [M = std::move(Method)] { RunEvent(nullptr, M); }, Qt::QueuedConnection);
}

}  // namespace vcl
