// Where the platform's file services record why a write failed (platform::takeWriteFault).
#pragma once

#include "platform/files.h"

namespace platform::detail {

// Records the fault unless one waits to be taken already (the first failure is the cause;
// what fails after it follows from it). Returns false, so that a failing path can end with
// `return noteWriteFault(...)`.
bool noteWriteFault(WriteFault fault);

}  // namespace platform::detail
