// The real files, standard output and console of this platform.
#pragma once

#include <memory>

#include "platform.h"

namespace srtsplit {

std::unique_ptr<Platform> system_platform();

}  // namespace srtsplit
