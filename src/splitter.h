// The whole run: splits 1.srt into one text file per entry, tracing each step.
#pragma once

#include "platform.h"

namespace srtsplit {

// Returns the exit status: 0, or 1 when anything could not be read or
// written. arguments is how many the command line held: the run ignores
// them, and says so.
int run(Platform& platform, int arguments = 0);

}  // namespace srtsplit
