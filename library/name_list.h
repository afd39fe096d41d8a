// The list files of the library ("groupList", "catagoryList", "patchList"): one display name
// per line, stored in Windows text mode (CR LF on disk). GUI thread.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "library/disk_state.h"
#include "library/library_messages.h"

// The names of a list text in file order: each line trimmed, blank lines skipped. Lines may
// end in CR, LF or CR LF.
std::vector<std::string> parseNameList(std::string_view text);

// Reads a list file: Read with its names, or Missing or Unreadable with none.
DiskState readNameList(const std::string& path, std::vector<std::string>& names);

// The bytes of a list file: one name per line, CR LF on disk.
std::string nameListBytes(const std::vector<std::string>& names);

// Replaces a list file with the names, one per line, CR LF on disk. The old file stays whole
// until the new one is written. False on any failure.
bool writeNameList(const std::string& path, const std::vector<std::string>& names);

// The longest name a list keeps (the archive readers take no more).
inline constexpr std::size_t kMaxListNameLength = 254;

// The name an entry of a list takes from a text: a line break becomes a blank (a name is one
// line of its list), white space at both ends goes and at most kMaxListNameLength characters
// stay. Empty when the text is blank.
std::string entryName(std::string_view text);

class NameSet;
// The name an entry of an archive takes in its list: entryName of the text, made unique
// among names when unique is set; a blank one becomes the untitled name, always made unique.
std::string listEntryName(std::string_view text, const char* untitled, bool unique, NameSet& names);

// What an entry is called when it comes without a name (a blank line of an archive, a patch
// file without one), made unique in its list like any other name.
inline constexpr const char* kUntitledGroup = "Untitled Group";
inline constexpr const char* kUntitledCategory = "Untitled Category";
inline constexpr const char* kUntitledPatch = "Untitled Patch";

// Moves entry from to position to, keeping the order of the others. The caller checks both
// indexes.
template <class T>
void moveEntry(std::vector<T>& list, int from, int to) {
  T entry = std::move(list[static_cast<std::size_t>(from)]);
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(entry));
}

// The names in use in one list (the library's groups, a group's categories, a category's
// patches) while entries are added to it, and the free names those entries get. An answer
// costs about the same however many entries share one name, so that pasting thousands of
// copies of a name stays quick.
class NameSet {
 public:
  explicit NameSet(const std::vector<std::string>& names);
  // name when it is free, else the first free "name 1", "name 2", ...; taken only by add().
  std::string freeName(const std::string& name);
  void add(const std::string& name) { names_.insert(name); }

 private:
  std::unordered_set<std::string> names_;
  // Per name, how many of its numbered forms were found taken: names are only added, so
  // they stay taken and the next search starts after them.
  std::unordered_map<std::string, long> takenNumbers_;
};

// Adds "<level> Sync error. Please report to <address>." (level: "Library", "Group",
// "Category").
void reportSyncError(LibraryMessages& messages, const char* level);
