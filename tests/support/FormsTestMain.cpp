// Main of the window-layer test programs: one application object for all tests, on Qt's
// offscreen platform unless QT_QPA_PLATFORM says otherwise. With PIX32_TEST_WITH_LIBRARY
// the bitmap library is started around the tests as well, as the program does.
#include <gtest/gtest.h>

#include <cstdlib>

#include "forms/Forms.h"
#ifdef PIX32_TEST_WITH_LIBRARY
#include "Pix32_Startup.h"
#endif

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  vcl::TApplication App(argc, argv);
#ifdef PIX32_TEST_WITH_LIBRARY
  pix32::TPix32Scope Library;
#endif
  return RUN_ALL_TESTS();
}
