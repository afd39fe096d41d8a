#include "library/disk_state.h"

#include <algorithm>

#include "platform/textfile.h"

DiskState readDataFile(const std::string& path, std::string& text, std::size_t limit) {
  switch (platform::readTextFile(path, text, limit)) {
    case platform::ReadResult::Read: return DiskState::Read;
    case platform::ReadResult::Missing: return DiskState::Missing;
    default: return DiskState::Unreadable;
  }
}

uint64_t textHash(std::string_view text) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h ^ text.size();
}

ListChange compareList(const ListStamp& seen, DiskState now, const std::vector<std::string>& nowNames) {
  if (now == DiskState::Unreadable || seen.state == DiskState::Unreadable) return ListChange::Unreadable;
  // A list that is gone holds nothing a write could erase; one never seen on disk, or seen
  // missing, reads as an empty one.
  if (now == DiskState::Missing) return ListChange::Same;
  const std::vector<std::string> empty;
  const std::vector<std::string>& before = seen.state == DiskState::Read ? seen.names : empty;
  if (nowNames.size() < before.size() || !std::equal(before.begin(), before.end(), nowNames.begin()))
    return ListChange::Changed;
  return nowNames.size() == before.size() ? ListChange::Same : ListChange::Appended;
}
