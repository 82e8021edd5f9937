// The library's ordered start-up and shut-down.
//
// Every unit that needs start-up work has one row in the table of Pix32_Startup.cpp, in the
// documented module order; nothing registers itself from a static initialiser. Shut-down
// walks the same table backwards.
#pragma once

#include "Pix32_Config.h"

namespace PIX32_API pix32 {

struct TUnit {
  const char* Name;
  void (*Initialization)();
  void (*Finalization)();
};

// The units in start-up order.
const TUnit* StartupUnits(int& Count);

// Runs every unit's initialization once; a second call does nothing until Pix32_Shutdown.
// Start-up, shut-down and the scopes below take one lock and are safe from any thread.
void Pix32_Startup();
// Runs every finalization in reverse order; nothing happens when the library is not started.
// It frees the bindings and tables that every call reads: no other thread may use the library
// while it runs.
void Pix32_Shutdown();
// Atomic: safe from any thread.
bool Pix32_Started();
// Starts the library unless it is running: the objects that need the bound primitives call
// this when they are made, so a program that never starts the library still works. Safe from
// any thread; only the first caller runs the start-up, the others wait for it to end.
void Pix32_EnsureStarted();

// Holds the library started for its lifetime: one in main() of each program. Scopes nest;
// the outermost one shuts the library down at its end, unless the library was already running
// when it began (started by a call or on first use), in which case it is left running.
class TPix32Scope {
 public:
  TPix32Scope();
  ~TPix32Scope();
  TPix32Scope(const TPix32Scope&) = delete;
  TPix32Scope& operator=(const TPix32Scope&) = delete;
};

}  // namespace pix32
