// Windows implementation of the platform services.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/textfile.h"
#include "platform/win32_module.h"
#include "common/write_fault.h"

#include "common/retry.h"

namespace platform {
namespace {

HMODULE gModule = nullptr;

}  // namespace

void setModuleHandle(void* module) { gModule = static_cast<HMODULE>(module); }

std::string dataFolder() {
  std::string folder;
  char buffer[MAX_PATH + 1] = {};
  const DWORD n = GetEnvironmentVariableA("QUORVANE_DATA_DIR", buffer, sizeof buffer);
  if (n > 0 && n < sizeof buffer) {
    folder = buffer;
    if (folder.back() != '\\' && folder.back() != '/') folder.push_back('\\');
    return folder;
  }
  if (n >= sizeof buffer) return folder;  // a folder named that does not fit: none
  // No common application-data folder: no data folder at all, never a relative path that
  // would land in the host's working folder.
  if (SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, buffer) != S_OK || buffer[0] == '\0')
    return folder;
  folder = buffer;
  return folder + "\\Halvorsk\\Quorvane 3970\\";
}

char pathSeparator() { return '\\'; }

bool findResource(const char* name, const char* type, Resource& out) {
  if (!name || !type) return false;
  HRSRC info = FindResourceA(gModule, name, type);
  if (!info) return false;
  HGLOBAL handle = LoadResource(gModule, info);
  if (!handle) return false;
  const void* data = LockResource(handle);
  if (!data) return false;
  out.data = static_cast<const unsigned char*>(data);
  out.size = SizeofResource(gModule, info);
  return true;
}

MessageAnswer messageBox(void* owner, const std::string& text, const std::string& caption,
                         MessageButtons buttons) {
  const UINT type = MB_TASKMODAL | (buttons == MessageButtons::OkCancel ? MB_OKCANCEL : MB_OK);
  const int answer = MessageBoxA(static_cast<HWND>(owner), text.c_str(), caption.c_str(), type);
  return answer == IDOK ? MessageAnswer::Ok : MessageAnswer::Cancel;
}

namespace {

// Why a call that set the last error could not write.
bool noteFault(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE: return detail::noteWriteFault(WriteFault::DiskFull);
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return detail::noteWriteFault(WriteFault::NotWritable);
    default: return detail::noteWriteFault(WriteFault::Other);
  }
}

}  // namespace

bool makeDirectory(const std::string& path) {
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  const DWORD error = GetLastError();
  return (error == ERROR_ALREADY_EXISTS && isDirectory(path)) || noteFault(error);
}

bool isDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

// Every program may read, write, rename and remove a file this one has open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How long a file that another program holds open is tried again, and the pauses between.
constexpr double kInUseRetrySeconds = 1.0;
constexpr int kInUseFirstPauseMs = 10;
constexpr int kInUseLongestPauseMs = 250;

// Calls attempt() (a system call that sets the last error when it returns false) until it
// succeeds, or fails for another reason than another program's open handle on the file,
// or about a second has passed. A rename refused by such a handle fails with access denied
// as well (so does one over a file that is being deleted); an open for reading is denied
// access only for good (a folder, no permission).
template <class Attempt>
bool retryWhileInUse(Attempt attempt, bool retryAccessDenied = true) {
  return detail::retryFor(kInUseRetrySeconds, kInUseFirstPauseMs, kInUseLongestPauseMs, attempt, [&] {
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           (retryAccessDenied && error == ERROR_ACCESS_DENIED);
  });
}

}  // namespace

bool renameReplacing(const std::string& from, const std::string& to) {
  return retryWhileInUse([&] {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }) || noteFault(GetLastError());
}

