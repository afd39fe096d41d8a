// Linux stand-in for the Windows services: resources from the embedded arrays, message
// boxes recorded and answered from a script, the data folder from the environment.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/textfile.h"

#include "common/retry.h"
#include "modal_loop.h"
#include "common/write_fault.h"

namespace platform::detail {
struct EmbeddedResource {
  const char* name;
  const char* type;
  const unsigned char* data;
  std::size_t size;
};
extern const EmbeddedResource kEmbeddedResources[];
}  // namespace platform::detail

namespace platform {
namespace {

std::mutex gMutex;
std::deque<MessageAnswer> gAnswers;
std::vector<headless::ShownMessage> gShown;
int gBeeps = 0;

// Resources a test added; looked up before the embedded ones. A deque keeps their bytes in
// place while more are added.
struct AddedResource {
  std::string name;
  std::string type;
  std::vector<unsigned char> bytes;
};
std::deque<AddedResource> gAddedResources;

}  // namespace

std::string dataFolder() {
  std::string folder;
  if (const char* env = std::getenv("QUORVANE_DATA_DIR"); env && *env) {
    folder = env;
  } else {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
      folder = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
      folder = std::string(home) + "/.local/share";
    else
      folder = "/tmp";
    folder += "/Halvorsk/Quorvane 3970";
  }
  if (folder.back() != '/') folder.push_back('/');
  return folder;
}

char pathSeparator() { return '/'; }

bool findResource(const char* name, const char* type, Resource& out) {
  if (!name || !type) return false;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    for (const AddedResource& r : gAddedResources) {
      if (strcasecmp(r.name.c_str(), name) == 0 && strcasecmp(r.type.c_str(), type) == 0) {
        out.data = r.bytes.data();
        out.size = r.bytes.size();
        return true;
      }
    }
  }
  for (const detail::EmbeddedResource* r = detail::kEmbeddedResources; r->name; ++r) {
    if (strcasecmp(r->name, name) == 0 && strcasecmp(r->type, type) == 0) {
      out.data = r->data;
      out.size = r->size;
      return true;
    }
  }
  return false;
}

MessageAnswer messageBox(void*, const std::string& text, const std::string& caption,
                         MessageButtons buttons) {
  MessageAnswer answer = MessageAnswer::Ok;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gShown.push_back({text, caption, buttons});
    if (!gAnswers.empty()) {
      if (buttons == MessageButtons::OkCancel) answer = gAnswers.front();
      gAnswers.pop_front();
    }
  }
  // The box is up: the host goes on idling the editor and calling the plug-in.
  headless::runModalLoop(std::string(buttons == MessageButtons::OkCancel ? "question" : "message box") + " \"" +
                         text + "\"");
  return answer;
}

namespace {

// Why a call that set errno could not write.
bool noteFault(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return detail::noteWriteFault(WriteFault::DiskFull);
    case EACCES:
    case EPERM:
    case EROFS: return detail::noteWriteFault(WriteFault::NotWritable);
    default: return detail::noteWriteFault(WriteFault::Other);
  }
}

}  // namespace

namespace {
// Changes to the disk counted since the process started, and the one from which a write is
// cut short (-1: none).
std::atomic<long> gChanges{0};
std::atomic<long> gCutShortAt{-1};
std::atomic<headless::CutShort> gCutShortHow{headless::CutShort::Exit};

// What reached the disk while a record is kept (headless::recordDiskEvents).
std::mutex gEventMutex;
bool gRecording = false;
std::vector<headless::DiskEvent> gEvents;

// Records what reached the disk; returns whether it did, for the caller to pass on.
bool note(bool reached, headless::DiskEvent::Kind kind, const std::string& path, const std::string& to = {},
          bool flushed = false) {
  if (!reached) return false;
  std::lock_guard<std::mutex> lock(gEventMutex);
  if (gRecording) gEvents.push_back({kind, path, to, flushed});
  return true;
}
using Event = headless::DiskEvent::Kind;

// Counts a change to the disk; false when it must not reach the disk (a write cut short that
// goes on: the change is to report success without being made).
bool changeReachesDisk() {
  const long n = gChanges.fetch_add(1);
  const long at = gCutShortAt.load();
  if (at < 0 || n < at) return true;
  if (gCutShortHow.load() == headless::CutShort::Exit) ::_exit(headless::kCutShortExitStatus);
  return false;
}
}  // namespace

