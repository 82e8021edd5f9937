// The run of one file: its picture read, resized and written.
#pragma once

#include <functional>
#include <string>

#include "Jobs.h"
#include "Options.h"

namespace pix32tool {

// A failure of one file: the whole message, path included.
struct TFileError {
  std::string Message;
};

// Reads Job's input, resizes it as O says and writes the result; Warn takes the warnings.
// Throws TFileError with the whole message of a failure.
void RunJob(const TOptions& O, const TJob& Job, const std::function<void(const std::string&)>& Warn);

}  // namespace pix32tool
