// Trying an operation again for a bounded time, measured with the monotonic clock (never by
// counting pauses, which last longer than asked for: 15.6 ms at Windows' default timer
// resolution for a pause of 5 ms). Inside the platform layer only.
#pragma once

#include <algorithm>
#include <cmath>

#include "platform/platform.h"

namespace platform::detail {

// Calls attempt() until it succeeds, until mayRetry() (asked right after a failed attempt)
// says the failure is for good, or until seconds have passed since the first attempt. The
// pauses between attempts start at firstPauseMs and double up to maxPauseMs; the last one
// ends at the deadline, where a last attempt is made. True when an attempt succeeded.
template <class Attempt, class MayRetry>
bool retryFor(double seconds, int firstPauseMs, int maxPauseMs, Attempt attempt, MayRetry mayRetry) {
  const double deadline = monotonicSeconds() + seconds;
  for (int pauseMs = firstPauseMs;; pauseMs = std::min(pauseMs * 2, maxPauseMs)) {
    if (attempt()) return true;
    if (!mayRetry()) return false;
    const double leftMs = std::ceil((deadline - monotonicSeconds()) * 1000.0);
    if (leftMs <= 0) return false;
    sleepMilliseconds(static_cast<int>(std::min<double>(pauseMs, leftMs)));
  }
}

}  // namespace platform::detail
