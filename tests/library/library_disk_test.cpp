// The library against what a data folder really meets: lists that cannot be read, empty or
// missing lists, blank names, a second instance (in this process and in another one) that
// changes the folder while this one holds it in memory, and a disk that fails at any write.
// Each case is played as a user meets it, through PatchLibrary objects on a data folder of
// its own; a fresh library then reads what is on disk.
#include <dlfcn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "library/journaled_write.h"
#include "library/name_list.h"
#include "library/text_lines.h"
#include "platform/files.h"
#include "tests/library/library_fixture.h"

// Every exclusive lock of a file this program takes, counted: the folder lock is such a lock
// of the file "folderLock", and a lock that waits takes it once it comes.
std::atomic<int> gLocksTaken{0};

extern "C" int flock(int fd, int operation) {
  using Flock = int (*)(int, int);
  static const Flock next = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
  const int result = next(fd, operation);
  if (result == 0 && (operation & LOCK_EX) != 0) ++gLocksTaken;
  return result;
}

namespace {

using qvtest::describe;
using qvtest::filesOf;
using qvtest::LibraryFolder;
using qvtest::readBytes;
using qvtest::said;
using qvtest::soundsOf;
namespace fs = std::filesystem;
namespace hl = platform::headless;

constexpr uint32_t kVo1c = 0x766F3163;  // "vo1c": tells sounds apart

class LibraryDisk : public LibraryFolder {
 protected:
  void TearDown() override {
    hl::failFileWrites(-1);
    hl::failRenamesAfter(-1);
    LibraryFolder::TearDown();
  }
};

// The patch text of a sound told apart by one value.
std::string soundText(const std::string& name, double coarse) {
  Patch p;
  p.name = name;
  p.setParam(kPatchParamReal, kVo1c, 0, coarse, 0);
  return p.writeText();
}

// Gives a patch a sound of its own (with the volume every patch read from text holds).
void giveSound(Patch& p, double coarse) {
  p.setParam(kPatchParamReal, kVo1c, 0, coarse, 0);
  p.setParam(kPatchParamReal, kPatchVolumeKey, 0, 1.0, 0);
}

// Saves a new patch with a sound of its own into the current category, as Save As does.
Patch* saveNew(PatchLibrary& lib, const std::string& name, double coarse) {
  Patch* p = lib.addPatch(name, "", "", "", 0, -1);
  if (!p) return nullptr;
  giveSound(*p, coarse);
  return lib.sync() ? p : nullptr;
}

// A group dump of named categories, each with named patches (an empty name stays empty).
std::string groupDump(const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>>>& groups) {
  std::string d = "Quorvane 3970 Version 1.0 Dump\nMulti Group: " + std::to_string(groups.size()) + "\n";
  double coarse = 0.30;
  for (const auto& [group, categories] : groups) {
    d += "Group Dump: " + group + "\n";
    for (const auto& [category, patches] : categories) {
      d += "Category Dump: " + category + "\n";
      for (const std::string& patch : patches)
        d += "Start Patch: " + patch + "\n" + soundText(patch, coarse += 0.01) + "End Patch: " + patch + "\n";
      d += "End Category Dump: " + category + "\n";
    }
    d += "End Group Dump: " + group + "\n";
  }
  return d + "End Multi Group:\n";
}

// The names of the first category's patches.
std::vector<std::string> firstCategory(const PatchLibrary& lib) {
  std::vector<std::string> names;
  for (const auto& p : lib.groups[0]->categories[0]->patches) names.push_back(p->name);
  return names;
}

// No list file of the folder holds a blank line.
std::string blankListLines(const std::string& folder) {
  std::string found;
  for (const auto& [path, bytes] : filesOf(folder)) {
    const std::string name = fs::path(path).filename().string();
    if (name != "groupList" && name != "catagoryList" && name != "patchList") continue;
    std::string_view rest = bytes;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      std::string line(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      if (trim(line).empty()) found += " " + path;
    }
  }
  return found;
}

// --- lists that cannot be read ---------------------------------------------------------

// The user's library on disk, then one of its lists replaced by a folder of that name (a
// list that exists but cannot be read). Neither the start nor the next write of the whole
// library touches any file, and the user is told.
TEST_F(LibraryDisk, AListThatCannotBeReadLeavesTheFolderUntouched) {
  for (const char* blocked : {"groupList", "0/catagoryList", "0/0/patchList"}) {
    SCOPED_TRACE(blocked);
    const std::string data = folder(std::string("case-") + blocked[0] + std::to_string(std::string(blocked).size()));
    fs::create_directories(data);
    fs::copy_file(fs::path(QV_SOURCE_DIR) / "tests/library/three_sounds.dump", data + "defaultLibrary");
    {
      PatchLibrary user(data, '/');
      Patch& mine = *user.groups[0]->categories[0]->patches[0];
      ASSERT_TRUE(user.renamePatch(0, 0, 0, "My Own Bass"));
      giveSound(mine, 0.91);
      ASSERT_TRUE(user.sync());
    }
    fs::remove(data + blocked);
    fs::create_directories(data + blocked + "/inside");
    const auto before = filesOf(data);
    PatchLibrary lib(data, '/');
    EXPECT_FALSE(said(lib).empty()) << "the user is told";
    lib.setDirty(1);  // the next OK of the patch manager writes everything
    EXPECT_FALSE(lib.sync());
    EXPECT_EQ(filesOf(data), before);
    EXPECT_EQ(readBytes(data + "0/0/0.kvx").find("Round Bass"), std::string::npos) << "the user's patch stays";
  }
}

// --- empty and missing lists -------------------------------------------------------------

// A blank groupList, or a group without catagoryList, gets a fallback group or category;
// it takes the lists in its folder, so the next write of the whole library keeps them.
TEST_F(LibraryDisk, AFallbackTakesTheListsOnDiskAndNeverEmptiesThem) {
  const struct {
    const char* file;  // replaced; null: removed
    const char* text;
    const char* groupName;
    const char* categoryName;
    std::size_t groups;
  } cases[] = {
      {"groupList", "", "User", "Basics", 1},
      {"groupList", "\r\n   \r\n", "User", "Basics", 1},
      {"0/catagoryList", nullptr, "Factory", "New", 1},
      // Missing: the first start installs the shipped library beside the group it finds in
      // folder 0.
      {"groupList", nullptr, "Found in folder 0", "Basics", 2},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.text ? " blank" : " missing"));
    const std::string data = folder("fallback" + std::to_string(n++));
    fs::create_directories(data);
    fs::copy_file(fs::path(QV_SOURCE_DIR) / "tests/library/three_sounds.dump", data + "defaultLibrary");
    std::map<std::string, std::string> sounds;
    {
      PatchLibrary user(data, '/');
      for (const auto& [name, text] : soundsOf(user)) sounds[name.substr(name.rfind('/'))] = text;
    }
    if (c.text)
      ASSERT_TRUE(platform::writeBinaryFile(data + c.file, c.text));
    else
      fs::remove(data + c.file);
    PatchLibrary lib(data, '/');
    ASSERT_EQ(lib.groups.size(), c.groups);
    EXPECT_EQ(lib.groupNames[0], c.groupName);
    EXPECT_EQ(lib.groups[0]->categoryNames[0], c.categoryName);
    EXPECT_TRUE(lib.sync());  // the patch manager's OK
    PatchLibrary fresh(data, '/');
    std::map<std::string, std::string> after;
    for (const auto& [name, text] : soundsOf(fresh)) after[name.substr(name.rfind('/'))] = text;
    EXPECT_EQ(after, sounds) << "every patch is still listed, with its own sound";
    EXPECT_EQ(describe(fresh), describe(lib));
  }
}

