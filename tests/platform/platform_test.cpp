// The headless platform: Windows text mode on read and write, what is read, the folder's
// lock, the data folder, linked-in resources and the scripted message boxes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/textfile.h"

namespace {

namespace fs = std::filesystem;

class TempFolder : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qv_platform_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

using TextFile = TempFolder;

TEST_F(TextFile, ReadTurnsCrLfIntoLfAndKeepsLoneCr) {
  struct Case {
    std::string bytes, text;
  };
  for (const Case& c : {Case{"a\r\nb\r\n", "a\nb\n"}, Case{"a\rb", "a\rb"}, Case{"a\n\rb", "a\n\rb"},
                        Case{"a\r\r\nb", "a\r\nb"}, Case{"end\r", "end\r"}, Case{"", ""},
                        Case{std::string("x\0\r\ny", 5), std::string("x\0\ny", 4)}}) {
    ASSERT_TRUE(platform::writeBinaryFile(path("in.txt"), c.bytes));
    std::string text = "stale";
    ASSERT_TRUE(platform::readTextFile(path("in.txt"), text));
    EXPECT_EQ(text, c.text) << testing::PrintToString(c.bytes);
    std::string raw;
    ASSERT_TRUE(platform::readBinaryFile(path("in.txt"), raw));
    EXPECT_EQ(raw, c.bytes);
  }
}

TEST_F(TextFile, WriteStoresEveryLfAsCrLfAndReadsBackTheSame) {
  const std::string text = "groupList\nfirst\n\nlast";
  ASSERT_TRUE(platform::writeTextFile(path("out.txt"), text));
  std::string raw;
  ASSERT_TRUE(platform::readBinaryFile(path("out.txt"), raw));
  EXPECT_EQ(raw, "groupList\r\nfirst\r\n\r\nlast");
  std::string back;
  ASSERT_TRUE(platform::readTextFile(path("out.txt"), back));
  EXPECT_EQ(back, text);
}

// Two plug-in instances saving the same library file at once (a host loading a project
// with several instances on the first start installs the library from each): every
// replacement succeeds and the file always holds one writer's whole content.
TEST_F(TextFile, WritersReplacingOneFileAtOnceLeaveOneWholeContent) {
  const std::string file = path("category");
  const std::vector<std::string> contents = {std::string(200000, 'a'), std::string(150000, 'b')};
  ASSERT_TRUE(platform::replaceFile(file, contents[0]));
  std::atomic<int> failures{0};
  std::atomic<bool> writing{true};
  std::vector<std::thread> writers;
  for (const std::string& content : contents) {
    writers.emplace_back([&, content] {
      for (int i = 0; i < 200; ++i) failures += platform::replaceFile(file, content) ? 0 : 1;
    });
  }
  int mixed = 0;
  std::thread reader([&] {
    while (writing) {
      std::string read;
      if (platform::readBinaryFile(file, read) && read != contents[0] && read != contents[1]) ++mixed;
    }
  });
  for (std::thread& w : writers) w.join();
  writing = false;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(mixed, 0);
  std::string last;
  ASSERT_TRUE(platform::readBinaryFile(file, last));
  EXPECT_TRUE(last == contents[0] || last == contents[1]);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 1) << "no temporary is left behind";
}

TEST_F(TextFile, MissingFilesAndFoldersFail) {
  std::string out;
  EXPECT_FALSE(platform::readTextFile(path("missing.txt"), out));
  EXPECT_FALSE(platform::readBinaryFile(path("missing.txt"), out));
  EXPECT_FALSE(platform::writeTextFile(path("no/such/folder/x.txt"), "x"));
  EXPECT_FALSE(platform::writeBinaryFile(path("no/such/folder/x.txt"), "x"));
}