bool makeDirectory(const std::string& path) {
  if (!changeReachesDisk()) return true;
  if (::mkdir(path.c_str(), 0777) == 0) return note(true, Event::MakeFolder, path);
  const int error = errno;
  return (error == EEXIST && isDirectory(path)) || noteFault(error);
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
// Renames counted since the process started, and the range of them made to fail.
std::mutex gRenameMutex;
long gRenames = 0;
long gRenameFailFrom = -1;
long gRenameFailUntil = -1;  // exclusive; -1: no end

std::set<long> gRenameFailAt;
std::vector<long> gRefusedAt;  // the disk changes of the renames refused

// Whether the next rename fails by injection; counts it.
bool renameFails() {
  std::lock_guard<std::mutex> lock(gRenameMutex);
  const long n = gRenames++;
  const bool fails = (gRenameFailFrom >= 0 && n >= gRenameFailFrom && (gRenameFailUntil < 0 || n < gRenameFailUntil)) ||
                     gRenameFailAt.count(n) != 0;
  if (fails) gRefusedAt.push_back(gChanges.load() - 1);
  return fails;
}
}  // namespace

bool renameReplacing(const std::string& from, const std::string& to) {
  if (!changeReachesDisk()) return true;
  return (!renameFails() || noteFault(EIO)) &&
         (note(std::rename(from.c_str(), to.c_str()) == 0, Event::Rename, from, to) || noteFault(errno));
}

bool renameToFree(const std::string& from, const std::string& to) {
  if (!changeReachesDisk()) return true;
  if (renameFails()) return noteFault(EIO);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return note(true, Event::Rename, from, to);
  // A file system that cannot refuse in the rename itself: the folder's lock keeps the
  // library's own writers apart between the look and the rename.
  if (errno != EINVAL && errno != ENOSYS) return noteFault(errno);
  return isMissing(to) &&
         (note(std::rename(from.c_str(), to.c_str()) == 0, Event::Rename, from, to) || noteFault(errno));
}

bool removeFile(const std::string& path) {
  return !changeReachesDisk() || note(::unlink(path.c_str()) == 0, Event::Remove, path);
}

bool removeFolder(const std::string& path) {
  return !changeReachesDisk() || note(::rmdir(path.c_str()) == 0, Event::RemoveFolder, path);
}

std::vector<FolderEntry> listFolder(const std::string& folder) {
  std::vector<FolderEntry> entries;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return entries;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    FolderEntry entry{name, FolderEntry::Kind::Other};
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISREG(st.st_mode)) entry.kind = FolderEntry::Kind::File;
      if (S_ISDIR(st.st_mode)) entry.kind = FolderEntry::Kind::Folder;
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  return entries;
}

bool isLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isMissing(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

struct InputFile::Handle {
  int fd = -1;
};

namespace {
// Why a file at path cannot be opened, from errno after a failed stat or open.
ReadResult notOpened(const std::string& path) {
  return isMissing(path) ? ReadResult::Missing : ReadResult::Unreadable;
}

// What the state of an open or named file allows.
ReadResult readable(const struct stat& st, std::size_t limit) {
  if (!S_ISREG(st.st_mode)) return ReadResult::NotAFile;
  if (static_cast<std::uintmax_t>(st.st_size) > limit) return ReadResult::TooLarge;
  return ReadResult::Read;
}
}  // namespace

InputFile::InputFile(const std::string& path, std::size_t limit)
    : handle_(std::make_unique<Handle>()), limit_(limit) {
  // What the path names is looked at before it is opened: a device is never opened (that
  // alone may act on it), and a FIFO is opened without waiting for a writer only to be
  // refused, should it have taken the file's place in between.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    opened_ = notOpened(path);
    return;
  }
  opened_ = readable(st, limit);
  if (opened_ != ReadResult::Read) return;
  handle_->fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (handle_->fd < 0) {
    opened_ = notOpened(path);
    return;
  }
  opened_ = ::fstat(handle_->fd, &st) == 0 ? readable(st, limit) : ReadResult::Unreadable;
  if (opened_ != ReadResult::Read) {
    ::close(handle_->fd);
    handle_->fd = -1;
  }
}

InputFile::~InputFile() {
  if (handle_->fd >= 0) ::close(handle_->fd);
}

long InputFile::readSome(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(handle_->fd, buffer, size);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

namespace {
// File writes counted since the process started, and the range of them made to fail.
std::mutex gWriteMutex;
long gWrites = 0;
long gFailFrom = -1;
long gFailUntil = -1;  // exclusive; -1: no end

bool writeFails() {
  std::lock_guard<std::mutex> lock(gWriteMutex);
  const long n = gWrites++;
  return gFailFrom >= 0 && n >= gFailFrom && (gFailUntil < 0 || n < gFailUntil);
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;  // a regular file takes no more bytes: there is no room
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}
}  // namespace

bool writeFile(const std::string& path, const std::string& bytes, bool flush) {
  if (!changeReachesDisk()) return true;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return noteFault(errno);
  // An injected failure leaves what a full disk leaves: a file cut short.
  int error = writeFails() ? ENOSPC : 0;
  if (!error && (!writeAll(fd, bytes) || (flush && ::fsync(fd) != 0))) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  return note(!error, Event::Write, path, {}, flush) || noteFault(error);
}

bool flushFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return noteFault(errno);
  int error = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && !error) error = errno;
  return note(!error, Event::FlushFile, path) || noteFault(error);
}

void flushFolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  note(::fsync(fd) == 0, Event::FlushFolder, folder);
  ::close(fd);
}

struct FolderLock::Handle {
  int fd = -1;
};

FolderLock::FolderLock(const std::string& folder, int timeoutMs) : handle_(std::make_unique<Handle>()) {
  // flock locks belong to the open file, so a second open in this process waits as well. A
  // link is never followed: one whose target is missing would make a file outside the
  // folder. Only a regular file is locked (a FIFO opens here without waiting).
  handle_->fd = ::open((folder + kFileName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (handle_->fd < 0) return;
  struct stat st;
  if (::fstat(handle_->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(handle_->fd);
    handle_->fd = -1;
    return;
  }
  opened_ = true;
  held_ = detail::retryFor(
      timeoutMs / 1000.0, kPollMs, kPollMs, [&] { return ::flock(handle_->fd, LOCK_EX | LOCK_NB) == 0; },
      [] { return errno == EWOULDBLOCK || errno == EINTR; });
}

FolderLock::~FolderLock() {
  if (handle_->fd < 0) return;
  if (held_) ::flock(handle_->fd, LOCK_UN);
  ::close(handle_->fd);
}

double monotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {
std::atomic<double> gTimerPeriodMs{0};
}  // namespace

void sleepMilliseconds(int ms) {
  const double period = gTimerPeriodMs.load();
  const double lasts = period > 0 && ms > 0 ? std::ceil(ms / period) * period : ms;
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(lasts));
}

void beep(int, int) {
  std::lock_guard<std::mutex> lock(gMutex);
  ++gBeeps;
}

namespace headless {

void setTimerPeriodMs(double ms) { gTimerPeriodMs.store(ms); }

void failRenamesAfter(int renames) { failRenames(renames, -1); }

void failRenames(int first, int count) {
  std::lock_guard<std::mutex> lock(gRenameMutex);
  gRefusedAt.clear();
  if (first < 0) gRenameFailAt.clear();
  gRenameFailFrom = first < 0 ? -1 : gRenames + first;
  gRenameFailUntil = first < 0 || count < 0 ? -1 : gRenameFailFrom + count;
}

void failRenamesAt(std::vector<long> renames) {
  std::lock_guard<std::mutex> lock(gRenameMutex);
  gRenameFailAt.clear();
  gRefusedAt.clear();
  for (long n : renames) gRenameFailAt.insert(gRenames + n);
}

long renamesMade() {
  std::lock_guard<std::mutex> lock(gRenameMutex);
  return gRenames;
}

std::vector<long> refusedRenameChanges() {
  std::lock_guard<std::mutex> lock(gRenameMutex);
  return gRefusedAt;
}

void failFileWrites(int first, int count) {
  std::lock_guard<std::mutex> lock(gWriteMutex);
  gFailFrom = first < 0 ? -1 : gWrites + first;
  gFailUntil = first < 0 || count < 0 ? -1 : gFailFrom + count;
}

long diskChanges() { return gChanges.load(); }

void recordDiskEvents(bool on) {
  std::lock_guard<std::mutex> lock(gEventMutex);
  gRecording = on;
  if (on) gEvents.clear();
}

std::vector<DiskEvent> diskEvents() {
  std::lock_guard<std::mutex> lock(gEventMutex);
  return gEvents;
}

void cutShortAtChange(long change, CutShort how) {
  gCutShortHow.store(how);
  gCutShortAt.store(change < 0 ? -1 : gChanges.load() + change);
}

long fileWrites() {
  std::lock_guard<std::mutex> lock(gWriteMutex);
  return gWrites;
}

void scriptMessageAnswers(std::vector<MessageAnswer> answers) {
  std::lock_guard<std::mutex> lock(gMutex);
  gAnswers.assign(answers.begin(), answers.end());
}

void queueMessageAnswer(MessageAnswer answer) {
  std::lock_guard<std::mutex> lock(gMutex);
  gAnswers.push_back(answer);
}

std::vector<ShownMessage> shownMessages() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gShown;
}

void clearShownMessages() {
  std::lock_guard<std::mutex> lock(gMutex);
  gShown.clear();
}

int beepCount() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gBeeps;
}

void clearBeeps() {
  std::lock_guard<std::mutex> lock(gMutex);
  gBeeps = 0;
}

void addResource(const std::string& name, const std::string& type, std::vector<unsigned char> bytes) {
  std::lock_guard<std::mutex> lock(gMutex);
  gAddedResources.push_back({name, type, std::move(bytes)});
}

}  // namespace headless
}  // namespace platform