// --- blank names -----------------------------------------------------------------------------

// Blank names from every way in: a pasted or imported archive's group, category, patch and
// multi-patch category lines, and a patch file whose name is empty. After the write a fresh
// library reads every patch under its name with its own sound, and no list holds a blank
// line.
TEST_F(LibraryDisk, ABlankNameNeverReachesAList) {
  const std::string header = "Quorvane 3970 Version 1.0 Dump\n";
  const struct {
    const char* what;
    std::function<void(PatchLibrary&, const std::string&)> step;
  } cases[] = {
      {"a blank group pasted before Mine",
       [&](PatchLibrary& lib, const std::string& data) {
         ASSERT_TRUE(platform::writeBinaryFile(
             data + "clipboard", groupDump({{"", {{"Odds", {"Blank One"}}}}, {"Mine", {{"Own", {"Mine A", "Mine B"}}}}})));
         EXPECT_EQ(lib.pasteDump(data + "clipboard", 0, 0, 0), 2);
       }},
      {"blank category and patch lines imported",
       [&](PatchLibrary& lib, const std::string& data) {
         ASSERT_TRUE(platform::writeBinaryFile(
             data + "in.dump", groupDump({{"Imported", {{"  ", {"One", " ", "Three"}}, {"Kept", {"Four"}}}}})));
         EXPECT_EQ(lib.importDump(data + "in.dump", true), 1);
       }},
      {"a multi-patch dump without group and category names",
       [&](PatchLibrary& lib, const std::string& data) {
         ASSERT_TRUE(platform::writeBinaryFile(data + "in.dump", header + "Multi Patch: 2\n\n\nStart Patch: P1\n" +
                                                                     soundText("P1", 0.5) + "End Patch: P1\nStart Patch: \n" +
                                                                     soundText("", 0.6) + "End Patch: \nEnd Multi Patch:  - \n"));
         EXPECT_EQ(lib.importDump(data + "in.dump", true), 1);
       }},
      {"blank categories and patches pasted into a group and a category",
       [&](PatchLibrary& lib, const std::string& data) {
         ASSERT_TRUE(platform::writeBinaryFile(data + "clipboard", header + "Multi Category: 2\nFactory\nCategory Dump: \n" +
                                                                       "Start Patch: \n" + soundText("", 0.7) +
                                                                       "End Patch: \nEnd Category Dump: \nCategory Dump: Next\n" +
                                                                       "End Category Dump: Next\nEnd Multi Category: Factory\n"));
         EXPECT_EQ(lib.pasteDump(data + "clipboard", 1, 0, 0), 2);
       }},
      {"a patch file whose name is empty",
       [&](PatchLibrary& lib, const std::string& data) {
         ASSERT_TRUE(platform::writeBinaryFile(data + "0/0/1.kvx", soundText("", 0.8)));
         lib.revert();
         lib.groups[0]->setDirty(1);
         lib.setDirty(1);
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = folder("blank" + std::to_string(n++));
    fs::create_directories(data);
    fs::copy_file(fs::path(QV_SOURCE_DIR) / "tests/library/three_sounds.dump", data + "defaultLibrary");
    PatchLibrary lib(data, '/');
    lib.setDirty(1);  // revert() reads the disk again only when something is marked
    c.step(lib, data);
    ASSERT_TRUE(lib.sync());
    EXPECT_EQ(blankListLines(data), "");
    PatchLibrary fresh(data, '/');
    EXPECT_EQ(soundsOf(fresh), soundsOf(lib));
    for (const auto& [name, text] : soundsOf(fresh)) EXPECT_NE(name.back(), '/') << "a nameless patch";
  }
}

// --- what stands in the way of a write ----------------------------------------------------

// Checks that every file and folder of before (relative path -> bytes) is still at its place
// (or at the place movedFolders gives the folder it lies in) with its bytes (a list the
// library read may hold other names now), or else is in the one
// folder of "Recovered" that the write made, under its path, with its bytes. Returns what
// breaks that; sets recovered to that folder's name ("" when none was made).
std::string keptOrRecovered(const std::map<std::string, std::string>& before, const std::string& data,
                            std::string& recovered, const std::map<std::string, std::string>& movedFolders = {}) {
  recovered.clear();
  const std::string root = data + PatchLibrary::kRecoveredFolder;
  if (fs::is_directory(root)) {
    std::vector<fs::path> batches(fs::directory_iterator(root), fs::directory_iterator{});
    if (batches.size() != 1) return "not one folder in Recovered";
    recovered = batches[0].filename().string();
  }
  const auto after = filesOf(data);
  const auto holds = [&](const std::string& path, const std::string& bytes) {
    const auto at = after.find(path);
    return at != after.end() && at->second == bytes;
  };
  std::string broken;
  for (const auto& [was, bytes] : before) {
    std::string path = was;  // where it is now when its folder moved
    for (const auto& [from, to] : movedFolders)
      if (was.rfind(from + "/", 0) == 0) path = to + was.substr(from.size());
    const std::string name = fs::path(path).filename().string();
    const bool list = name == "groupList" || name == "catagoryList" || name == "patchList";
    if (holds(path, bytes) || (list && after.count(path))) continue;
    if (!holds(std::string(PatchLibrary::kRecoveredFolder) + "/" + recovered + "/" + path, bytes)) broken += " " + path;
  }
  return broken;
}

// A user's data folder holds files that its lists do not name (a list cut short, a blank
// line, an emptied list, a folder copied in by hand) just where a new patch, category or
// group goes. The change moves them, unchanged, into a folder of "Recovered" of their own
// and says so once; nothing on disk is written over, and the new entry is there.
TEST_F(LibraryDisk, WhatStandsWhereANewEntryGoesIsMovedIntoRecovered) {
  const std::string orphanPatch = soundText("Acid Bass", 0.93);
  const struct {
    const char* what;
    std::function<void(const std::string&)> damage;  // on the installed library
    std::function<bool(PatchLibrary&)> change;
    const char* added;  // "group/category/patch" of a fresh library afterwards
    const char* inTheWay;
    std::map<std::string, std::string> moved = {};  // folders the change moves
  } cases[] = {
      {"a patchList shorter than its files, then Save As",
       [](const std::string& data) { ASSERT_TRUE(platform::writeBinaryFile(data + "0/0/patchList", "Round Bass\r\n")); },
       [](PatchLibrary& lib) { return saveNew(lib, "Saved As", 0.81) != nullptr; }, "Factory/Basics/Saved As", "0/0/1.kvx"},
      {"a patchList holding a line of blanks, then Save As",
       [](const std::string& data) {
         ASSERT_TRUE(platform::writeBinaryFile(data + "0/0/patchList", "Round Bass\r\n   \r\nSinging Lead\r\n"));
       },
       [](PatchLibrary& lib) { return saveNew(lib, "Saved As", 0.82) != nullptr; }, "Factory/Basics/Saved As", "0/0/2.kvx"},
      {"an empty groupList beside a group's folder, then New Group",
       [&](const std::string& data) {
         ASSERT_TRUE(platform::writeBinaryFile(data + "groupList", ""));
         fs::create_directories(data + "1/0");
         ASSERT_TRUE(platform::writeBinaryFile(data + "1/catagoryList", "Leads\r\n"));
         ASSERT_TRUE(platform::writeBinaryFile(data + "1/0/patchList", "Acid Bass\r\n"));
         ASSERT_TRUE(platform::writeBinaryFile(data + "1/0/0.kvx", orphanPatch));
       },
       [](PatchLibrary& lib) { return lib.addGroup("Mine", "First") == 1; }, "Mine/First/", "1"},
      {"a category folder its group does not list, then New Category",
       [&](const std::string& data) {
         fs::create_directories(data + "0/1");
         ASSERT_TRUE(platform::writeBinaryFile(data + "0/1/patchList", "Acid Bass\r\n"));
         ASSERT_TRUE(platform::writeBinaryFile(data + "0/1/0.kvx", orphanPatch));
       },
       [](PatchLibrary& lib) { return lib.groups[0]->addCategory("Leads") == 1; }, "Factory/Leads/", "0/1"},
      {"a file where a new group's folder goes, then a pasted group",
       [&](const std::string& data) { ASSERT_TRUE(platform::writeBinaryFile(data + "1", orphanPatch)); },
       [](PatchLibrary& lib) {
         const std::string clipboard = lib.folder + "clipboard";
         platform::writeBinaryFile(clipboard, groupDump({{"Pasted", {{"Pc", {"Pp"}}}}}));
         if (lib.pasteDump(clipboard, 0, 0, 0) != 1) return false;
         said(lib);
         return lib.sync();
       },
       "Pasted/Pc/Pp", "1"},
      {"a file where a listed group's folder goes, then Save As into it",
       [&](const std::string& data) {
         ASSERT_TRUE(platform::writeBinaryFile(data + "groupList", "Factory\r\nOther\r\n"));
         ASSERT_TRUE(platform::writeBinaryFile(data + "1", orphanPatch));
       },
       [](PatchLibrary& lib) {
         lib.selectGroup(1);
         return saveNew(lib, "Saved Into", 0.83) != nullptr;
       },
       "Other/New/Saved Into", "1"},
      {"a file where a listed group's folder goes, then the groups swap",
       [&](const std::string& data) {
         ASSERT_TRUE(platform::writeBinaryFile(data + "groupList", "Factory\r\nOther\r\n"));
         ASSERT_TRUE(platform::writeBinaryFile(data + "1", orphanPatch));
       },
       [](PatchLibrary& lib) {
         lib.moveGroup(1, 0);
         lib.setDirty(1);
         return lib.sync();
       },
       "Factory/Basics/Round Bass", "1", {{"0", "1"}}},
      {"a file where a listed category's folder goes, then the categories swap",
       [&](const std::string& data) {
         ASSERT_TRUE(platform::writeBinaryFile(data + "0/catagoryList", "Basics\r\nOther\r\n"));
         ASSERT_TRUE(platform::writeBinaryFile(data + "0/1", orphanPatch));
       },
       [](PatchLibrary& lib) {
         lib.moveCategory(0, 1, 0);
         lib.groups[0]->setDirty(1);
         return lib.sync();
       },
       "Factory/Basics/Round Bass", "0/1", {{"0/0", "0/1"}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = folder("way" + std::to_string(n++));
    fs::create_directories(data);
    fs::copy_file(fs::path(QV_SOURCE_DIR) / "tests/library/three_sounds.dump", data + "defaultLibrary");
    { PatchLibrary install(data, '/'); }
    c.damage(data);
    const auto before = filesOf(data);
    PatchLibrary lib(data, '/');
    said(lib);
    ASSERT_TRUE(c.change(lib));
    std::string recovered;
    EXPECT_EQ(keptOrRecovered(before, data, recovered, c.moved), "");
    ASSERT_FALSE(recovered.empty()) << "something stood in the way";
    const std::string batch = data + PatchLibrary::kRecoveredFolder + "/" + recovered;
    EXPECT_TRUE(fs::exists(batch + "/" + c.inTheWay));
    EXPECT_EQ(said(lib), std::vector<std::string>{PatchLibrary::kRecoveredReport + batch + "."});
    PatchLibrary fresh(data, '/');
    bool found = false;
    for (const auto& g : fresh.groups)
      for (const auto& cat : g->categories) {
        if (g->displayName + "/" + cat->displayName + "/" == c.added) found = true;
        for (const auto& p : cat->patches) found = found || g->displayName + "/" + cat->displayName + "/" + p->name == c.added;
      }
    EXPECT_TRUE(found) << c.added;
  }
}

// A name in "Recovered" is never used again: each write that moves something there makes a
// folder of its own, and an earlier one keeps what it holds.
TEST_F(LibraryDisk, EachWriteRecoversIntoAFolderOfItsOwn) {
  PatchLibrary lib(folder(), '/');
  for (int round = 0; round < 3; ++round) {
    const std::string next = std::to_string(lib.groups[0]->categories[0]->patchCount()) + ".kvx";
    ASSERT_TRUE(platform::writeBinaryFile(folder() + "0/0/" + next, soundText("Stray " + std::to_string(round), 0.5)));
    ASSERT_NE(saveNew(lib, "Saved " + std::to_string(round), 0.7 + round * 0.01), nullptr);
    EXPECT_EQ(said(lib).size(), 1u);
  }
  std::multiset<std::string> strays;
  std::size_t batches = 0;
  for (const auto& batch : fs::directory_iterator(folder() + PatchLibrary::kRecoveredFolder)) {
    ++batches;
    const auto held = filesOf(batch.path().string());
    std::size_t files = 0;
    for (const auto& [path, bytes] : held)
      if (path.back() != '/') {
        ++files;
        Patch stray;
        stray.readText(bytes);
        strays.insert(stray.name);
      }
    EXPECT_EQ(files, 1u) << batch.path();
  }
  EXPECT_EQ(batches, 3u);
  EXPECT_EQ(strays, (std::multiset<std::string>{"Stray 0", "Stray 1", "Stray 2"}));
}

// --- reorders, and records that did not change --------------------------------------------

// Patch files as a user's tools leave them: CR LF line ends, a record the library does not
// know, a zero byte before the author and the notes. Moving and deleting patches,
// categories and groups, each marked as the patch manager marks it (every entry of the
// container dirty) and then written, takes each file along by rename: every patch's file
// holds the very bytes it held, a deleted one's file is in "Recovered", only the list that
// changed is written, and a move that ends where it began writes nothing.
TEST_F(LibraryDisk, ReordersMoveFilesAndWriteOnlyTheListThatChanged) {
  const std::string data = folder("reorder");
  fs::create_directories(data);
  ASSERT_TRUE(platform::writeBinaryFile(
      data + "defaultLibrary", groupDump({{"One", {{"Basses", {"B1", "B2", "B3"}}, {"Leads", {"L1", "L2"}}}},
                                          {"Two", {{"Pads", {"P1", "P2"}}}}})));
  std::map<std::string, std::string> files;  // by patch name
  {
    PatchLibrary install(data, '/');
    for (const auto& g : install.groups)
      for (const auto& c : g->categories)
        for (const auto& p : c->patches) {
          std::string text = p->writeText();
          text = text.substr(0, text.find("5 : PatchAuthor"));
          text += "13 : written by hand\n";
          text += std::string(1, '\0') + "5 : PatchAuthor = Me\n7 : PatchNotes = kept after a zero byte\n";
          files[p->name] = platform::toTextMode(text);
          ASSERT_TRUE(platform::writeBinaryFile(p->filePath(), files[p->name]));
        }
  }
  PatchLibrary lib(data, '/');
  EXPECT_EQ(lib.groups[0]->categories[0]->patches[0]->author, "Me");
  EXPECT_EQ(lib.groups[0]->categories[0]->patches[0]->notes, "kept after a zero byte");
  const struct {
    const char* what;
    std::function<void()> edit;
    long writes;
    const char* deleted;  // the patch whose file goes into "Recovered"
  } edits[] = {
      {"a patch moved up", [&] { lib.movePatch(0, 0, 2, 0); lib.groups[0]->categories[0]->setDirty(1); }, 1, nullptr},
      {"a patch moved down and back", [&] {
         lib.movePatch(0, 0, 0, 1);
         lib.movePatch(0, 0, 1, 0);
         lib.groups[0]->categories[0]->setDirty(1);
       }, 0, nullptr},
      {"a patch deleted", [&] { lib.removePatch(0, 0, 0); lib.groups[0]->categories[0]->setDirty(1); }, 1, "B3"},
      {"a category moved", [&] { lib.moveCategory(0, 1, 0); lib.groups[0]->setDirty(1); }, 1, nullptr},
      {"the groups swapped", [&] { lib.moveGroup(1, 0); lib.setDirty(1); }, 1, nullptr},
      {"a group deleted", [&] { lib.removeGroup(1); lib.setDirty(1); }, 1, "B1"},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.what);
    fs::remove_all(data + PatchLibrary::kRecoveredFolder);
    e.edit();
    const long from = hl::fileWrites();
    ASSERT_TRUE(lib.sync());
    EXPECT_EQ(hl::fileWrites() - from, e.writes == 0 ? 0 : e.writes + 1) << "the list and the write's journal";
    EXPECT_TRUE(said(lib).empty()) << "what the user deleted goes without a word";
    PatchLibrary fresh(data, '/');
    EXPECT_EQ(describe(fresh), describe(lib));
    for (const auto& g : fresh.groups)
      for (const auto& c : g->categories)
        for (const auto& p : c->patches) EXPECT_EQ(readBytes(p->filePath()), files[p->name]) << p->name;
    if (e.deleted) {
      bool found = false;
      for (const auto& [path, bytes] : filesOf(data + PatchLibrary::kRecoveredFolder))
        found = found || bytes == files[e.deleted];
      EXPECT_TRUE(found) << "the deleted patch's file";
    }
  }
}

// A new patch's file is in place before the line of patchList that names it: a disk that
// fails between the two never leaves a listed patch without its file.
TEST_F(LibraryDisk, ANewPatchIsListedOnlyOnceItsFileIsThere) {
  {
    PatchLibrary lib(folder(), '/');
    hl::failRenamesAfter(1);
    EXPECT_EQ(lib.addPatch("Half Written", "", "", "", 0, -1), nullptr);
    hl::failRenamesAfter(-1);
  }
  EXPECT_EQ(firstCategory(PatchLibrary(folder(), '/')), (std::vector<std::string>{"Round Bass", "Singing Lead", "Slow Pad"}));
}

// --- start -----------------------------------------------------------------------------------

// A song of several instances loads each while another may hold the folder's lock: each
// start takes it once, the first start (which installs the library) and every later one.
TEST_F(LibraryDisk, AStartTakesTheFolderLockOnce) {
  for (const char* start : {"first start", "later start"}) {
    SCOPED_TRACE(start);
    const int before = gLocksTaken.load();
    PatchLibrary lib(folder(), '/');
    EXPECT_EQ(gLocksTaken.load() - before, 1);
  }
}

// A write cut short (the host killed, the machine stopped) before its journal was in place
// leaves its temporaries beside the files it was replacing, and folders it built, as
// platform::uniquePath names them. Every start removes them from the library's folders;
// nothing else goes, however many starts there are: a link of such a name, names a user gave
// that only look alike ("bass ideas.new20-1", "Sounds.new2024-06", a folder "3.new1-2", the
// temporaries' names of earlier versions), and temporaries in a folder that is no folder of
// the library.
TEST_F(LibraryDisk, AStartRemovesOnlyWhatAWriteCutShortLeft) {
  const std::string data = folder();
  { PatchLibrary install(data, '/'); }
  std::vector<std::string> leftovers;
  for (const char* file : {"groupList", "0/catagoryList", "0/0/patchList", "0/0/1.kvx", "kreset.kvx"})
    leftovers.push_back(platform::writeTemporary(data + file, "cut short", false));
  // A group and a category built whole under names of their own, never put in place.
  for (const char* place : {"1", "0/1"}) {
    const std::string built = platform::uniquePath(data + place, platform::kTemporaryMarker);
    fs::create_directories(built + "/0");
    ASSERT_TRUE(platform::writeBinaryFile(built + "/0/0.kvx", "built"));
    ASSERT_TRUE(platform::writeBinaryFile(built + "/0/patchList", "built"));
    leftovers.push_back(built);
  }
  fs::create_directories(data + "7/0");
  const std::vector<std::string> kept = {platform::writeTemporary(data + "7/catagoryList", "not ours", false),
                                         platform::writeTemporary(data + "7/0/patchList", "not ours", false),
                                         data + "0/0/bass ideas.new20-1",
                                         data + "Sounds.new2024-06",
                                         data + "0/0/patchList.new",
                                         data + "0/0/patchList.newbeef-1",
                                         data + "0/0/patchList.new3f9a000000000000-1",
                                         data + "0/0/~patchList.new3f9a-1",
                                         data + "0/0/~patchList.new3F9A000000000000-1",
                                         data + "0/0/~.new3f9a000000000000-1",
                                         data + "0/0/2.kvx.new12345678901234567-1"};
  for (std::size_t i = 2; i < kept.size(); ++i) ASSERT_TRUE(platform::writeBinaryFile(kept[i], "mine"));
  fs::create_directories(data + "3.new1-2/0");
  ASSERT_TRUE(platform::writeBinaryFile(data + "3.new1-2/0/0.kvx", "mine"));
  const std::string linkOfThatName = platform::writeTemporary(data + "0/0/0.kvx", "", false);
  ASSERT_TRUE(platform::removeFile(linkOfThatName));
  fs::create_symlink(data + "0/0/0.kvx", linkOfThatName);
  const auto before = filesOf(data);
  auto expected = before;
  for (const std::string& path : leftovers) {
    ASSERT_FALSE(path.empty());
    const std::string relative = fs::relative(path, data).string();
    std::erase_if(expected, [&](const auto& file) {
      return file.first == relative || file.first.rfind(relative + "/", 0) == 0;
    });
  }
  ASSERT_LT(expected.size() + 8, before.size());
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    PatchLibrary lib(data, '/');
    EXPECT_TRUE(said(lib).empty());
    EXPECT_EQ(filesOf(data), expected);
    EXPECT_TRUE(fs::is_symlink(linkOfThatName));
  }
}

// --- first start ---------------------------------------------------------------------------

// The disk fills at any write of the first start, or a rename fails: nothing of the library
// is written (no groupList, no group folder), what the user is told says why and never
// speaks of a selected file, and the sounds play from memory. The next start, with room on
// the disk, installs the library whole.
TEST_F(LibraryDisk, AFirstStartThatCannotBeWrittenWholeWritesNothingAndSaysWhy) {
  const auto newFolder = [&](const std::string& name) {
    const std::string data = folder(name);
    fs::remove_all(data);
    fs::create_directories(data);
    fs::copy_file(fs::path(QV_SOURCE_DIR) / "tests/library/three_sounds.dump", data + "defaultLibrary");
    return data;
  };
  // Without the reset patch, which the start installs on its own.
  const auto libraryFiles = [](const std::string& data) {
    auto files = filesOf(data);
    files.erase("kreset.kvx");
    return files;
  };
  std::string whole;
  long writes = 0;
  {
    const std::string data = newFolder("whole");
    const long from = hl::fileWrites();
    PatchLibrary lib(data, '/');
    writes = hl::fileWrites() - from;
    whole = describe(lib);
  }
  ASSERT_GT(writes, 3);
  const struct {
    const char* what;
    std::function<void(int)> fail;
    bool diskFull;
  } faults[] = {
      {"the disk fills at write", [](int n) { hl::failFileWrites(n, -1); }, true},
      {"a rename fails after renames", [](int n) { hl::failRenamesAfter(n); }, false},
  };
  for (const auto& f : faults) {
    // Until the fault comes after the install's last write or rename.
    for (int n = 0;; ++n) {
      SCOPED_TRACE(std::string(f.what) + " " + std::to_string(n));
      ASSERT_LE(n, writes);
      const std::string data = newFolder("fault");
      const auto before = libraryFiles(data);
      std::vector<std::string> told;
      {
        f.fail(n);
        PatchLibrary lib(data, '/');
        hl::failFileWrites(-1);
        hl::failRenamesAfter(-1);
        told = said(lib);
        EXPECT_EQ(describe(lib), whole) << "the sounds are there until the end";
      }
      if (told.empty() && n > 0) {
        EXPECT_EQ(describe(PatchLibrary(data, '/')), whole) << "written whole";
        break;
      }
      if (told == std::vector<std::string>{PatchLibrary::kInstallNotFinished + data}) {
        // Past the point of no return, and the disk would not take the renames back either: the
        // next start finishes the install, whole, and says so.
        PatchLibrary again(data, '/');
        EXPECT_EQ(said(again), std::vector<std::string>{JournaledWrite::kCompleted});
        EXPECT_EQ(describe(again), whole);
        continue;
      }
      EXPECT_EQ(told, std::vector<std::string>{f.diskFull ? PatchLibrary::kInstallDiskFull
                                                           : PatchLibrary::kInstallNotWritten + data});
      EXPECT_EQ(libraryFiles(data), before) << "nothing written";
      {
        PatchLibrary again(data, '/');
        EXPECT_TRUE(said(again).empty());
        EXPECT_EQ(describe(again), whole);
      }
      EXPECT_EQ(describe(PatchLibrary(data, '/')), whole) << "on disk";
    }
  }
}

// A first start that has nothing it can install, or a data folder it cannot write (not even
// its lock file), writes nothing and says so; never that a selected file is no archive.
TEST_F(LibraryDisk, AFirstStartWithoutAnArchiveOrAWritableFolderSaysWhy) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    std::string said;
  } cases[] = {
      {"an archive that is none",
       [](const std::string& data) { ASSERT_TRUE(platform::writeBinaryFile(data + "defaultLibrary", "my notes\n")); },
       PatchLibrary::kInstallArchiveUnusable},
      {"an archive that holds no group",
       [](const std::string& data) {
         ASSERT_TRUE(platform::writeBinaryFile(data + "defaultLibrary",
                                               "Quorvane 3970 Version 1.0 Dump\nMulti Group: 3\nEnd Multi Group:\n"));
       },
       PatchLibrary::kInstallArchiveUnusable},
      {"a lock file that cannot be made",
       [](const std::string& data) { fs::create_directories(data + platform::FolderLock::kFileName); },
       std::string(PatchLibrary::kInstallNotWritable) + folder("cases")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = folder("cases");
    fs::create_directories(data);
    c.make(data);
    const auto before = filesOf(data);
    PatchLibrary lib(data, '/');
    EXPECT_EQ(said(lib), std::vector<std::string>{c.said});
    ASSERT_FALSE(lib.groups.empty()) << "a library in memory all the same";
    EXPECT_GE(lib.groups[0]->categoryCount(), 1);
    auto after = filesOf(data);
    after.erase("kreset.kvx");
    after.erase("defaultLibrary");
    auto expected = before;
    expected.erase("defaultLibrary");
    EXPECT_EQ(after, expected) << "nothing written";
    fs::remove_all(data);
  }
}

// Group folders of an earlier library that no groupList names any more (the user removed
// groupList to start afresh): the first start writes none of their files, lists each as a
// group of its own and installs the shipped groups into the free folders; the user is told.
// A found group whose list cannot be read does not stop the install.
TEST_F(LibraryDisk, AFirstStartInstallsOnlyIntoFreeFolders) {
  const std::string data = folder();
  ASSERT_TRUE(platform::writeBinaryFile(
      data + "defaultLibrary", groupDump({{"One", {{"Basses", {"B1", "B2"}}}}, {"Two", {{"Pads", {"P1"}}}}})));
  fs::create_directories(data + "0/0");
  fs::create_directories(data + "2/catagoryList");
  ASSERT_TRUE(platform::writeBinaryFile(data + "0/catagoryList", "Mine\r\n"));
  ASSERT_TRUE(platform::writeBinaryFile(data + "0/0/patchList", "My Sound\r\n"));
  ASSERT_TRUE(platform::writeBinaryFile(data + "0/0/0.kvx", soundText("My Sound", 0.77)));
  ASSERT_TRUE(platform::writeBinaryFile(data + "0/0/1.kvx", soundText("Unlisted", 0.78)));
  ASSERT_TRUE(platform::writeBinaryFile(data + "2/notes.txt", "a file of mine"));
  const auto before = filesOf(data);

  PatchLibrary lib(data, '/');
  const auto after = filesOf(data);
  for (const auto& [path, bytes] : before) EXPECT_EQ(after.count(path) ? after.at(path) : "(gone)", bytes) << path;
  EXPECT_EQ(lib.groupNames, (std::vector<std::string>{"Found in folder 0", "One", "Found in folder 2", "Two"}));
  EXPECT_EQ(soundsOf(lib).count("Found in folder 0/Mine/My Sound"), 1u);
  const std::vector<std::string> told = said(lib);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("Found in folder 0\nFound in folder 2\n\n" + std::string(PatchLibrary::kCategoryListUnreadable)),
            std::string::npos)
      << told[0];
  PatchLibrary fresh(data, '/');
  EXPECT_EQ(said(fresh), std::vector<std::string>{PatchLibrary::kCategoryListUnreadable + ("\n" + data) +
                                                  "2/catagoryList"});
  EXPECT_EQ(describe(fresh), describe(lib));
}