// A disk that fails while a file is replaced leaves the old content whole and no temporary.
TEST_F(TextFile, AReplacementThatCannotBeWrittenKeepsTheOldFile) {
  const std::string file = path("patchList");
  ASSERT_TRUE(platform::replaceFile(file, "old\r\n"));
  platform::headless::failFileWrites(0);
  EXPECT_FALSE(platform::replaceFile(file, "new\r\n"));
  EXPECT_TRUE(platform::replaceFile(file, "newer\r\n")) << "only the one write failed";
  platform::headless::failFileWrites(0, -1);
  EXPECT_FALSE(platform::replaceFile(file, "newest\r\n"));
  EXPECT_FALSE(platform::replaceTextFile(file, "newest\n"));
  platform::headless::failFileWrites(-1);
  std::string bytes;
  ASSERT_TRUE(platform::readBinaryFile(file, bytes));
  EXPECT_EQ(bytes, "newer\r\n");
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 1) << "no temporary is left behind";
}

TEST_F(TextFile, OnlyWhatIsNotThereIsMissing) {
  ASSERT_TRUE(platform::writeBinaryFile(path("file"), "x"));
  EXPECT_TRUE(platform::isMissing(path("none")));
  EXPECT_TRUE(platform::isMissing(path("file") + "/below"));
  EXPECT_FALSE(platform::isMissing(path("file")));
  EXPECT_FALSE(platform::isMissing(dir_.string()));
}

// Runs work on a thread and waits for it with a generous bound. Should it block on a FIFO
// without a writer, the FIFO's writing end is opened and closed to let it go, and the test
// fails rather than hangs.
template <class Work>
void finishesPromptly(const std::string& fifo, Work work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  const double until = platform::monotonicSeconds() + 30;
  while (!done && platform::monotonicSeconds() < until) platform::sleepMilliseconds(5);
  EXPECT_TRUE(done) << "blocked on " << fifo;
  while (!done) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    platform::sleepMilliseconds(5);
  }
  worker.join();
}

// Whatever stands where a data file should be: only a regular file within the reader's limit
// is read; the rest is told apart and never read (nor waited for).
TEST_F(TextFile, OnlyARegularFileWithinTheLimitIsRead) {
  using platform::ReadResult;
  const std::string hundred(100, 'x');
  ASSERT_TRUE(platform::writeBinaryFile(path("hundred"), hundred));
  ASSERT_TRUE(platform::writeBinaryFile(path("over"), hundred + "y"));
  ASSERT_TRUE(platform::writeBinaryFile(path("huge"), "x"));
  fs::resize_file(path("huge"), std::uintmax_t{8} << 30);  // sparse: nothing is written
  fs::create_directory(path("folder"));
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0666), 0);
  fs::create_symlink("/dev/null", path("device"));
  fs::create_symlink(path("nowhere"), path("dangling"));
  fs::create_symlink(path("hundred"), path("link"));
  struct Case {
    const char* name;
    std::size_t limit;
    ReadResult result;
  };
  for (const Case& c : {Case{"hundred", 100, ReadResult::Read}, Case{"link", 100, ReadResult::Read},
                        Case{"over", 100, ReadResult::TooLarge}, Case{"huge", platform::kAnyFileLimit, ReadResult::TooLarge},
                        Case{"missing", 100, ReadResult::Missing}, Case{"hundred/below", 100, ReadResult::Missing},
                        Case{"folder", 100, ReadResult::NotAFile}, Case{"fifo", 100, ReadResult::NotAFile},
                        Case{"device", 100, ReadResult::NotAFile}, Case{"dangling", 100, ReadResult::Unreadable}}) {
    SCOPED_TRACE(c.name);
    std::string bytes = "stale", text = "stale";
    ReadResult raw = ReadResult::Unreadable, cooked = ReadResult::Unreadable;
    finishesPromptly(path("fifo"), [&] {
      raw = platform::readFile(path(c.name), bytes, c.limit);
      cooked = platform::readTextFile(path(c.name), text, c.limit);
    });
    EXPECT_EQ(raw, c.result);
    EXPECT_EQ(cooked, c.result);
    EXPECT_EQ(bytes, c.result == ReadResult::Read ? hundred : "");
    EXPECT_EQ(text, bytes);
  }
}

