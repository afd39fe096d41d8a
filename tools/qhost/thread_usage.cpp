#include "thread_usage.h"

#if defined(_WIN32)
#include <windows.h>

#include <cstdint>
#include <cstring>
#else
#include <sys/resource.h>

#include <ctime>
#endif

namespace qhost {

#if defined(_WIN32)
namespace {

// True when this program runs under Wine on a Linux kernel.
bool underWineOnLinux() {
  using HostVersion = void (*)(const char** sysname, const char** release);
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  const auto hostVersion = ntdll ? reinterpret_cast<HostVersion>(
                                       reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_host_version")))
                                 : nullptr;
  const char* sysname = nullptr;
  const char* release = nullptr;
  if (hostVersion) hostVersion(&sysname, &release);
  return sysname && std::strcmp(sysname, "Linux") == 0;
}

// The calling thread's processor time and voluntary context switches from the Linux kernel:
// clock_gettime(CLOCK_THREAD_CPUTIME_ID = 3) and getrusage(RUSAGE_THREAD = 1), whose
// struct rusage holds two timevals and fourteen longs (the voluntary switches the
// thirteenth), all in the architecture's longs. System calls 228 and 98 on x86-64 (through
// `syscall`), 265 and 77 on i386 (through int 0x80).
bool linuxThreadUsage(ThreadUsage& usage) {
#if defined(__x86_64__)
  using Long = int64_t;
  Long time[2] = {}, rusage[18] = {}, clockStatus = 0, usageStatus = 0;
  asm volatile("syscall" : "=a"(clockStatus) : "a"(Long{228}), "D"(Long{3}), "S"(time) : "rcx", "r11", "memory");
  asm volatile("syscall" : "=a"(usageStatus) : "a"(Long{98}), "D"(Long{1}), "S"(rusage) : "rcx", "r11", "memory");
#elif defined(__i386__)
  using Long = int32_t;
  Long time[2] = {}, rusage[18] = {}, clockStatus = 0, usageStatus = 0;
  asm volatile("int $0x80" : "=a"(clockStatus) : "a"(Long{265}), "b"(Long{3}), "c"(time) : "memory");
  asm volatile("int $0x80" : "=a"(usageStatus) : "a"(Long{77}), "b"(Long{1}), "c"(rusage) : "memory");
#else
  return false;
#endif
  if (clockStatus != 0 || usageStatus != 0) return false;
  usage.seconds = static_cast<double>(time[0]) + static_cast<double>(time[1]) * 1e-9;
  usage.waits = static_cast<long>(rusage[16]);
  usage.known = true;
  return true;
}

}  // namespace

ThreadUsage threadUsage() {
  static const bool linuxBelow = underWineOnLinux();
  ThreadUsage usage;
  if (linuxBelow) linuxThreadUsage(usage);
  return usage;
}

#else

ThreadUsage threadUsage() {
  ThreadUsage usage;
  timespec time{};
  rusage r{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time) != 0 || getrusage(RUSAGE_THREAD, &r) != 0) return usage;
  usage.seconds = static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
  usage.waits = r.ru_nvcsw;
  usage.known = true;
  return usage;
}

#endif

}  // namespace qhost