// New Group and New Category with the write refused at each rename, alone and with the one
// after it (a move and its move back refused leave the journal to undo the write, a move into
// place and the journal's turn to take it back leave it to complete the write): whatever the
// write came to, the library in memory is what the disk holds once the journal is finished,
// and only a write made whole reports the entry added.
TEST_F(LibraryDisk, ANewGroupOrCategoryIsInMemoryWhatTheDiskHoldsOnceTheJournalIsFinished) {
  const struct {
    const char* what;
    std::function<int(PatchLibrary&)> add;
  } adds[] = {
      {"new group", [](PatchLibrary& lib) { return lib.addGroup("Fresh", "First"); }},
      {"new category", [](PatchLibrary& lib) { return lib.addCategory(*lib.groups[0], "Fresh"); }},
  };
  const auto categories = [](const PatchLibrary& lib) {
    std::vector<std::string> out;
    for (std::size_t g = 0; g < lib.groups.size(); ++g)
      for (const std::string& c : lib.groups[g]->categoryNames) out.push_back(lib.groupNames[g] + "/" + c);
    return out;
  };
  std::set<std::string> journalsLeft;
  for (const auto& a : adds)
    for (int first = 0;; ++first) {
      bool refused = false;
      for (int count = 1; count <= 2; ++count) {
        SCOPED_TRACE(std::string(a.what) + ": rename " + std::to_string(first) + " and " +
                     std::to_string(count - 1) + " after it refused");
        const std::string data = folder("run");
        fs::remove_all(data);
        fs::create_directories(data);
        fs::copy_file(fs::path(QV_SOURCE_DIR) / "tests/library/three_sounds.dump", data + "defaultLibrary");
        PatchLibrary lib(data, '/');
        said(lib);
        const long renamesBefore = hl::renamesMade();
        hl::failRenames(first, count);
        const int added = a.add(lib);
        hl::failRenames(-1);
        refused = hl::renamesMade() - renamesBefore > first;
        std::vector<std::string> told{};
        for (const char* name : {JournaledWrite::kFileName, JournaledWrite::kCommittedFileName})
          if (!platform::isMissing(data + name)) {
            journalsLeft.insert(name);
            told.push_back(PatchLibrary::kWriteUnfinished);
          }
        EXPECT_EQ(added == 1, !refused);
        if (refused) {
          EXPECT_EQ(said(lib), told);
        }
        PatchLibrary fresh(data, '/');
        said(fresh);
        EXPECT_EQ(categories(lib), categories(fresh));
      }
      if (!refused) break;
    }
  EXPECT_EQ(journalsLeft, (std::set<std::string>{JournaledWrite::kFileName, JournaledWrite::kCommittedFileName}));
}