// The bytes this process has read so far, all its threads together, as the kernel counts them.
long long bytesReadByThisProcess() {
  std::string io;
  EXPECT_TRUE(platform::readBinaryFile("/proc/self/io", io));
  const std::size_t at = io.find("rchar: ");
  return at == std::string::npos ? -1 : std::atoll(io.c_str() + at + 7);
}

// A file over the reader's limit is refused from its size, before a byte of it is read: not
// once the reading has reached the limit (for the huge file, 256 MB later).
TEST_F(TextFile, AFileOverTheLimitIsRefusedBeforeAnyByteOfItIsRead) {
  const struct {
    const char* name;
    std::uintmax_t size;
    std::size_t limit;
  } cases[] = {{"over", std::uintmax_t{1} << 20, 1000}, {"huge", std::uintmax_t{8} << 30, platform::kAnyFileLimit}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(platform::writeBinaryFile(path(c.name), "x"));
    fs::resize_file(path(c.name), c.size);  // sparse: nothing is written
    const long long before = bytesReadByThisProcess();
    ASSERT_GE(before, 0) << "the kernel counts the bytes read";
    std::string bytes = "stale";
    EXPECT_EQ(platform::readFile(path(c.name), bytes, c.limit), platform::ReadResult::TooLarge);
    EXPECT_EQ(bytes, "");
    // The count includes the last look at it (a few hundred bytes), not one read of the file.
    EXPECT_LT(bytesReadByThisProcess() - before, 4096);
  }
}

// A file that grows past the limit after it was opened is not read either.
TEST_F(TextFile, AFileThatGrowsPastTheLimitWhileOpenIsNotRead) {
  ASSERT_TRUE(platform::writeBinaryFile(path("growing"), std::string(60, 'a')));
  platform::InputFile file(path("growing"), 100);
  ASSERT_EQ(file.opened(), platform::ReadResult::Read);
  ASSERT_TRUE(platform::writeBinaryFile(path("growing"), std::string(160, 'b')));
  std::string bytes = "stale";
  EXPECT_EQ(file.read(bytes), platform::ReadResult::TooLarge);
  EXPECT_EQ(bytes, "");
}

using FolderLockTest = TempFolder;

// A second lock of the folder in this process waits for the first.
TEST_F(FolderLockTest, ASecondHolderInThisProcessWaits) {
  const std::string folder = dir_.string() + "/";
  auto first = std::make_unique<platform::FolderLock>(folder, 0);
  ASSERT_TRUE(first->held());
  {
    platform::FolderLock second(folder, 30);
    EXPECT_TRUE(second.opened());
    EXPECT_FALSE(second.held());
  }
  std::thread letGo([&] {
    platform::sleepMilliseconds(50);
    first.reset();
  });
  platform::FolderLock third(folder, 5000);
  EXPECT_TRUE(third.held()) << "taken once the first let go";
  letGo.join();
  platform::FolderLock nowhere((dir_ / "no" / "folder").string() + "/", 0);
  EXPECT_FALSE(nowhere.opened());
  EXPECT_FALSE(nowhere.held());
}

