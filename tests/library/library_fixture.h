// A fresh data folder per test under the test program's data folder, and small helpers to
// look at a library's tree and its files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "library/patch_library.h"
#include "platform/headless.h"
#include "platform/textfile.h"

namespace qvtest {

namespace fs = std::filesystem;

class LibraryFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("QUORVANE_DATA_DIR");
    root_ = (base ? fs::path(base) : fs::temp_directory_path() / "qv_library_test") /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    fs::create_directories(root_);
    platform::headless::clearShownMessages();
    // The library in "data" starts from a small archive of its own (one group, one category,
    // three sounds), so the tests do not follow the shipped sounds; other folders start from
    // the shipped archive.
    fs::create_directories(root_ / "data");
    fs::copy_file(fs::path(QV_SOURCE_DIR) / "tests/library/three_sounds.dump", root_ / "data" / "defaultLibrary");
  }
  void TearDown() override {
    // The library says what it has to say through its messages, never in a box of its own.
    EXPECT_TRUE(platform::headless::shownMessages().empty());
    platform::headless::clearShownMessages();
  }

  // The data folder, ending in the separator; "nested" names a folder not yet made.
  std::string folder(const std::string& nested = "data") const {
    return (root_ / nested).string() + "/";
  }
  fs::path root_;
};

// What the library had for the user since the last look, in order.
inline std::vector<std::string> said(PatchLibrary& lib) { return lib.takeMessages(); }

inline std::string readBytes(const std::string& path) {
  std::string bytes;
  platform::readBinaryFile(path, bytes);
  return bytes;
}

// The whole tree as text: group, category and patch names with each patch's text, so that
// two libraries compare equal exactly when they hold the same tree.
inline std::string describe(const PatchLibrary& lib) {
  std::string out;
  for (std::size_t g = 0; g < lib.groups.size(); ++g) {
    const PatchGroup& grp = *lib.groups[g];
    out += "G " + lib.groupNames[g] + "|" + grp.displayName + "\n";
    for (std::size_t c = 0; c < grp.categories.size(); ++c) {
      const PatchCategory& cat = *grp.categories[c];
      out += " C " + grp.categoryNames[c] + "|" + cat.displayName + "\n";
      for (const auto& p : cat.patches) out += "  P " + p->name + "\n" + p->writeText();
    }
  }
  return out;
}

// Every patch's text by "group/category/name".
inline std::map<std::string, std::string> soundsOf(const PatchLibrary& lib) {
  std::map<std::string, std::string> out;
  for (std::size_t g = 0; g < lib.groups.size(); ++g)
    for (std::size_t c = 0; c < lib.groups[g]->categories.size(); ++c)
      for (const auto& p : lib.groups[g]->categories[c]->patches)
        out[lib.groupNames[g] + "/" + lib.groups[g]->categoryNames[c] + "/" + p->name] = p->writeText();
  return out;
}

// Every file below a folder (relative path -> bytes), but the lock file.
inline std::map<std::string, std::string> filesOf(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(e.path(), folder).string();
    if (relative == "folderLock") continue;
    out[relative + (e.is_directory() ? "/" : "")] = e.is_directory() ? "" : readBytes(e.path().string());
  }
  return out;
}

}  // namespace qvtest