// --- two instances on one folder --------------------------------------------------------

class TwoInstances : public LibraryDisk {
 protected:
  void SetUp() override {
    LibraryDisk::SetUp();
    PatchLibrary install(folder(), '/');
  }
  std::map<std::string, std::string> onDisk() const { return soundsOf(PatchLibrary(folder(), '/')); }
};

// Each instance saves a new patch into the same category while the other holds the
// library in memory: both patches are on disk and listed, each with its own sound.
TEST_F(TwoInstances, NewPatchesOfBothAreKept) {
  PatchLibrary a(folder(), '/'), b(folder(), '/');
  const Patch* fromA = saveNew(a, "From A", 0.61);
  ASSERT_NE(fromA, nullptr);
  const Patch* fromB = saveNew(b, "From B", 0.62);
  ASSERT_NE(fromB, nullptr);
  const auto disk = onDisk();
  ASSERT_EQ(disk.size(), 5u);
  EXPECT_EQ(disk.at("Factory/Basics/From A"), fromA->writeText());
  EXPECT_EQ(disk.at("Factory/Basics/From B"), fromB->writeText());
  EXPECT_TRUE(said(a).empty());
  EXPECT_TRUE(said(b).empty());
}

// The patch manager's OK in one instance after the other added a patch, a category and a
// group: what the other wrote stays, and the OK's own edits are written too.
TEST_F(TwoInstances, AnOKKeepsWhatTheOtherInstanceAdded) {
  PatchLibrary a(folder(), '/'), b(folder(), '/');
  ASSERT_NE(saveNew(a, "From A", 0.63), nullptr);
  ASSERT_EQ(a.groups[0]->addCategory("A's Category"), 1);
  ASSERT_EQ(a.addGroup("A's Group", "First"), 1);
  const auto written = onDisk();

  ASSERT_TRUE(b.renameCategory(0, 0, "Renamed by B"));
  ASSERT_TRUE(b.renamePatch(0, 0, 1, "Lead by B"));
  ASSERT_TRUE(b.sync());
  PatchLibrary fresh(folder(), '/');
  EXPECT_EQ(fresh.groupNames, (std::vector<std::string>{"Factory", "A's Group"}));
  EXPECT_EQ(fresh.groups[0]->categoryNames, (std::vector<std::string>{"Renamed by B", "A's Category"}));
  const auto disk = soundsOf(fresh);
  EXPECT_EQ(disk.at("Factory/Renamed by B/From A"), written.at("Factory/Basics/From A"));
  EXPECT_EQ(disk.count("Factory/Renamed by B/Lead by B"), 1u);
  EXPECT_EQ(describe(fresh), describe(b)) << "B now holds what A added";
}