// Another process holding the lock makes this one wait until it lets go, or until it ends
// without letting go (a crash).
TEST_F(FolderLockTest, AnotherProcessHoldingItMakesThisOneWait) {
  const std::string folder = dir_.string() + "/";
  for (const bool crash : {false, true}) {
    SCOPED_TRACE(crash ? "the holder crashes" : "the holder lets go");
    int held[2], release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::FolderLock lock(folder, 5000);
      char byte = lock.held() ? 'h' : 'n';
      if (write(held[1], &byte, 1) != 1) _exit(2);
      if (read(release[0], &byte, 1) != 1) _exit(2);
      _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(held[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'h');
    {
      platform::FolderLock busy(folder, 100);
      EXPECT_FALSE(busy.held());
    }
    if (crash)
      kill(child, SIGKILL);
    else
      ASSERT_EQ(write(release[1], "r", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    platform::FolderLock free(folder, 5000);
    EXPECT_TRUE(free.held());
    for (int fd : {held[0], held[1], release[0], release[1]}) close(fd);
  }
}

// The wait for a lock another holder keeps lasts the stated time by the clock, also where
// every pause lasts longer than asked for (Windows' timer: 15.625 ms for a pause of 5 ms).
TEST_F(FolderLockTest, TheWaitLastsTheStatedTimeByTheClock) {
  const std::string folder = dir_.string() + "/";
  platform::FolderLock holder(folder, 0);
  ASSERT_TRUE(holder.held());
  platform::headless::setTimerPeriodMs(15.625);
  const double t0 = platform::monotonicSeconds();
  platform::FolderLock waiting(folder, platform::FolderLock::kWaitMs);
  const double waited = platform::monotonicSeconds() - t0;
  platform::headless::setTimerPeriodMs(0);
  EXPECT_FALSE(waiting.held());
  const double stated = platform::FolderLock::kWaitMs / 1000.0;
  EXPECT_GE(waited, stated);
  EXPECT_LT(waited, stated * 1.1);
}

// "folderLock" is opened only as a regular file of the folder: a link is never followed (a
// dangling one would make a file outside the folder), nor is a FIFO waited on.
TEST_F(FolderLockTest, ALinkOrAFifoIsNeverOpened) {
  const std::string folder = dir_.string() + "/";
  const fs::path lockFile = dir_ / platform::FolderLock::kFileName;
  fs::create_directory(dir_ / "outside");
  ASSERT_TRUE(platform::writeBinaryFile((dir_ / "outside" / "kept").string(), "kept"));
  for (const char* target : {"outside/made", "outside/kept", ""}) {
    SCOPED_TRACE(*target ? target : "a FIFO");
    if (*target)
      fs::create_symlink(dir_ / target, lockFile);
    else
      ASSERT_EQ(::mkfifo(lockFile.c_str(), 0666), 0);
    finishesPromptly(lockFile.string(), [&] {
      platform::FolderLock lock(folder, 0);
      EXPECT_FALSE(lock.opened());
      EXPECT_FALSE(lock.held());
    });
    fs::remove(lockFile);
  }
  EXPECT_FALSE(fs::exists(dir_ / "outside" / "made"));
  std::string kept;
  EXPECT_TRUE(platform::readBinaryFile((dir_ / "outside" / "kept").string(), kept));
  EXPECT_EQ(kept, "kept");
}

// Sets an environment variable for one test and restores it afterwards.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataFolder, ComesFromQuorvaneDataDirWithTheSeparatorAppended) {
  {
    EnvVar env("QUORVANE_DATA_DIR", "/tmp/qv data");
    EXPECT_EQ(platform::dataFolder(), "/tmp/qv data/");
  }
  {
    EnvVar env("QUORVANE_DATA_DIR", "/tmp/qv data/");
    EXPECT_EQ(platform::dataFolder(), "/tmp/qv data/");
  }
  EXPECT_EQ(platform::pathSeparator(), '/');
}

TEST(DataFolder, FallsBackToTheXdgDataHome) {
  EnvVar data("QUORVANE_DATA_DIR", nullptr);
  {
    EnvVar xdg("XDG_DATA_HOME", "/tmp/xdg");
    EXPECT_EQ(platform::dataFolder(), "/tmp/xdg/Halvorsk/Quorvane 3970/");
  }
  {
    EnvVar xdg("XDG_DATA_HOME", nullptr);
    EnvVar home("HOME", "/home/someone");
    EXPECT_EQ(platform::dataFolder(), "/home/someone/.local/share/Halvorsk/Quorvane 3970/");
  }
}

TEST(DataFolder, TheTestProgramsFolderIsSet) {
  const char* env = std::getenv("QUORVANE_DATA_DIR");
  ASSERT_NE(env, nullptr);
  EXPECT_NE(std::string(env).find("platform_test"), std::string::npos);
}

TEST(Resources, TheProbeIsFoundByNameAndTypeWithoutRegardToCase) {
  for (const char* name : {"qvprobe", "QVPROBE", "QvProbe"}) {
    SCOPED_TRACE(name);
    platform::Resource r;
    ASSERT_TRUE(platform::findResource(name, "#2111", r));
    ASSERT_NE(r.data, nullptr);
    const std::string content(reinterpret_cast<const char*>(r.data), r.size);
    EXPECT_EQ(content.rfind("probe resource", 0), 0u) << content;
  }
}

TEST(Resources, UnknownNamesTypesAndNullsAreNotFound) {
  platform::Resource r;
  EXPECT_FALSE(platform::findResource("qvprobe", "#2110", r));
  EXPECT_FALSE(platform::findResource("qvprob", "#2111", r));
  EXPECT_FALSE(platform::findResource("nosuchresource", "PNG", r));
  EXPECT_FALSE(platform::findResource(nullptr, "#2111", r));
  EXPECT_FALSE(platform::findResource("qvprobe", nullptr, r));
  EXPECT_EQ(r.data, nullptr);
}

TEST(MessageBox, AnswersComeFromTheScriptAndEveryBoxIsRecorded) {
  using platform::MessageAnswer;
  using platform::MessageButtons;
  platform::headless::clearShownMessages();
  platform::headless::scriptMessageAnswers({MessageAnswer::Cancel, MessageAnswer::Ok});
  EXPECT_EQ(platform::messageBox(nullptr, "Delete the patch?", "", MessageButtons::OkCancel), MessageAnswer::Cancel);
  EXPECT_EQ(platform::messageBox(nullptr, "Again?", "", MessageButtons::OkCancel), MessageAnswer::Ok);
  // The script is used up: OK.
  EXPECT_EQ(platform::messageBox(nullptr, "Once more?", "", MessageButtons::OkCancel), MessageAnswer::Ok);
  EXPECT_EQ(platform::messageBox(nullptr, "Done."), MessageAnswer::Ok);
  const auto shown = platform::headless::shownMessages();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].text, "Delete the patch?");
  EXPECT_EQ(shown[0].caption, "");
  EXPECT_EQ(shown[0].buttons, MessageButtons::OkCancel);
  EXPECT_EQ(shown[3].text, "Done.");
  EXPECT_EQ(shown[3].buttons, MessageButtons::Ok);
  platform::headless::clearShownMessages();
  EXPECT_TRUE(platform::headless::shownMessages().empty());
}

TEST(MessageBox, AnOkOnlyBoxCannotBeAnsweredCancel) {
  using platform::MessageAnswer;
  platform::headless::clearShownMessages();
  platform::headless::scriptMessageAnswers({MessageAnswer::Cancel});
  EXPECT_EQ(platform::messageBox(nullptr, "Saved."), MessageAnswer::Ok);
  platform::headless::scriptMessageAnswers({});
}

TEST(Clock, IsMonotonicAndSleepWaits) {
  const double t0 = platform::monotonicSeconds();
  platform::sleepMilliseconds(20);
  const double t1 = platform::monotonicSeconds();
  EXPECT_GE(t1 - t0, 0.015);
  EXPECT_LT(t1 - t0, 5.0);
}

TEST(Beep, IsCounted) {
  platform::headless::clearBeeps();
  platform::beep(880, 50);
  platform::beep(440, 50);
  EXPECT_EQ(platform::headless::beepCount(), 2);
}

}  // namespace
