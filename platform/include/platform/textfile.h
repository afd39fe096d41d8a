// Reading and writing data files. Data files are written on Windows and read with Windows
// text-mode semantics on every platform: CR LF reads as LF. Writers for list files produce
// CR LF on every platform.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// What reading a file found.
enum class ReadResult {
  Read,        // the whole file was read
  Missing,     // nothing is at the path
  NotAFile,    // something other than a regular file is there: a folder, a FIFO, a device
  TooLarge,    // a regular file larger than the reader's limit: not read
  Unreadable   // something is there that could not be opened or read
};

// A file open for reading. Only a regular file of at most limit bytes is opened, and
// opening never blocks: a FIFO or a device where a file should be is refused before any
// read (a FIFO without a writer would block the reader for ever, a device may never end).
// On Windows the file is opened with read, write and delete sharing, so that while it is
// open another instance or program can still move or remove it (a replacement over an open
// file waits until it is closed: the replacing side tries again for that). Any non-audio
// thread.
class InputFile {
 public:
  InputFile(const std::string& path, std::size_t limit);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  // Read when the file is open, else why it is not.
  ReadResult opened() const { return opened_; }
  // The whole file, unchanged; TooLarge when it grew past the limit since it was opened.
  ReadResult read(std::string& out);

 private:
  // Reads up to size bytes at the file's position: the count read, 0 at its end, -1 on an
  // error.
  long readSome(char* buffer, std::size_t size);
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::size_t limit_;
  ReadResult opened_ = ReadResult::Unreadable;
};

// Reads the whole file unchanged (patch files, archives, tunings) through an InputFile: a
// regular file of at most limit bytes. out is empty unless the result is Read.
ReadResult readFile(const std::string& path, std::string& out, std::size_t limit);

// The same, CR LF pairs read as LF (lists, maps, archives).
ReadResult readTextFile(const std::string& path, std::string& out, std::size_t limit);

// The limit of the reads below, for tools and tests; the plug-in's readers name the limit
// of their kind of file.
constexpr std::size_t kAnyFileLimit = std::size_t{256} << 20;

// readTextFile and readFile with kAnyFileLimit: true when the file was read.
bool readTextFile(const std::string& path, std::string& out);
bool readBinaryFile(const std::string& path, std::string& out);

// Writes text with every LF stored as CR LF (Windows text mode). False on any failure.
bool writeTextFile(const std::string& path, const std::string& text);

// Writes bytes unchanged. False on any failure.
bool writeBinaryFile(const std::string& path, const std::string& bytes);

// Text-mode conversions, shared by the readers and writers above.
std::string fromTextMode(const std::string& bytes);
std::string toTextMode(const std::string& text);

}  // namespace platform