// Both reorganise one category: the second write is refused, the first one's change stays,
// and the refused edits wait in memory; once read again the same edit goes through.
TEST_F(TwoInstances, AConflictingWriteIsRefusedAndErasesNothing) {
  PatchLibrary a(folder(), '/'), b(folder(), '/');
  ASSERT_TRUE(a.renamePatch(0, 0, 2, "Pad by A"));
  ASSERT_TRUE(a.sync());
  const auto written = onDisk();
  ASSERT_TRUE(b.movePatch(0, 0, 0, 1));
  b.groups[0]->categories[0]->setDirty(1);
  said(b);
  EXPECT_FALSE(b.sync());
  EXPECT_EQ(said(b), std::vector<std::string>{PatchLibrary::kChangedElsewhereKept});
  EXPECT_EQ(onDisk(), written);
  EXPECT_TRUE(b.isDirty()) << "the refused edit is kept";
  b.revert();
  ASSERT_TRUE(b.movePatch(0, 0, 0, 1));
  b.groups[0]->categories[0]->setDirty(1);
  EXPECT_TRUE(b.sync());
  EXPECT_EQ(firstCategory(PatchLibrary(folder(), '/')), (std::vector<std::string>{"Singing Lead", "Round Bass", "Pad by A"}));
}

// --- another instance's change of a patch this one holds in memory ------------------------

