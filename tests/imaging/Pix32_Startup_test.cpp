#include <gtest/gtest.h>

#include <string>

#include "Pix32_Startup.h"

namespace pix32 {
namespace {

// The documented module order. A unit without start-up work has no row, but the rows that
// exist must keep this order.
const char* const DocumentedOrder[] = {"Pix32_System",   "Pix32_Bindings",   "Pix32_Math",         "Pix32_LowLevel",
                                       "Pix32_BlendASM", "Pix32_BlendMMX",   "Pix32_BlendSSE2",    "Pix32_Blend",
                                       "Pix32_Resamplers", "Pix32_Backends_VCL", "Pix32"};

TEST(Startup, UnitsFollowTheDocumentedModuleOrder) {
  int Count = 0;
  const TUnit* Units = StartupUnits(Count);
  size_t Next = 0;
  for (int I = 0; I < Count; ++I) {
    const std::string Name = Units[I].Name;
    while (Next < std::size(DocumentedOrder) && Name != DocumentedOrder[Next]) ++Next;
    ASSERT_LT(Next, std::size(DocumentedOrder)) << Name << " is out of order or unknown";
    ++Next;
  }
  ASSERT_GE(Count, 2);
  EXPECT_STREQ(Units[0].Name, "Pix32_System");
}

TEST(Startup, TheLibraryIsStartedForTheTests) { EXPECT_TRUE(Pix32_Started()); }

}  // namespace
}  // namespace pix32
