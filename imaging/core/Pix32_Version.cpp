// The run-time version: the numbers of the configuration header the library itself was
// compiled with, so they travel inside the library.
#include "Pix32_Config.h"

namespace pix32 {

TVersion Version() noexcept {
  return {PIX32_VERSION_MAJOR, PIX32_VERSION_MINOR, PIX32_VERSION_PATCH, PIX32_VERSION_STRING};
}

}  // namespace pix32
