// Folder and file services of the data folder: making folders, replacing a file safely,
// testing what a path names and the lock that instances and processes sharing the folder
// take while they write it. Paths are passed as the callers build them. Any non-audio
// thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

// Creates one folder (its parent must exist). True when the folder exists afterwards.
bool makeDirectory(const std::string& path);

// True when the path names an existing folder.
bool isDirectory(const std::string& path);

// True when path itself is a link: a symbolic link, or on Windows any reparse point (a
// junction too). What it points to is not looked at.
bool isLink(const std::string& path);

// True only when the system says nothing exists at path. A path that exists but cannot be
// opened, or whose state cannot be told, is not missing.
bool isMissing(const std::string& path);

// Renames from over to, replacing an existing file at to in one step. False on failure;
// then to is unchanged. On Windows another program's open handle on either file (a virus
// scanner, a search indexer, a backup or sync tool, a reader that does not share delete)
// refuses a rename for a moment: such a refusal is tried again with growing pauses for
// about a second in all before the rename fails.
bool renameReplacing(const std::string& from, const std::string& to);

// Renames a file or folder from to a name that nothing holds, in one step; it never
// replaces what is at to. False when something is there or the rename fails (then nothing
// moved). On Windows a refusal by another program's open handle is tried again as for
// renameReplacing.
bool renameToFree(const std::string& from, const std::string& to);

// Removes a file. False when it could not be removed.
bool removeFile(const std::string& path);

// Removes an empty folder. False when it could not be removed.
bool removeFolder(const std::string& path);

// Creates (or empties) the file and writes the bytes; with flush, they are on the disk
// before it returns. False on any failure.
bool writeFile(const std::string& path, const std::string& bytes, bool flush);

// Makes a written file's content last across a power cut. False on failure.
bool flushFile(const std::string& path);

// A name beside path that no other write of this or another process uses, and that marks
// itself as the library's own: in path's folder, '~', path's own name, the marker, this
// process's random tag in 16 hexadecimal digits, '-' and a count
// ("~0.kvx.new003f9a...-12"). A user never types such a name.
std::string uniquePath(const std::string& path, const char* marker);

// The leading character of every name uniquePath gives.
inline constexpr const char* kOwnNameMark = "~";

// The marker of every temporary file (writeTemporary): "~<name>.new<tag>-<n>" holds only what
// a write that was cut short had not put in place.
inline constexpr const char* kTemporaryMarker = ".new";

// Whether a file or folder name (without its folder) is one uniquePath gives with the marker.
bool isOwnName(const std::string& name, const char* marker);

// Writes bytes to a temporary file of its own beside path (no other write of this or another
// process uses its name), flushed to the disk unless flush is off (a batch of files then
// flushes each with flushFile once all are written, which the disk does in one go). Returns
// the temporary's path, or an empty string on failure (then nothing is left behind).
std::string writeTemporary(const std::string& path, const std::string& bytes, bool flush = true);

// Whether a file or folder name (without its folder) is one writeTemporary gives: what a
// write that was cut short (its process killed, the machine stopped) leaves beside the file
// it was replacing.
bool isTemporaryName(const std::string& name);

// Makes the renames done in the folder that holds path last across a power cut.
void flushFolderOf(const std::string& path);

// Writes bytes to a temporary beside path, flushed to the disk, and renames it over path, so
// that path holds either its old or its whole new content, also after a power cut. False on
// any failure (the temporary is removed).
bool replaceFile(const std::string& path, const std::string& bytes);

// The same with every LF stored as CR LF (Windows text mode).
bool replaceTextFile(const std::string& path, const std::string& text);

// What a folder holds, each entry told as it is, links not followed: a regular file, a
// folder, or anything else (a link, a device, a pipe).
struct FolderEntry {
  enum class Kind { File, Folder, Other };
  std::string name;
  Kind kind = Kind::Other;
};
// The entries of a folder but "." and "..", in no particular order; none when it cannot be
// read.
std::vector<FolderEntry> listFolder(const std::string& folder);

// Removes an empty folder. False when it could not be removed.
bool removeFolder(const std::string& path);

// Why a write failed: the first failure of this thread to make a folder, write, flush or
// rename a file since the last call, which forgets it. A full disk (or a file over the
// size the system allows), a folder or file the system refuses to write, or anything else.
enum class WriteFault { None, DiskFull, NotWritable, Other };
WriteFault takeWriteFault();

// The lock of a data folder: an exclusive lock of the file "folderLock" in it, shared by
// every instance of every process that uses the folder (a second lock of the same folder in
// the same process waits as well). Whoever changes files of the folder that other instances
// read holds it while it reads what it builds on and writes. It is released when the object
// goes, or when its process ends.
class FolderLock {
 public:
  // Waits at most timeoutMs for the lock, by the monotonic clock. held() tells whether it
  // was taken; it is not when the lock file cannot be opened (a folder that cannot be
  // written, or a "folderLock" that is a link or not a regular file: a link is never
  // followed) or another holder kept it the whole time.
  FolderLock(const std::string& folder, int timeoutMs);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return held_; }
  // False when the lock file could not be opened at all (no other holder is to blame).
  bool opened() const { return opened_; }

  static constexpr const char* kFileName = "folderLock";
  // How long a change of the folder waits for another instance's: longer than any write of
  // the whole library takes.
  static constexpr int kWaitMs = 5000;

 private:
  // How often a waiting lock asks again.
  static constexpr int kPollMs = 5;
  struct Handle;
  std::unique_ptr<Handle> handle_;
  bool held_ = false;
  bool opened_ = false;
};

}  // namespace platform