// A data folder of its own: the three sounds in "Basics" (Round Bass holds number 0) and
// "Other" with one sound. `before` reads it as the other instance then changes it: a Save As
// of "Night Drive" with number 0 takes the number from Round Bass, whose file is written
// again without it.
// The library of "data" with a category "Other" beside the start's, as an instance reads it.
std::unique_ptr<PatchLibrary> readWithOtherCategory(const std::string& data) {
  fs::create_directories(data);
  fs::copy_file(fs::path(QV_SOURCE_DIR) / "tests/library/three_sounds.dump", data + "defaultLibrary");
  {
    PatchLibrary setUp(data, '/');
    EXPECT_EQ(setUp.addCategory(*setUp.groups[0], "Other"), 1);
    setUp.selectCategory(1);
    EXPECT_NE(saveNew(setUp, "Other Sound", 0.5), nullptr);
  }
  return std::make_unique<PatchLibrary>(data, '/');
}

// Another instance's Save As of "Night Drive" with number 0, which Round Bass held.
void takeNumberZeroElsewhere(const std::string& data) {
  PatchLibrary other(data, '/');
  Patch* roundBass = other.programMapEntry(0);
  EXPECT_TRUE(roundBass && roundBass->name == "Round Bass");
  Patch record;
  record.name = "Night Drive";
  record.programSlot = 0;
  giveSound(record, 0.7);
  EXPECT_NE(other.addPatch(record, roundBass), nullptr);
}

