#include "Pix32_Config.h"

#include <gtest/gtest.h>

#include <string>

namespace pix32 {
namespace {

// The library reports the version of the headers it was built with, and its string spells
// the same numbers.
TEST(Pix32Version, TheLibraryReportsItsHeadersVersion) {
  const TVersion V = Version();
  EXPECT_EQ(V.Major, PIX32_VERSION_MAJOR);
  EXPECT_EQ(V.Minor, PIX32_VERSION_MINOR);
  EXPECT_EQ(V.Patch, PIX32_VERSION_PATCH);
  ASSERT_NE(V.String, nullptr);
  EXPECT_STREQ(V.String, PIX32_VERSION_STRING);
  EXPECT_EQ(std::string(V.String),
            std::to_string(V.Major) + "." + std::to_string(V.Minor) + "." + std::to_string(V.Patch));
}

}  // namespace
}  // namespace pix32