bool renameToFree(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when anything is at to (that refusal is
  // not tried again); a folder with a file another program holds open refuses a moment too.
  return retryWhileInUse([&] { return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0; }) ||
         noteFault(GetLastError());
}

bool removeFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool removeFolder(const std::string& path) { return RemoveDirectoryA(path.c_str()) != 0; }

std::vector<FolderEntry> listFolder(const std::string& folder) {
  std::vector<FolderEntry> entries;
  std::string pattern = folder;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((pattern + '*').c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    const DWORD a = found.dwFileAttributes;
    FolderEntry entry{name, FolderEntry::Kind::File};
    if (a & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
      entry.kind = FolderEntry::Kind::Other;  // a link or junction is not followed
    else if (a & FILE_ATTRIBUTE_DIRECTORY)
      entry.kind = FolderEntry::Kind::Folder;
    entries.push_back(std::move(entry));
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return entries;
}

bool isLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool isMissing(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool writeFile(const std::string& path, const std::string& bytes, bool flush) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return noteFault(GetLastError());
  DWORD error = ERROR_SUCCESS;
  std::size_t done = 0;
  while (error == ERROR_SUCCESS && done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr))
      error = GetLastError();
    else if (written != chunk)
      error = ERROR_DISK_FULL;  // the file takes no more bytes
    done += written;
  }
  if (error == ERROR_SUCCESS && flush && !FlushFileBuffers(file)) error = GetLastError();
  if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
  return error == ERROR_SUCCESS || noteFault(error);
}

bool flushFile(const std::string& path) {
  HANDLE file = INVALID_HANDLE_VALUE;
  retryWhileInUse([&] {
    file = CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE;
  });
  if (file == INVALID_HANDLE_VALUE) return noteFault(GetLastError());
  DWORD error = FlushFileBuffers(file) ? ERROR_SUCCESS : GetLastError();
  if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
  return error == ERROR_SUCCESS || noteFault(error);
}

// MoveFileEx with MOVEFILE_WRITE_THROUGH returns once the rename is on the disk.
void flushFolderOf(const std::string&) {}

struct InputFile::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

// What an open file allows. A pipe or a device (a console, a serial port) is no file of the
// folder.
ReadResult readable(HANDLE file, std::size_t limit) {
  BY_HANDLE_FILE_INFORMATION info;
  LARGE_INTEGER size;
  if (GetFileType(file) != FILE_TYPE_DISK) return ReadResult::NotAFile;
  if (!GetFileInformationByHandle(file, &info) || !GetFileSizeEx(file, &size)) return ReadResult::Unreadable;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ReadResult::NotAFile;
  return static_cast<unsigned long long>(size.QuadPart) > limit ? ReadResult::TooLarge : ReadResult::Read;
}

}  // namespace

InputFile::InputFile(const std::string& path, std::size_t limit)
    : handle_(std::make_unique<Handle>()), limit_(limit) {
  // A program that holds the file without sharing it refuses the open for a moment too.
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  retryWhileInUse([&] {
    file = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    error = GetLastError();
    return file != INVALID_HANDLE_VALUE;
  }, false);
  if (file == INVALID_HANDLE_VALUE) {
    if (isDirectory(path)) opened_ = ReadResult::NotAFile;  // a folder does not open as a file
    else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) opened_ = ReadResult::Missing;
    else opened_ = ReadResult::Unreadable;
    return;
  }
  opened_ = readable(file, limit);
  if (opened_ == ReadResult::Read) handle_->file = file;
  else CloseHandle(file);
}

InputFile::~InputFile() {
  if (handle_->file != INVALID_HANDLE_VALUE) CloseHandle(handle_->file);
}

long InputFile::readSome(char* buffer, std::size_t size) {
  DWORD n = 0;
  return ReadFile(handle_->file, buffer, static_cast<DWORD>(size), &n, nullptr) ? static_cast<long>(n) : -1;
}

namespace {

// Opens the lock file, or makes it, never through a link: one whose target is missing would
// make a file outside the folder. An existing name is opened as it is (a link as the link,
// which is refused, as a folder is); a missing one is made only where no name stands
// (CREATE_NEW fails on any name that is there, a link included).
HANDLE openLockFile(const std::string& path) {
  const DWORD access = GENERIC_READ | GENERIC_WRITE;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  for (int tries = 0; tries < 2; ++tries) {
    HANDLE file = CreateFileA(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      BY_HANDLE_FILE_INFORMATION info;
      if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
          !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
        return file;
      CloseHandle(file);
      return INVALID_HANDLE_VALUE;
    }
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return INVALID_HANDLE_VALUE;
    file = CreateFileA(path.c_str(), access, kShareAll, nullptr, CREATE_NEW, flags, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    // Another instance made it meanwhile: it is opened as it stands.
    if (GetLastError() != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

struct FolderLock::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
};

FolderLock::FolderLock(const std::string& folder, int timeoutMs) : handle_(std::make_unique<Handle>()) {
  // A byte-range lock belongs to the handle, so a second handle in this process waits as well.
  handle_->file = openLockFile(folder + kFileName);
  if (handle_->file == INVALID_HANDLE_VALUE) return;
  opened_ = true;
  held_ = detail::retryFor(
      timeoutMs / 1000.0, kPollMs, kPollMs,
      [&] {
        OVERLAPPED at = {};
        return LockFileEx(handle_->file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
      },
      [] { return true; });
}

FolderLock::~FolderLock() {
  if (handle_->file == INVALID_HANDLE_VALUE) return;
  if (held_) {
    OVERLAPPED at = {};
    UnlockFileEx(handle_->file, 0, 1, 0, &at);
  }
  CloseHandle(handle_->file);
}

double monotonicSeconds() {
  static const double period = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1.0 / static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * period;
}

void sleepMilliseconds(int ms) { Sleep(static_cast<DWORD>(ms)); }

void beep(int frequencyHz, int durationMs) {
  Beep(static_cast<DWORD>(frequencyHz), static_cast<DWORD>(durationMs));
}

}  // namespace platform