std::unique_ptr<PatchLibrary> readBeforeNumberZeroIsTaken(const std::string& data) {
  auto before = readWithOtherCategory(data);
  takeNumberZeroElsewhere(data);
  EXPECT_EQ(said(*before), std::vector<std::string>{});
  return before;
}

// The names of the group's patches whose files hold the program number.
std::vector<std::string> holdersOnDisk(const std::string& data, int32_t number) {
  std::vector<std::string> names;
  const PatchLibrary lib(data, '/');
  for (const auto& c : lib.groups[0]->categories)
    for (const auto& p : c->patches)
      if (Patch(p->fileName, p->name, p->folder, p->separator).programSlot == number) names.push_back(p->name);
  return names;
}

// After the other instance's Save As, each change of this one that carries Round Bass's
// record as it read it is refused with the re-read message and writes nothing; one that
// carries only records the other left as they were goes through.
TEST_F(TwoInstances, AChangeCarryingARecordAnotherInstanceChangedIsRefused) {
  const auto copy = [](std::vector<int> g, std::vector<int> c, std::vector<int> p) {
    return [=](PatchLibrary& lib) { return lib.copyToClipboard(g, c, p) >= 0; };
  };
  const auto movePatch = [](int from, int to) {
    return [=](PatchLibrary& lib) { return lib.movePatch(0, 0, from, to) && lib.sync(); };
  };
  const struct {
    const char* what;
    std::function<bool(PatchLibrary&)> change;
    const char* refusal;  // null: the change is made
  } cases[] = {
      {"copy of the patch", copy({0}, {0}, {0}), PatchLibrary::kChangedElsewhere},
      {"copy of its category", copy({0}, {0}, {}), PatchLibrary::kChangedElsewhere},
      {"copy of its group", copy({0}, {}, {}), PatchLibrary::kChangedElsewhere},
      {"copy of another patch", copy({0}, {0}, {1}), nullptr},
      {"copy of another category", copy({0}, {1}, {}), nullptr},
      {"a move to another number", movePatch(0, 1), PatchLibrary::kChangedElsewhereKept},
      {"a move of others around it", movePatch(1, 2), nullptr},
      {"a rename, which writes its file",
       [](PatchLibrary& lib) { return lib.renamePatch(0, 0, 0, "Renamed") && lib.sync(); },
       PatchLibrary::kChangedElsewhereKept},
      {"a save as that takes number 0 from it",
       [](PatchLibrary& lib) {
         Patch record;
         record.name = "From B";
         record.programSlot = 0;
         return lib.addPatch(record, lib.programMapEntry(0)) != nullptr;
       },
       PatchLibrary::kChangedElsewhere},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = folder("run " + std::to_string(run++));
    const std::unique_ptr<PatchLibrary> b = readBeforeNumberZeroIsTaken(data);
    const auto disk = filesOf(data);
    EXPECT_EQ(c.change(*b), c.refusal == nullptr);
    const std::vector<std::string> told = said(*b);
    if (!c.refusal) {
      for (const char* refusal : {PatchLibrary::kChangedElsewhere, PatchLibrary::kChangedElsewhereKept})
        EXPECT_EQ(std::count(told.begin(), told.end(), refusal), 0);
      continue;
    }
    EXPECT_EQ(told, std::vector<std::string>{c.refusal});
    EXPECT_TRUE(filesOf(data) == disk) << "nothing written";
    if (c.refusal == PatchLibrary::kChangedElsewhere) {
      EXPECT_EQ(b->programMapEntry(0)->name, "Night Drive") << "read again";
    }
  }
}

// This instance's Cut of Round Bass, its Paste into "Other" and OK, as the user makes them,
// with the other instance's Save As before the Cut or between the Cut and the Paste. Before
// it, the Cut is refused and, made again on the library read again, carries Round Bass
// without the number; after it, the OK that takes Round Bass out is refused. The group holds
// number 0 once.
TEST_F(TwoInstances, ACutAndPasteNeverGivesTheGroupANumberTwice) {
  for (const bool beforeTheCut : {true, false}) {
    SCOPED_TRACE(beforeTheCut ? "the other's Save As before the Cut" : "the other's Save As after the Cut");
    const std::string data = folder(beforeTheCut ? "data 2" : "data 3");
    const std::unique_ptr<PatchLibrary> b = readWithOtherCategory(data);
    if (beforeTheCut) takeNumberZeroElsewhere(data);
    int kind = b->copyToClipboard({0}, {0}, {0});
    std::vector<std::string> told = said(*b);
    if (kind < 0) kind = b->copyToClipboard({0}, {0}, {0});
    ASSERT_EQ(kind, 2);
    said(*b);
    ASSERT_TRUE(b->removePatch(0, 0, 0));
    if (!beforeTheCut) takeNumberZeroElsewhere(data);
    ASSERT_EQ(b->pasteDump(b->clipboardPath(), kind, 0, 1), 1);
    said(*b);
    EXPECT_EQ(b->sync(), beforeTheCut);
    if (!beforeTheCut) told = said(*b);
    EXPECT_EQ(told, std::vector<std::string>{beforeTheCut ? PatchLibrary::kChangedElsewhere
                                                          : PatchLibrary::kChangedElsewhereKept});
    EXPECT_EQ(holdersOnDisk(data, 0), std::vector<std::string>{"Night Drive"});
  }
}

// Processes: two others each add patches to one category, both having read the library
// before either wrote; every patch of both is listed afterwards.
TEST_F(TwoInstances, TwoProcessesAddingPatchesLoseNone) {
  constexpr int kEach = 12;
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = fork();
    ASSERT_GE(children[i], 0);
    if (children[i] == 0) {
      int status = 0;
      {
        PatchLibrary lib(folder(), '/');
        char byte = 'r';
        if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(2);
        for (int k = 0; k < kEach; ++k)
          if (!saveNew(lib, "Process " + std::to_string(i) + " patch " + std::to_string(k), 0.1 + 0.01 * k + 0.5 * i))
            status = 1;
      }
      _exit(status);
    }
  }
  char byte;
  for (int i = 0; i < 2; ++i) ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  for (pid_t child : children) {
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  const auto disk = onDisk();
  EXPECT_EQ(disk.size(), 3u + 2 * kEach);
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < kEach; ++k)
      EXPECT_EQ(disk.count("Factory/Basics/Process " + std::to_string(i) + " patch " + std::to_string(k)), 1u);
}

