// The whole run: splits 1.srt into one text file per entry, tracing each step.
#pragma once

#include "platform.h"

namespace srtsplit {

// Returns the exit status: 0, or 1 when anything could not be read or
// written.
int run(Platform& platform);

}  // namespace srtsplit
