// The data-folder fuzzer's input: first the operands of the changes the library makes once
// it has started, then the folder it starts on, as entries that each put one thing at one
// place of the library's layout (the data folder, a group folder, a category folder). The
// seed writer encodes its folders with the same functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvfuzz::folder {

// The operands, one byte each: the level of the move (groups, categories of the current
// group, patches of its current category), the row moved and the row it goes to; the group
// and category the new patch is saved into; the change to the disk before which the move's
// write is ended as by a process that dies (none when the write makes fewer). Missing bytes
// read 0.
enum Step : std::size_t { kMoveLevel, kMoveFrom, kMoveTo, kSaveGroup, kSaveCategory, kCutAt, kStepCount };

// The places: level 0 the data folder, 1 group folder g, 2 category folder c of group g.
constexpr int kGroups = 4, kCategories = 3;
constexpr uint8_t place(int level, int group = 0, int category = 0) {
  return static_cast<uint8_t>(level + 3 * group + 12 * category);
}
constexpr int levelOf(uint8_t p) { return p % 3; }
constexpr int groupOf(uint8_t p) { return p / 3 % kGroups; }
constexpr int categoryOf(uint8_t p) { return p / 12 % kCategories; }

// What an entry puts at its place.
enum What : uint8_t {
  kList,          // the place's list file ("groupList", "catagoryList", "patchList"), with the content
  kPatchFile,     // the patch file "<n>.kvx", with the content
  kFolderAtList,  // a folder where the place's list file belongs
  kFileAtFolder,  // a file where folder "<n>" of the next level belongs (in a category folder:
                  // a folder where the patch file "<n>.kvx" belongs)
  kExtraFile,     // a file of a name the library does not list (kExtraNames), with the content
  kFolder,        // the place's folder (and those above it)
  kArchive,       // the archive "defaultLibrary" of the data folder, with the content
  kRemove,        // removes the place's list file (n even) or the place's folder with all in it
  kWhatCount
};
// The entry's second byte holds what (what % kWhatCount), the number n (byte / 8 % 6) and how
// many times the content is repeated (1 + byte / 48).
constexpr int kNumbers = 6;
constexpr uint8_t whatByte(What what, int n = 0, int repeats = 1) {
  return static_cast<uint8_t>(what + 8 * (n % kNumbers) + 48 * (repeats - 1));
}
constexpr What whatOf(uint8_t b) { return static_cast<What>(b % kWhatCount); }
constexpr int numberOf(uint8_t b) { return b / 8 % kNumbers; }
constexpr int repeatsOf(uint8_t b) { return 1 + b / 48; }

// Names of files the library does not list; the last is a temporary the place's list file
// would have, as a write cut short leaves it.
constexpr const char* kExtraNames[kNumbers - 1] = {"notes.txt", "libraryrescue.kvx", "7.kvx", "clipboard",
                                                   "clipboardtype"};

// An entry: place, what, the content's length (at most 255) and the content.
inline void entry(std::string& out, uint8_t where, uint8_t what, const std::string& content = "") {
  const std::size_t n = content.size() < 255 ? content.size() : 255;
  out += static_cast<char>(where);
  out += static_cast<char>(what);
  out += static_cast<char>(n);
  out.append(content, 0, n);
}

}  // namespace qvfuzz::folder