// --- reports ---------------------------------------------------------------------------

// A report says what was added, and nothing that adds nothing reports success.
TEST_F(LibraryDisk, ReportsSayWhatWasAdded) {
  const std::string header = "Quorvane 3970 Version 1.0 Dump\n";
  const std::string twoCategories = "Category Dump: A\nStart Patch: P\n" + soundText("P", 0.5) +
                                    "End Patch: P\nEnd Category Dump: A\nCategory Dump: B\nEnd Category Dump: B\n";
  const struct {
    bool paste;
    int type;
    std::string text;
    int added;  // groups imported, or items pasted
    std::size_t newGroups;
    const char* report;
  } cases[] = {
      {false, 0, header + "Multi Category: 2\n\n" + twoCategories + "End Multi Category: \n", 1, 1, "2 Categories imported"},
      {false, 0, header + "Multi Category: 0\nG\nEnd Multi Category: G\n", 0, 0,
       "The imported file contained nothing to import."},
      {false, 0, header + "Multi Group: 0\nEnd Multi Group:\n", 0, 0, "The imported file contained nothing to import."},
      {true, 1, header + "Multi Category: 2\n\n" + twoCategories + "End Multi Category: \n", 2, 0, "2 Categories pasted"},
      {true, 1, header + "Multi Category: 0\nG\nEnd Multi Category: G\n", 0, 0, "The clipboard contained nothing to paste."},
      {true, 2, header + "Multi Patch: 0\nG\nC\nEnd Multi Patch: G - C\n", 0, 0, "The clipboard contained nothing to paste."},
      {true, 0, header + "Multi Group: 1\nGroup Dump: Empty\nEnd Group Dump: Empty\nEnd Multi Group:\n", 0, 0,
       "The clipboard contained nothing to paste."},
  };
  PatchLibrary lib(folder(), '/');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(platform::writeBinaryFile(folder() + "in.dump", c.text));
    const std::size_t groups = lib.groups.size();
    said(lib);
    const int added = c.paste ? lib.pasteDump(folder() + "in.dump", c.type, 0, 0) : lib.importDump(folder() + "in.dump", false);
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(lib.groups.size(), groups + c.newGroups);
    EXPECT_EQ(said(lib), std::vector<std::string>{c.report});
  }
}

// --- a failing disk ------------------------------------------------------------------------

// Every change that writes the library, against a disk that fails at one write (and at
// every write from one on), for each of its writes in turn: a fresh library afterwards
// reads every sound that was there before, plus the new one where the change succeeded.
TEST_F(LibraryDisk, AFailingDiskNeverLosesASound) {
  // Sounds told apart by their coarse tuning.
  const auto soundSet = [](const PatchLibrary& lib) {
    std::set<double> out;
    for (const auto& g : lib.groups)
      for (const auto& c : g->categories)
        for (const auto& p : c->patches)
          for (const PatchParam& q : p->params)
            if (q.key == kVo1c) out.insert(q.realValue);
    return out;
  };
  const struct {
    const char* what;
    double adds;      // the sound the change adds, 0 for none
    double replaces;  // the sound it replaces, 0 for none
    std::function<bool(PatchLibrary&, const std::string&)> change;
  } changes[] = {
      {"the patch manager's OK after moves and renames", 0, 0,
       [](PatchLibrary& lib, const std::string&) {
         lib.moveGroup(1, 0);
         lib.movePatch(1, 0, 2, 0);
         lib.renameCategory(0, 1, "Spare Renamed");
         lib.setDirty(1);
         return lib.sync();
       }},
      {"paste of a group, then OK", 0.95, 0,
       [](PatchLibrary& lib, const std::string& data) {
         platform::writeBinaryFile(data + "clipboard", groupDump({{"Pasted", {{"Pc", {"Pp"}}}}}));
         lib.pasteDump(data + "clipboard", 0, 0, 0);
         lib.groups.back()->categories[0]->patches[0]->setParam(kPatchParamReal, kVo1c, 0, 0.95, 0);
         return lib.sync();
       }},
      {"import of a patch dump, then OK", 0.96, 0,
       [](PatchLibrary& lib, const std::string& data) {
         platform::writeBinaryFile(data + "in.dump", "Quorvane 3970 Version 1.0 Dump\nMulti Patch: 1\nG\nC\nStart Patch: I\n" +
                                                        soundText("I", 0.96) + "End Patch: I\nEnd Multi Patch: G - C\n");
         lib.importDump(data + "in.dump", true);
         return lib.sync();
       }},
      {"save as: a new patch, then its sound", 0.97, 0,
       [](PatchLibrary& lib, const std::string&) {
         lib.selectGroup(1);
         return saveNew(lib, "Saved As", 0.97) != nullptr;
       }},
      {"save: a patch's new sound over its old one", 0.98, 0.31,
       [](PatchLibrary& lib, const std::string&) {
         Patch& first = *lib.groups[0]->categories[0]->patches[0];
         giveSound(first, 0.98);
         return lib.writePatch(first);
       }},
  };
  // The folder every run starts from: two groups of two categories, twelve sounds.
  const std::string start = folder("start");
  {
    fs::create_directories(start);
    ASSERT_TRUE(platform::writeBinaryFile(
        start + "defaultLibrary", groupDump({{"One", {{"Basses", {"B1", "B2", "B3"}}, {"Leads", {"L1", "L2", "L3"}}}},
                                             {"Two", {{"Pads", {"P1", "P2", "P3"}}, {"Spare", {"S1", "S2", "S3"}}}}})));
    PatchLibrary install(start, '/');
  }
  const std::set<double> before = soundSet(PatchLibrary(start, '/'));
  ASSERT_EQ(before.size(), 12u);
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    const std::string data = folder("run");
    const auto fresh = [&] {
      fs::remove_all(data);
      fs::copy(start, data, fs::copy_options::recursive);
    };
    fresh();
    long writes = 0;
    {
      PatchLibrary lib(data, '/');
      const long from = hl::fileWrites();
      ASSERT_TRUE(c.change(lib, data));
      writes = hl::fileWrites() - from;
    }
    ASSERT_GT(writes, 0);
    for (int count : {1, -1}) {
      for (long n = 0; n < writes; ++n) {
        SCOPED_TRACE("write " + std::to_string(n) + (count < 0 ? " and after" : " alone") + " fails");
        fresh();
        bool done = false;
        {
          PatchLibrary lib(data, '/');
          hl::failFileWrites(static_cast<int>(n), count);
          done = c.change(lib, data);
          hl::failFileWrites(-1);
        }
        const std::set<double> after = soundSet(PatchLibrary(data, '/'));
        for (double sound : before) {
          if (sound == c.replaces && done) continue;
          EXPECT_EQ(after.count(sound), 1u) << "lost the sound " << sound;
        }
        if (c.adds > 0) {
          EXPECT_EQ(after.count(c.adds), done ? 1u : 0u) << "the new sound";
        }
      }
    }
  }
}

}  // namespace
