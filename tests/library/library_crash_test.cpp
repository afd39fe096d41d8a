// Every write of the library ended as a dying process ends (a crash of the host, a power cut):
// a child process makes the write and ends at once just before its k-th change to the disk,
// for every k, without destructors or rollback. The next start on that folder then finds
// the library as it was before the write or as it is after it, whole: every sound listed
// once, in its old or its new place, every list naming files that hold what it says, every
// program number held as before or as after, nothing left under a temporary's or an aside's
// name, and a word to the user when it completed or undid a change.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>

#include "library/journaled_write.h"
#include "platform/files.h"
#include "tests/library/library_fixture.h"

namespace {

using qvtest::describe;
using qvtest::LibraryFolder;
using qvtest::said;
namespace fs = std::filesystem;
namespace hl = platform::headless;

constexpr uint32_t kVo1c = 0x766F3163;  // "vo1c": tells sounds apart
constexpr const char* kRescue = "libraryrescue.kvx";

// Two groups of two categories of three sounds, each sound told apart; the first patch of
// each category holds a MIDI program number.
std::string startArchive() {
  std::string d = "Quorvane 3970 Version 1.0 Dump\nMulti Group: 2\n";
  double coarse = 0.30;
  int slot = 0;
  for (const char* group : {"One", "Two"}) {
    d += std::string("Group Dump: ") + group + "\n";
    for (const char* category : {"A", "B"}) {
      d += std::string("Category Dump: ") + group + category + "\n";
      for (int i = 0; i < 3; ++i) {
        Patch p;
        p.name = std::string(group) + category + std::to_string(i);
        p.setParam(kPatchParamReal, kVo1c, 0, coarse += 0.01, 0);
        if (i == 0) p.programSlot = slot++ % 2;
        d += "Start Patch: " + p.name + "\n" + p.writeText() + "End Patch: " + p.name + "\n";
      }
      d += std::string("End Category Dump: ") + group + category + "\n";
    }
    d += std::string("End Group Dump: ") + group + "\n";
  }
  return d + "End Multi Group:\n";
}

// A patch of the current category with a sound of its own, as Save As collects it.
Patch soundOf(const std::string& name, double coarse, int32_t slot = -1) {
  Patch p;
  p.name = name;
  p.programSlot = slot;
  p.setParam(kPatchParamReal, kVo1c, 0, coarse, 0);
  return p;
}

Patch& patchAt(PatchLibrary& lib, int g, int c, int p) {
  return *lib.groups[static_cast<std::size_t>(g)]->categories[static_cast<std::size_t>(c)]->patches[static_cast<std::size_t>(p)];
}

// The patch manager's OK after its edits.
void ok(PatchLibrary& lib) { lib.syncWithRescue(lib.folder + kRescue); }

struct Write {
  const char* what;
  std::function<void(PatchLibrary&)> change;  // none: the write is the first start itself
  bool shipped = false;                       // the first start without an archive of its own
};

const Write kWrites[] = {
    {"the first start's install", nullptr},
    {"the first start's install of the shipped library", nullptr, true},
    {"Move Down of a patch, OK",
     [](PatchLibrary& lib) {
       lib.movePatch(0, 0, 1, 2);
       lib.groups[0]->categories[0]->setDirty(1);
       ok(lib);
     }},
    {"Move Up of a group, OK",
     [](PatchLibrary& lib) {
       lib.moveGroup(1, 0);
       lib.setDirty(1);
       ok(lib);
     }},
    {"Move Down of a category, OK",
     [](PatchLibrary& lib) {
       lib.moveCategory(0, 0, 1);
       lib.groups[0]->setDirty(1);
       ok(lib);
     }},
    {"Delete of a patch, OK",
     [](PatchLibrary& lib) {
       lib.removePatch(0, 1, 0);
       lib.groups[0]->categories[1]->setDirty(1);
       ok(lib);
     }},
    {"Delete of a group, OK",
     [](PatchLibrary& lib) {
       lib.removeGroup(0);
       lib.setDirty(1);
       ok(lib);
     }},
    {"Cut, Paste into another group, OK",
     [](PatchLibrary& lib) {
       lib.copyToClipboard({}, {}, {1});
       lib.removePatch(0, 0, 1);
       lib.groups[0]->categories[0]->setDirty(1);
       lib.pasteDump(lib.clipboardPath(), lib.readClipboardType(), 1, 1);
       ok(lib);
     }},
    {"Rename of a patch and a category, OK",
     [](PatchLibrary& lib) {
       lib.renamePatch(1, 0, 2, "Renamed");
       lib.renameCategory(1, 1, "Renamed Too");
       ok(lib);
     }},
    {"Import, OK",
     [](PatchLibrary& lib) {
       lib.importDump(lib.folder + "defaultLibrary", true);
       ok(lib);
     }},
    {"New Group", [](PatchLibrary& lib) { lib.addGroup("Fresh", "First"); }},
    {"New Category", [](PatchLibrary& lib) { lib.addCategory(*lib.groups[1], "Fresh"); }},
    {"Save As of a new patch", [](PatchLibrary& lib) { lib.addPatch(soundOf("Saved As", 0.91)); }},
    {"Save As of a new patch with a number a patch of its category holds",
     [](PatchLibrary& lib) { lib.addPatch(soundOf("Saved As", 0.92, 0), &patchAt(lib, 0, 0, 0)); }},
    {"Save As of a new patch with a number a patch of another category holds",
     [](PatchLibrary& lib) {
       lib.selectCategory(0);
       lib.addPatch(soundOf("Saved As", 0.93, 1), &patchAt(lib, 0, 1, 0));
     }},
    // As storeEngine makes it: the library hands the number over in the write.
    {"Save As in place with a number a patch of another category holds",
     [](PatchLibrary& lib) {
       Patch& target = patchAt(lib, 0, 0, 2);
       target.setParam(kPatchParamReal, kVo1c, 0, 0.94, 0);
       EXPECT_TRUE(lib.writePatch(target, 1, &patchAt(lib, 0, 1, 0)));
       EXPECT_EQ(lib.programMapEntry(1), &target);
     }},
    {"Save As in place with a number a patch of an earlier category holds",
     [](PatchLibrary& lib) {
       Patch& target = patchAt(lib, 0, 1, 2);
       target.setParam(kPatchParamReal, kVo1c, 0, 0.96, 0);
       EXPECT_TRUE(lib.writePatch(target, 0, &patchAt(lib, 0, 0, 0)));
       EXPECT_EQ(lib.programMapEntry(0), &target);
     }},
    {"Save",
     [](PatchLibrary& lib) {
       Patch& target = patchAt(lib, 1, 1, 1);
       target.setParam(kPatchParamReal, kVo1c, 0, 0.95, 0);
       lib.writePatch(target);
     }},
};

class LibraryCrash : public LibraryFolder {
 protected:
  // The folders on a RAM disk where the machine has one: the writes flush thousands of
  // times, which there costs nothing.
  void SetUp() override {
    LibraryFolder::SetUp();
    if (fs::is_directory("/dev/shm")) {
      fs::remove_all(root_);
      root_ = fs::path("/dev/shm") / ("qv_library_crash_" + std::to_string(getpid()));
      fs::remove_all(root_);
      fs::create_directories(root_);
    }
  }
  void TearDown() override {
    hl::cutShortAtChange(-1);
    if (root_.string().rfind("/dev/shm/", 0) == 0) fs::remove_all(root_);
    LibraryFolder::TearDown();
  }

