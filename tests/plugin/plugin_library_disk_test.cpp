// The plug-in and the data folder it shares: a library whose groupList cannot be read, two
// instances (the instrument and the effect, or two in one song) saving the same patch, and
// what other programs leave in the folder (FIFOs, huge files, links).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "library/patch_library.h"
#include "platform/headless.h"
#include "platform/textfile.h"
#include "plugin_patch_test_util.h"
#include "tests/plugin/data_folder_fixture.h"

namespace plugintest {
namespace {

namespace fs = std::filesystem;
namespace hl = platform::headless;

class PluginLibraryDisk : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    hl::clearShownMessages();
  }
  // Every file of the data folder (relative path -> bytes), but the lock file.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder_)) {
      const std::string relative = fs::relative(e.path(), folder_).string();
      if (relative != "folderLock") out[relative] = e.is_directory() ? "/" : readBytes(relative);
    }
    return out;
  }
  static std::vector<std::string> messages() {
    std::vector<std::string> texts;
    for (const auto& m : hl::shownMessages()) texts.push_back(m.text);
    return texts;
  }
};

// The master volume a patch text holds.
double volumeIn(const std::string& text) {
  Patch p;
  p.readText(text);
  for (const PatchParam& q : p.params)
    if (q.key == kPatchVolumeKey) return q.realValue;
  return -1;
}

// Half a second of a held middle C: its level.
double playedLevel(Instance& in) {
  std::vector<float> left(512), right(512);
  float* outputs[] = {left.data(), right.data()};
  sendMidi(in.effect(), {{0x90, 60, 100}});
  double sum = 0;
  int n = 0;
  for (int b = 0; b < 43; ++b) {
    in.effect()->processReplacing(in.effect(), nullptr, outputs, 512);
    for (float v : left) sum += double(v) * v;
    n += 512;
  }
  sendMidi(in.effect(), {{0x80, 60, 0}});
  return std::sqrt(sum / n);
}

// The user's own first patch, then a groupList that exists but cannot be read (a folder of
// that name): the plug-in starts, says so, changes no file of the data folder (no first
// start over the user's folders), refuses to save, and still plays the host's chunk.
TEST_F(PluginLibraryDisk, AGroupListThatCannotBeReadLeavesTheFolderAndThePluginPlaysItsChunk) {
  std::string mine;
  {
    Instance first;  // the first start installs the shipped library
    mine = readBytes("0/0/0.kvx");
  }
  const std::string marker = "4 : PatchName = ";
  mine.replace(mine.find(marker), mine.find('\n', mine.find(marker)) - mine.find(marker), marker + "My Own Sound");
  writeBytes("0/0/0.kvx", mine);
  std::string list = readBytes("0/0/patchList");
  list.replace(0, list.find('\r'), "My Own Sound");
  writeBytes("0/0/patchList", list);
  fs::remove(path("groupList"));
  fs::create_directories(path("groupList/inside"));
  const auto before = files();

  Instance in;
  EXPECT_FALSE(messages().empty()) << "the user is told";
  EXPECT_FALSE(in.plugin().savePatch());
  EXPECT_EQ(files(), before) << "no file of the data folder changed";
  EXPECT_EQ(readBytes("0/0/0.kvx"), mine);

  loadChunk(in.plugin(), mine);
  EXPECT_NE(chunkText(in.plugin()).find("My Own Sound"), std::string::npos);
  EXPECT_GT(playedLevel(in), 1e-3) << "the chunk plays";
}

// A "catagoryList" that is 8 KB of garbage names dozens of categories that have no
// patchList: loading the plug-in shows one message, which says how many lists could not be
// read and names the first of them, and the plug-in plays.
TEST_F(PluginLibraryDisk, ListsThatCannotBeReadAreToldInOneMessageAtLoad) {
  { Instance first; }  // the first start installs the shipped library
  std::string garbage(8192, '\0');
  uint32_t seed = 12345;
  for (char& c : garbage) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  writeBytes("0/catagoryList", garbage);
  // The categories the names give whose folder holds no patchList.
  std::vector<std::string> unread;
  {
    PatchLibrary count(path(""), '/');
    for (std::size_t c = 0; c < count.groups[0]->categoryNames.size(); ++c)
      if (!exists("0/" + std::to_string(c) + "/patchList")) unread.push_back(path("0/" + std::to_string(c) + "/patchList"));
  }
  ASSERT_GT(unread.size(), 50u);
  hl::clearShownMessages();

  Instance in;
  const std::vector<std::string> shown = messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Quorvane 3970: unable to open " + std::to_string(unread.size()) + " lists", 0), 0u)
      << shown[0];
  EXPECT_NE(shown[0].find(unread[0]), std::string::npos) << shown[0];
  EXPECT_GT(playedLevel(in), 1e-3) << "the plug-in plays";
}

// Both instances hold the same patch; the first saves its sound, then the second saves
// another: the second is refused with a message (the first one's patch stays on disk), and
// its sound, still on its panel, is saved when the user tries again.
TEST_F(PluginLibraryDisk, TwoInstancesSavingOnePatchEraseNothingUnasked) {
  Instance a, b;
  ASSERT_NE(a.plugin().library()->currentPatch(), nullptr);
  a.plugin().setParameterReal(kParamMasterVolume, 0.3f);
  ASSERT_TRUE(a.plugin().savePatch());
  const std::string saved = readBytes("0/0/0.kvx");
  ASSERT_NEAR(volumeIn(saved), 0.3, 1e-6);

  b.plugin().setParameterReal(kParamMasterVolume, 0.7f);
  b.plugin().library()->takeMessages();
  EXPECT_FALSE(b.plugin().savePatch());
  EXPECT_EQ(b.plugin().library()->takeMessages(), std::vector<std::string>{PatchLibrary::kChangedElsewhere});
  EXPECT_EQ(readBytes("0/0/0.kvx"), saved) << "the first instance's save stays";
  EXPECT_FLOAT_EQ(b.plugin().paramValue(kParamMasterVolume), 0.7f) << "the sound stays on the panel";

  EXPECT_TRUE(b.plugin().savePatch()) << "tried again on the library as it is now";
  EXPECT_NEAR(volumeIn(readBytes("0/0/0.kvx")), 0.7, 1e-6);
  Instance fresh;
  EXPECT_FLOAT_EQ(fresh.plugin().paramValue(kParamMasterVolume), 0.7f);
}

