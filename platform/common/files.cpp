#include "platform/files.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string_view>
#include <utility>

#include "platform/textfile.h"
#include "common/write_fault.h"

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
  // The tag in all its digits, leading zeros included: a name of this shape is the library's
  // own, and a name a user typed is never taken for one.
  char suffix[48];
  char* end = suffix;
  for (int shift = 60; shift >= 0; shift -= 4) *end++ = "0123456789abcdef"[(tag >> shift) & 0xF];
  *end++ = '-';
  end = std::to_chars(end, suffix + sizeof suffix, names.fetch_add(1, std::memory_order_relaxed)).ptr;
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, name) + kOwnNameMark + path.substr(name) + marker + std::string(suffix, end);
}

namespace {

constexpr std::size_t kTagDigits = 16;  // a 64-bit tag in hexadecimal

bool allOf(std::string_view text, bool (*test)(char)) {
  for (char c : text)
    if (!test(c)) return false;
  return !text.empty();
}

thread_local WriteFault tWriteFault = WriteFault::None;

}  // namespace

bool isOwnName(const std::string& name, const char* marker) {
  if (name.size() < 2 || name[0] != kOwnNameMark[0]) return false;  // a name of the library's own
  const std::string_view mark = marker;
  const std::size_t at = name.rfind(mark);
  if (at == std::string::npos || at < 2) return false;  // a file's own name comes first
  const std::string_view suffix = std::string_view(name).substr(at + mark.size());
  const std::size_t dash = suffix.find('-');
  if (dash != kTagDigits) return false;
  return allOf(suffix.substr(0, dash), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }) &&
         allOf(suffix.substr(dash + 1), [](char c) { return c >= '0' && c <= '9'; });
}

bool isTemporaryName(const std::string& name) { return isOwnName(name, kTemporaryMarker); }

WriteFault takeWriteFault() { return std::exchange(tWriteFault, WriteFault::None); }

bool detail::noteWriteFault(WriteFault fault) {
  if (tWriteFault == WriteFault::None) tWriteFault = fault;
  return false;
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
