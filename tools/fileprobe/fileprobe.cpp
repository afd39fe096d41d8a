// fileprobe: the platform's data files on Windows beside other programs that hold them open,
// a Windows program run under Wine. Each check prints one line, "PASS name: what was seen" or
// "FAIL name: what was seen"; the exit status is 1 when one failed.
//   fileprobe replace FOLDER    a replacement against a reader that does not share deletion,
//                               a move of a file that the platform's reader holds open, and
//                               what reading finds where a file should be
//   fileprobe lock FOLDER       the wait for the folder's lock that another holder keeps
//   fileprobe lock-link FOLDER  the folder's "folderLock" is a link: it is not opened
//   fileprobe hold FILE STOP [release]
//                               holds FILE open as a program that shares reading and
//                               writing but not deletion (the C runtime's fopen, many
//                               scanners) and prints "held"; with release it lets go 0.2 s
//                               after a replacement of FILE begins (a temporary beside it
//                               appears), else once the file STOP exists (at most 60 s)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/textfile.h"

namespace {

int failures = 0;

void report(bool ok, const char* name, const std::string& seen) {
  std::printf("%s %s: %s\n", ok ? "PASS" : "FAIL", name, seen.c_str());
  std::fflush(stdout);
  failures += ok ? 0 : 1;
}

std::string seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", s);
  return text;
}

// Opened as the C runtime's fopen opens a file for reading: deletion (and so a rename over
// it) is refused while the handle is open.
HANDLE openWithoutDeleteSharing(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string contentOf(const std::string& path) {
  std::string bytes;
  return platform::readBinaryFile(path, bytes) ? bytes : "(unreadable)";
}

// Whether a temporary of a replacement of path stands beside it (platform::uniquePath's
// name: in path's folder, the mark, path's own name and the temporary's marker).
bool temporaryBeside(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/") + 1;
  const std::string pattern = path.substr(0, slash) + platform::kOwnNameMark + path.substr(slash) +
                              platform::kTemporaryMarker + "*";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

int replace(const std::string& folder) {
  const std::string file = folder + "\\patch.kvx";
  // Another program reads the file the whole time: the replacement is tried again for about
  // a second, then fails and leaves the file and no temporary.
  platform::replaceFile(file, "old");
  HANDLE reader = openWithoutDeleteSharing(file);
  double t0 = platform::monotonicSeconds();
  bool replaced = platform::replaceFile(file, "new");
  double took = platform::monotonicSeconds() - t0;
  CloseHandle(reader);
  report(reader != INVALID_HANDLE_VALUE && !replaced && contentOf(file) == "old" && !temporaryBeside(file) &&
             took >= 0.9 && took < 10,
         "replace.held-throughout",
         std::string(replaced ? "replaced" : "refused") + " after " + seconds(took) + ", the file holds \"" +
             contentOf(file) + "\"" + (temporaryBeside(file) ? ", a temporary is left" : ""));

  // The platform's own reader shares deletion: while it holds the file open another
  // instance can move the file away (into another folder, or to reorder the library) and
  // replace it, once the reader is done, without waiting for it.
  platform::replaceFile(file, "new");
  {
    platform::InputFile own(file, 100);
    const bool moved = MoveFileExA(file.c_str(), (file + "-moved").c_str(), 0) != 0;
    std::string bytes;
    const bool read = own.read(bytes) == platform::ReadResult::Read;
    report(own.opened() == platform::ReadResult::Read && moved && read && bytes == "new", "read.shares-deletion",
           std::string(moved ? "moved away" : "not moved") + " while the platform's reader had it open; it read \"" +
               bytes + "\"");
    MoveFileExA((file + "-moved").c_str(), file.c_str(), 0);
  }

  // What reading finds where a file should be.
  CreateDirectoryA((folder + "\\folder").c_str(), nullptr);
  struct Case {
    const char* name;
    std::size_t limit;
    platform::ReadResult result;
  };
  platform::replaceFile(folder + "\\five", "five!");
  const Case cases[] = {{"five", 5, platform::ReadResult::Read},
                        {"five", 4, platform::ReadResult::TooLarge},
                        {"missing", 100, platform::ReadResult::Missing},
                        {"folder", 100, platform::ReadResult::NotAFile}};
  for (const Case& c : cases) {
    std::string bytes;
    const platform::ReadResult result = platform::readFile(folder + "\\" + c.name, bytes, c.limit);
    report(result == c.result, "read.kinds",
           std::string(c.name) + " with a limit of " + std::to_string(c.limit) + ": " +
               std::to_string(static_cast<int>(result)) + ", " + std::to_string(bytes.size()) + " bytes");
  }
  return failures ? 1 : 0;
}

int lock(const std::string& folder) {
  platform::FolderLock holder(folder + "\\", 0);
  const double stated = platform::FolderLock::kWaitMs / 1000.0;
  const double t0 = platform::monotonicSeconds();
  platform::FolderLock waiting(folder + "\\", platform::FolderLock::kWaitMs);
  const double waited = platform::monotonicSeconds() - t0;
  report(holder.held() && !waiting.held() && waited >= stated && waited <= stated * 1.1, "lock.wait",
         "waited " + seconds(waited) + " for a lock held elsewhere, stated " + seconds(stated));
  return failures ? 1 : 0;
}

int lockLink(const std::string& folder) {
  platform::FolderLock lock(folder + "\\", 0);
  report(!lock.opened() && !lock.held(), "lock.link", lock.opened() ? "the link was opened" : "not opened");
  return failures ? 1 : 0;
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int hold(const std::string& file, const std::string& stop, bool release) {
  HANDLE reader = openWithoutDeleteSharing(file);
  if (reader == INVALID_HANDLE_VALUE) {
    std::printf("cannot open %s\n", file.c_str());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  const double until = platform::monotonicSeconds() + 60;
  bool began = false;
  while (!began && !exists(stop) && platform::monotonicSeconds() < until) {
    began = release && temporaryBeside(file);
    if (!began) Sleep(5);
  }
  if (began) Sleep(200);
  CloseHandle(reader);
  std::printf(began ? "released 0.2 s after the replacement began\n" : "released\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 3 && mode == "replace") return replace(argv[2]);
  if (argc == 3 && mode == "lock") return lock(argv[2]);
  if (argc == 3 && mode == "lock-link") return lockLink(argv[2]);
  if ((argc == 4 || argc == 5) && mode == "hold")
    return hold(argv[2], argv[3], argc == 5 && std::strcmp(argv[4], "release") == 0);
  std::fprintf(stderr, "usage: fileprobe replace FOLDER | lock FOLDER | lock-link FOLDER | hold FILE STOP [release]\n");
  return 64;
}