// An instance made on a thread, waited for with a generous bound. Should it block on the
// FIFO at fifo (its constructor waiting for a writer), the FIFO's writing end is opened and
// closed to let it go, and the test fails rather than hangs.
std::unique_ptr<Instance> startInstance(const std::string& fifo) {
  std::unique_ptr<Instance> made;
  std::atomic<bool> done{false};
  std::thread start([&] {
    made = std::make_unique<Instance>();
    done = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(done) << "the instance waits for a writer of " << fifo;
  while (!done) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  start.join();
  return made;
}

// A FIFO where a list, a patch or a map file should be (left by another program, or
// restored so by a backup tool): the plug-in starts without waiting for a writer, says which
// list or patch file it could not read (a map file that does not open is passed over
// quietly) and leaves the FIFO where it is.
TEST_F(PluginLibraryDisk, AFifoWhereAFileShouldBeNeverHoldsUpTheStart) {
  // A file below a group that could not be read is named by its path.
  const auto unreadable = [this](const char* message, const std::string& file) {
    return file == "groupList" ? std::string(message) : message + ("\n" + path(file));
  };
  { Instance first; }  // the shipped library on disk
  struct Case {
    const char* file;
    const char* message;  // null: nothing is said
  };
  for (const Case& c : {Case{"groupList", PatchLibrary::kGroupListUnreadable},
                        Case{"0/catagoryList", PatchLibrary::kCategoryListUnreadable},
                        Case{"0/0/patchList", PatchLibrary::kPatchListUnreadable},
                        Case{"0/0/0.kvx", PatchLibrary::kPatchFileUnreadable},
                        Case{"midiMapList", nullptr}, Case{"0.mmap", nullptr}}) {
    SCOPED_TRACE(c.file);
    const bool existed = exists(c.file);
    const std::string bytes = existed ? readBytes(c.file) : "";
    fs::remove(path(c.file));
    ASSERT_EQ(::mkfifo(path(c.file).c_str(), 0666), 0);
    hl::clearShownMessages();
    startInstance(path(c.file)).reset();
    EXPECT_EQ(messages(), c.message ? std::vector<std::string>{unreadable(c.message, c.file)} : std::vector<std::string>{});
    EXPECT_TRUE(fs::is_fifo(path(c.file))) << "nothing was written over it";
    fs::remove(path(c.file));
    if (existed) writeBytes(c.file, bytes);
  }
}

// A list or patch file far larger than any real one (a file of another program under that
// name, or one run wild): it is not read (nor parsed into names), the user is told, and it
// stays as it is.
TEST_F(PluginLibraryDisk, AListFarLargerThanAnyListIsNotRead) {
  // A file below a group that could not be read is named by its path.
  const auto unreadable = [this](const char* message, const std::string& file) {
    return file == "groupList" ? std::string(message) : message + ("\n" + path(file));
  };
  { Instance first; }
  struct Case {
    const char* file;
    const char* message;
    std::size_t groups, patches;  // of the library, and of its first category
  };
  // Without its groupList the library keeps the fallback group, which reads the lists of
  // the folder it takes.
  for (const Case& c : {Case{"groupList", PatchLibrary::kGroupListUnreadable, 1, 8},
                        Case{"0/0/patchList", PatchLibrary::kPatchListUnreadable, 7, 0},
                        Case{"0/0/0.kvx", PatchLibrary::kPatchFileUnreadable, 7, 8}}) {
    SCOPED_TRACE(c.file);
    const std::string bytes = readBytes(c.file);
    fs::resize_file(path(c.file), std::uintmax_t{64} << 20);  // the names, then zero bytes
    hl::clearShownMessages();
    {
      Instance in;
      EXPECT_EQ(messages(), std::vector<std::string>{unreadable(c.message, c.file)});
      const PatchLibrary& library = *in.plugin().library();
      EXPECT_EQ(library.groups.size(), c.groups);
      EXPECT_EQ(library.groups[0]->categories[0]->patches.size(), c.patches);
    }
    EXPECT_EQ(fs::file_size(path(c.file)), std::uintmax_t{64} << 20);
    writeBytes(c.file, bytes);
  }
}

// A "folderLock" that is a link whose target is missing: the plug-in starts and never
// makes a file outside its data folder through it.
TEST_F(PluginLibraryDisk, ADanglingFolderLockLinkMakesNothingOutsideTheFolder) {
  const fs::path outside = folder_.string() + "-outside";
  fs::remove_all(outside);
  fs::create_directories(outside);
  fs::create_symlink(outside / "lock", path("folderLock"));
  {
    Instance in;
    EXPECT_GT(playedLevel(in), 1e-3);
  }
  EXPECT_FALSE(fs::exists(outside / "lock"));
  EXPECT_TRUE(fs::is_symlink(path("folderLock")));
  fs::remove_all(outside);
}

}  // namespace
}  // namespace plugintest
