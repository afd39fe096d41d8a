/*
 * Reads, writes and names the entries of list files that hold one name per line. parseNameList
 * turns text into trimmed, non-blank names, and readNameList and writeNameList wrap it around the
 * platform file calls. entryName turns any text into a single-line name of limited length, and
 * listEntryName makes that name unique through a NameSet built from the list's current names.
 * freeName only proposes a name; the caller records the chosen one with add().
 */
#include "library/name_list.h"

#include <algorithm>

#include "library/text_lines.h"
#include "platform/files.h"
#include "platform/textfile.h"

std::vector<std::string> parseNameList(std::string_view text) {
  std::vector<std::string> names;
  // nextLine must shorten text on each call, or this loop never ends.
  while (!text.empty()) {
    std::string name = trim(nextLine(text));
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

DiskState readNameList(const std::string& path, std::vector<std::string>& names) {
  // Cleared first so that a Missing or Unreadable file leaves names empty instead of holding the
  // caller's old entries.
  names.clear();
  std::string text;
  const DiskState state = readDataFile(path, text, kListFileLimit);
  if (state == DiskState::Read) names = parseNameList(text);
  return state;
}

std::string nameListBytes(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += name;
    text += '\n';
  }
  return platform::toTextMode(text);
}

bool writeNameList(const std::string& path, const std::vector<std::string>& names) {
  return platform::replaceFile(path, nameListBytes(names));
}

std::string entryName(std::string_view text) {
  std::string name(text);
  std::replace(name.begin(), name.end(), '\r', ' ');
  std::replace(name.begin(), name.end(), '\n', ' ');
  name = trim(name);
  // Trimmed again after the cut, because the cut may end on blanks: a cut that ends in a space
  // leaves 253 characters.
  if (name.size() > kMaxListNameLength) name = trim(name.substr(0, kMaxListNameLength));
  return name;
}

std::string listEntryName(std::string_view text, const char* untitled, bool unique, NameSet& names) {
  const std::string name = entryName(text);
  // A blank text gets the untitled name, which is made unique even when unique is false.
  if (name.empty()) return names.freeName(untitled);
  return unique ? names.freeName(name) : name;
}

NameSet::NameSet(const std::vector<std::string>& names) : names_(names.begin(), names.end()) {}

std::string NameSet::freeName(const std::string& name) {
  if (names_.count(name) == 0) return name;
  // The reference persists in the map. With "A", "A 1" and "A 2" taken, the first call finds "A 1"
  // and "A 2" taken, leaves taken at 2 and returns "A 3". A later call for "A" starts its search
  // at "A 3".
  long& taken = takenNumbers_[name];
  for (;;) {
    std::string candidate = name + ' ' + std::to_string(taken + 1);
    if (names_.count(candidate) == 0) return candidate;
    ++taken;
  }
}

void reportSyncError(LibraryMessages& messages, const char* level) {
  // The vendor's own report address.
  messages.push_back(std::string(level) + " Sync error. Please report to bugs@halvorsk.example.");
}
