// The calling thread's use of the processor, for the checks that time blocks: how much
// processor time it has had and how often it gave the processor up to wait (for a lock, a
// sleep, another thread). Time the machine gave other programs is in neither, so a block's
// cost told this way does not grow with the machine's load.
#pragma once

namespace qhost {

struct ThreadUsage {
  bool known = false;  // false where the system tells neither (Windows itself)
  double seconds = 0;  // processor time, user and system
  long waits = 0;      // the times the thread gave up the processor of its own accord
};

// Natively the kernel's account of the thread (its processor-time clock and getrusage).
// Windows tells a thread's processor time only in steps of its scheduler's tick (Wine:
// 10 ms) and nothing of its waits, so the Windows build running under Wine on Linux asks
// the Linux kernel below Wine directly, with the system calls a Linux program makes.
ThreadUsage threadUsage();

}  // namespace qhost
