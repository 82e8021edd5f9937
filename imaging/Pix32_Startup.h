// The library's ordered start-up and shut-down.
//
// Every unit that needs start-up work has one row in the table of Pix32_Startup.cpp, in the
// documented module order; nothing registers itself from a static initialiser. Shut-down
// walks the same table backwards.
#pragma once

namespace pix32 {

struct TUnit {
  const char* Name;
  void (*Initialization)();
  void (*Finalization)();
};

// The units in start-up order.
const TUnit* StartupUnits(int& Count);

// Runs every unit's initialization once; a second call does nothing until Pix32_Shutdown.
void Pix32_Startup();
// Runs every finalization in reverse order; nothing happens when the library is not started.
void Pix32_Shutdown();
bool Pix32_Started();

// Holds the library started for its lifetime: one in main() of each program and one for the
// whole test run.
class TPix32Scope {
 public:
  TPix32Scope() { Pix32_Startup(); }
  ~TPix32Scope() { Pix32_Shutdown(); }
  TPix32Scope(const TPix32Scope&) = delete;
  TPix32Scope& operator=(const TPix32Scope&) = delete;
};

}  // namespace pix32
