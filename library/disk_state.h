// What a library last saw of its files on disk. Another instance (the instrument beside the
// effect, or a second instance in one song) may change the data folder at any time; before
// a library writes a list or a patch file it compares what is there now with what it saw,
// so that it never writes over what another instance wrote. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class DiskState : uint8_t {
  New,        // made in memory; nothing of it was on disk
  Missing,    // the file was not there
  Read,       // the file was read (or written) with the content recorded
  Unreadable  // something was there that could not be read: the file, a folder, FIFO or device
              // of its name, or a file too large for its kind
};

// The largest list, patch and archive files read, far above any real one (a list of
// thousands of names, a patch with pages of notes, an export of tens of thousands of
// patches). A larger file is not read: it is Unreadable.
constexpr std::size_t kListFileLimit = std::size_t{16} << 20;
constexpr std::size_t kPatchFileLimit = std::size_t{1} << 20;
constexpr std::size_t kArchiveFileLimit = std::size_t{128} << 20;

// Reads a file of the data folder in text mode (CR LF as LF) and tells what was there:
// anything but a regular file of at most limit bytes is Unreadable, and is not read.
DiskState readDataFile(const std::string& path, std::string& text, std::size_t limit);

// A list file ("groupList", "catagoryList", "patchList") as last seen.
struct ListStamp {
  DiskState state = DiskState::New;
  // The folder that holds it: where the group or category lies on disk (its entries' folders
  // and files lie inside; a move by rename takes them along). A New one has none.
  std::string folder;
  std::vector<std::string> names;  // the names it held (when Read)
};

// A patch file as last seen. Its path is where the patch lies on disk (a patch that moves
// takes its file along by rename); a New patch has none.
struct FileStamp {
  DiskState state = DiskState::New;
  std::string path;
  uint64_t hash = 0;    // of its text (when Read)
  uint64_t record = 0;  // of the record's own text as the file gave it (or as written)
};

// A 64-bit digest of a text, to tell whether a file changed.
uint64_t textHash(std::string_view text);

// What a list on disk holds now against what was seen of it: the same names (or no list at
// all), the same names with more after them (another instance added entries at the end),
// anything else, or a list that cannot be read.
enum class ListChange { Same, Appended, Changed, Unreadable };
ListChange compareList(const ListStamp& seen, DiskState now, const std::vector<std::string>& nowNames);