  // A folder of the test's, made anew.
  std::string fresh(const std::string& name) {
    const std::string data = folder(name);
    fs::remove_all(data);
    fs::create_directories(data);
    return data;
  }
  // The folder a write starts from: the library installed from the start archive, or for
  // the first start only the archive.
  std::string startFolder(const Write& w) {
    const std::string data = fresh("start");
    if (!w.shipped) {
      EXPECT_TRUE(platform::writeBinaryFile(data + "defaultLibrary", startArchive()));
    }
    if (w.change) {
      PatchLibrary install(data, '/');
      EXPECT_TRUE(said(install).empty());
    }
    return data;
  }
  // The write in a library started on data (the first start: the start itself), ended just
  // before its change k when k is not -1. Returns the number of changes it made.
  static long make(const Write& w, const std::string& data, long k) {
    if (!w.change) {
      const long from = hl::diskChanges();
      hl::cutShortAtChange(k);
      PatchLibrary lib(data, '/');
      return hl::diskChanges() - from;
    }
    PatchLibrary lib(data, '/');
    lib.selectGroup(0);
    const long from = hl::diskChanges();
    hl::cutShortAtChange(k);
    w.change(lib);
    return hl::diskChanges() - from;
  }
};

// What a start finds: the tree, with every patch's record and program number.
std::string stateOf(const PatchLibrary& lib) { return describe(lib); }

// What lists and files say against each other, and what is left over: empty when they agree.
std::string disagreements(const PatchLibrary& lib, const std::string& data) {
  std::string out;
  std::set<std::string> listed{"Recovered"};
  for (const auto& g : lib.groups) {
    listed.insert(g->folderName);
    std::set<std::string> files{"catagoryList"};
    for (const auto& c : g->categories) {
      files.insert(c->folderName);
      std::set<std::string> own{"patchList"};
      for (const auto& p : c->patches) {
        if (p->stamp.state != DiskState::Read) out += " unread:" + p->filePath();
        own.insert(p->fileName + ".kvx");
      }
      for (const platform::FolderEntry& e : platform::listFolder(c->folderPath()))
        if (!own.count(e.name)) out += " unlisted:" + c->folderPath() + "/" + e.name;
    }
    for (const platform::FolderEntry& e : platform::listFolder(g->folderPath()))
      if (!files.count(e.name)) out += " unlisted:" + g->folderPath() + "/" + e.name;
  }
  for (const platform::FolderEntry& e : platform::listFolder(data))
    if (e.kind == platform::FolderEntry::Kind::Folder && !listed.count(e.name)) out += " unlisted:" + e.name;
  for (const auto& e : fs::recursive_directory_iterator(data))
    if (e.path().filename().string().front() == platform::kOwnNameMark[0]) out += " left:" + e.path().string();
  return out;
}

TEST_F(LibraryCrash, EveryWriteEndedBeforeAnyChangeStartsAgainOldOrNewWhole) {
  for (const Write& w : kWrites) {
    SCOPED_TRACE(w.what);
    const std::string start = startFolder(w);
    // The state before (for the first start: what a start installs when nothing stops it)
    // and after, and the changes the write makes to the disk.
    const std::string data = folder("run");
    const auto copyStart = [&] {
      fs::remove_all(data);
      fs::copy(start, data, fs::copy_options::recursive);
    };
    copyStart();
    const std::string before = w.change ? stateOf(PatchLibrary(data, '/')) : "";
    const long changes = make(w, data, -1);
    const std::string after = stateOf(PatchLibrary(data, '/'));
    ASSERT_GT(changes, 0);
    ASSERT_NE(before, after) << "the write changes the library";
    for (long k = 0; k < changes; ++k) {
      SCOPED_TRACE("ended before change " + std::to_string(k) + " of " + std::to_string(changes));
      copyStart();
      std::fflush(nullptr);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        make(w, data, k);
        _exit(0);  // not reached: the write has more changes than k
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      ASSERT_EQ(WEXITSTATUS(status), hl::kCutShortExitStatus);

      const bool cutShort = JournaledWrite::pending(data);
      PatchLibrary next(data, '/');
      const std::vector<std::string> told = said(next);
      const std::string now = stateOf(next);
      // The first start installs the library whole when it finds none.
      const bool isBefore = w.change ? now == before : false, isAfter = now == after;
      EXPECT_TRUE(isBefore || isAfter) << "neither the old library nor the new one";
      EXPECT_EQ(disagreements(next, data), "");
      if (!cutShort) {
        EXPECT_TRUE(told.empty()) << told[0];
      } else {
        ASSERT_EQ(told.size(), 1u);
        if (told[0] == JournaledWrite::kCompleted) {
          EXPECT_TRUE(isAfter);
        } else {
          EXPECT_EQ(told[0], JournaledWrite::kUndone);
          EXPECT_TRUE(isBefore || !w.change);
        }
      }
      PatchLibrary again(data, '/');
      EXPECT_TRUE(said(again).empty()) << "said once";
      EXPECT_EQ(stateOf(again), now);
    }
  }
}

// A journal the library did not write as it stands (a hand edit, a damaged disk): every start
// says so with its path, leaves it and the folder as they are (temporaries included, which
// may be its write's), and carries nothing out, neither what it names inside the data folder
// nor what it names outside.
TEST_F(LibraryCrash, AJournalThatCannotBeReadIsToldAndLeftAsItIs) {
  const std::string data = fresh("data");
  ASSERT_TRUE(platform::writeBinaryFile(data + "defaultLibrary", startArchive()));
  { PatchLibrary install(data, '/'); }
  const std::string outside = fresh("outside");
  ASSERT_TRUE(platform::writeBinaryFile(outside + "mine", "mine"));
  const std::string header = "Quorvane 3970 library journal 1\n";
  const struct {
    const char* what;
    const char* name;
    std::string text;
  } journals[] = {
      {"not a journal", JournaledWrite::kFileName, "Hello\n"},
      {"cut short", JournaledWrite::kCommittedFileName, header + "C\nI\t0/0/~0.kvx.new0000000000000000-1\t0/0/0.kvx\n"},
      {"a path out of the data folder", JournaledWrite::kCommittedFileName, header + "C\nR\t../outside/mine\nend\n"},
      {"a whole path", JournaledWrite::kFileName, header + "A\t" + outside + "mine\t0/0/~x.new0000000000000000-1\nC\nend\n"},
      {"a move into place before the commit", JournaledWrite::kFileName, header + "I\t0/0/0.kvx\t0/0/1.kvx\nC\nend\n"},
  };
  const std::string temporary = platform::writeTemporary(data + "0/0/0.kvx", "a write's", false);
  ASSERT_FALSE(temporary.empty());
  for (const auto& j : journals) {
    SCOPED_TRACE(j.what);
    ASSERT_TRUE(platform::writeBinaryFile(data + j.name, j.text));
    const auto before = qvtest::filesOf(data);
    for (int start = 0; start < 2; ++start) {
      PatchLibrary lib(data, '/');
      EXPECT_EQ(said(lib), std::vector<std::string>{JournaledWrite::kUnreadable + data + j.name});
      EXPECT_EQ(qvtest::filesOf(data), before);
      EXPECT_TRUE(fs::exists(outside + "mine"));
    }
    ASSERT_TRUE(platform::removeFile(data + j.name));
  }
}

}  // namespace
