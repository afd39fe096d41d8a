// Windows implementation of the platform services.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/win32_module.h"
#include "write_fault.h"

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

bool renameReplacing(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0 ||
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
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return noteFault(GetLastError());
  DWORD error = FlushFileBuffers(file) ? ERROR_SUCCESS : GetLastError();
  if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
  return error == ERROR_SUCCESS || noteFault(error);
}

// MoveFileEx with MOVEFILE_WRITE_THROUGH returns once the rename is on the disk.
void flushFolderOf(const std::string&) {}

struct FolderLock::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
};

FolderLock::FolderLock(const std::string& folder, int timeoutMs) : handle_(std::make_unique<Handle>()) {
  // A byte-range lock belongs to the handle, so a second handle in this process waits as well.
  handle_->file = CreateFileA((folder + kFileName).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_->file == INVALID_HANDLE_VALUE) return;
  opened_ = true;
  for (int waited = 0;; waited += 5) {
    OVERLAPPED at = {};
    if (LockFileEx(handle_->file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      held_ = true;
      return;
    }
    if (waited >= timeoutMs) return;
    Sleep(5);
  }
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
