// The plug-in and the data folder it shares: a library whose groupList cannot be read, and
// two instances (the instrument and the effect, or two in one song) saving the same patch.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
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

}  // namespace
}  // namespace plugintest
