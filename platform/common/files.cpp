#include "platform/files.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>

#include "platform/textfile.h"

namespace platform {

// The process's random tag tells two instances (or processes) apart: replacing one file at
// once, each writes its own temporary, and the file ends as one writer's whole content,
// never a mix of the two, nor a rename of a temporary the other writer removed.
std::string uniquePath(const std::string& path, const char* marker) {
  static const std::uint64_t tag = [] {
    std::uint64_t t = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
      std::random_device device;
      t ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (...) {
      // No random source: the clock alone tells processes apart.
    }
    return t;
  }();
  static std::atomic<std::uint32_t> names{0};
  char suffix[40];
  char* end = std::to_chars(suffix, suffix + 20, tag, 16).ptr;
  *end++ = '-';
  end = std::to_chars(end, suffix + sizeof suffix, names.fetch_add(1, std::memory_order_relaxed)).ptr;
  return path + marker + std::string(suffix, end);
}

std::string writeTemporary(const std::string& path, const std::string& bytes, bool flush) {
  std::string temp = uniquePath(path, kTemporaryMarker);
  if (writeFile(temp, bytes, flush)) return temp;
  removeFile(temp);
  return {};
}

bool replaceFile(const std::string& path, const std::string& bytes) {
  const std::string temp = writeTemporary(path, bytes);
  if (temp.empty()) return false;
  if (!renameReplacing(temp, path)) {
    removeFile(temp);
    return false;
  }
  flushFolderOf(path);
  return true;
}

bool replaceTextFile(const std::string& path, const std::string& text) {
  return replaceFile(path, toTextMode(text));
}

}  // namespace platform
