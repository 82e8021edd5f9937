// The library's test runner: the library is started once around the whole run, as each
// program starts it in main().
#include <gtest/gtest.h>

#include "Pix32_Startup.h"

namespace {
class TPix32Environment : public ::testing::Environment {
 public:
  void SetUp() override { pix32::Pix32_Startup(); }
  void TearDown() override { pix32::Pix32_Shutdown(); }
};
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new TPix32Environment);
  return RUN_ALL_TESTS();
}
