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
#include <cmath>
#include <map>
#include <cstring>
#include <functional>
#include <optional>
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

Patch& patchAt(const PatchLibrary& lib, int g, int c, int p) {
  return *lib.groups[static_cast<std::size_t>(g)]->categories[static_cast<std::size_t>(c)]->patches[static_cast<std::size_t>(p)];
}

// The patch manager's OK after its edits.
void ok(PatchLibrary& lib) { lib.syncWithRescue(lib.folder + kRescue); }

struct Write {
  const char* what;
  std::function<void(PatchLibrary&)> change;  // none: the write is the first start itself
  bool shipped = false;                       // the first start without an archive of its own
  // What the library shows once the write is made, beyond being another library.
  std::function<void(const PatchLibrary&)> made = {};
  // The clipboard is written first, a write of its own: completed, it leaves the library as
  // it was.
  bool clipboardFirst = false;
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
       // As the patch manager cuts: the patch leaves its list only once the clipboard holds it.
       if (lib.copyToClipboard({0}, {0}, {1}) < 0) return;
       lib.removePatch(0, 0, 1);
       lib.groups[0]->categories[0]->setDirty(1);
       lib.pasteDump(lib.clipboardPath(), lib.readClipboardType(), 1, 1);
       ok(lib);
     },
     false,
     [](const PatchLibrary& lib) {
       const auto& from = lib.groups[0]->categories[0]->patches;
       const auto& into = lib.groups[1]->categories[1]->patches;
       EXPECT_TRUE(std::none_of(from.begin(), from.end(), [](const auto& p) { return p->name == "OneA1"; }));
       EXPECT_TRUE(std::any_of(into.begin(), into.end(), [](const auto& p) { return p->name == "OneA1"; }));
     },
     true},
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
       lib.writePatch(target, 1, &patchAt(lib, 0, 1, 0));
     },
     false,
     [](const PatchLibrary& lib) { EXPECT_EQ(lib.groups[0]->programMap[1], &patchAt(lib, 0, 0, 2)); }},
    {"Save As in place with a number a patch of an earlier category holds",
     [](PatchLibrary& lib) {
       Patch& target = patchAt(lib, 0, 1, 2);
       target.setParam(kPatchParamReal, kVo1c, 0, 0.96, 0);
       lib.writePatch(target, 0, &patchAt(lib, 0, 0, 0));
     },
     false,
     [](const PatchLibrary& lib) { EXPECT_EQ(lib.groups[0]->programMap[0], &patchAt(lib, 0, 1, 2)); }},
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
    hl::failRenamesAt({});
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
  // Makes `to` a copy of the folder `from`.
  void copyFolder(const std::string& from, const std::string& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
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
  // What a write did: its changes to the disk, its renames, and the changes that were the
  // renames the disk refused (all counted from the write's first).
  struct Made {
    long changes = 0;
    long renames = 0;
    std::vector<long> refusedAt;
  };
  // The write in a library started on data (the first start: the start itself) on a disk that
  // refuses the renames numbered in `refused` (of the write's own, from 0), ended just before
  // its change k when k is not -1: with Exit the process ends there, with Freeze it goes on
  // and the disk holds what it had done by then.
  static Made make(const Write& w, const std::string& data, long k, hl::CutShort how = hl::CutShort::Exit,
                   std::vector<long> refused = {}) {
    std::optional<PatchLibrary> lib;
    if (w.change) {
      lib.emplace(data, '/');
      lib->selectGroup(0);
    }
    const long changes = hl::diskChanges(), renames = hl::renamesMade();
    hl::failRenamesAt(std::move(refused));
    hl::cutShortAtChange(k, how);
    if (w.change)
      w.change(*lib);
    else
      lib.emplace(data, '/');
    Made m{hl::diskChanges() - changes, hl::renamesMade() - renames, hl::refusedRenameChanges()};
    for (long& at : m.refusedAt) at -= changes;
    hl::cutShortAtChange(-1);
    hl::failRenamesAt({});
    return m;
  }
  static Made makeOn(const Write& w, const std::string& data, std::vector<long> refused, long endAt) {
    return make(w, data, endAt, hl::CutShort::Freeze, std::move(refused));
  }
  // Which of a write's renames (numbered from 0) move something into place: those after its
  // journal's commit, but the journal's own.
  static std::vector<long> movesIntoPlace(const Write& w, const std::string& data) {
    hl::recordDiskEvents(true);
    makeOn(w, data, {}, -1);
    hl::recordDiskEvents(false);
    std::vector<long> into;
    long n = 0;
    bool committed = false;
    for (const hl::DiskEvent& e : hl::diskEvents()) {
      if (e.kind != hl::DiskEvent::Kind::Rename) continue;
      const bool journal = e.to.find(JournaledWrite::kFileName) != std::string::npos;
      if (journal) committed = e.to.ends_with(JournaledWrite::kCommittedFileName);
      else if (committed) into.push_back(n);
      ++n;
    }
    return into;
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

// The next start on data finds the library before the write (none for a first start) or
// after it, whole, and says which when it finished a journal; the start after it says
// nothing more and finds the same.
void expectWholeAfterTwoStarts(const std::string& data, const Write& w, const std::string& before,
                               const std::string& after) {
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
      EXPECT_TRUE(isAfter || (isBefore && w.clipboardFirst));
    } else {
      EXPECT_EQ(told[0], JournaledWrite::kUndone);
      EXPECT_TRUE(isBefore || !w.change);
    }
  }
  PatchLibrary again(data, '/');
  EXPECT_TRUE(said(again).empty()) << "said once";
  EXPECT_EQ(stateOf(again), now);
}

TEST_F(LibraryCrash, EveryWriteEndedBeforeAnyChangeStartsAgainOldOrNewWhole) {
  for (const Write& w : kWrites) {
    SCOPED_TRACE(w.what);
    const std::string start = startFolder(w);
    // The state before (for the first start: what a start installs when nothing stops it)
    // and after, and the changes the write makes to the disk.
    const std::string data = folder("run");
    copyFolder(start, data);
    const std::string before = w.change ? stateOf(PatchLibrary(data, '/')) : "";
    const long changes = make(w, data, -1).changes;
    const PatchLibrary made(data, '/');
    const std::string after = stateOf(made);
    ASSERT_GT(changes, 0);
    ASSERT_NE(before, after) << "the write changes the library";
    if (w.made) w.made(made);
    for (long k = 0; k < changes; ++k) {
      SCOPED_TRACE("ended before change " + std::to_string(k) + " of " + std::to_string(changes));
      copyFolder(start, data);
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
      expectWholeAfterTwoStarts(data, w, before, after);
    }
  }
}

// Where a process is ended, of the changes from `first` to `end` (exclusive): each one, but
// for the many alike changes of a write of many files (the first start's install) where only
// the first and last few (where its phases begin and end) and a few between them.
std::vector<long> endsIn(long first, long end, long edge) {
  constexpr long kBetween = 3;
  std::vector<long> at;
  for (long k = first; k < end; ++k)
    if (end - first <= 2 * edge + kBetween || k < first + edge || k >= end - edge ||
        (k - first - edge) % ((end - first - 2 * edge) / kBetween) == 0)
      at.push_back(k);
  return at;
}

class LibraryRefusal : public LibraryCrash, public ::testing::WithParamInterface<std::size_t> {};

// A disk that refuses a rename now and then (on Windows, a file another program holds open):
// a write whose move into place is refused takes itself back, and so may refuse a rename of
// its own taking back too, or end (the process dies) anywhere in it, and the start that
// finishes its journal may end anywhere as well. Wherever it ends, and however often the
// journal is carried out again, the library comes back as it was or as the write made it,
// whole: a taking back is never taken for a step of the write.
TEST_P(LibraryRefusal, ARefusedMoveIntoPlaceIsTakenBackWholeWhereverTheTakingBackEnds) {
  const Write& w = kWrites[GetParam()];
  SCOPED_TRACE(w.what);
  const std::string start = startFolder(w);
  const std::string data = folder("run"), ended = folder("ended");
  copyFolder(start, data);
  const std::string before = w.change ? stateOf(PatchLibrary(data, '/')) : "";
  copyFolder(start, data);
  const std::vector<long> intos = movesIntoPlace(w, data);
  const std::string after = stateOf(PatchLibrary(data, '/'));
  // The shipped library's install writes a hundred files, each start reads them all.
  const long edge = w.shipped ? 3 : 10;
  for (const long into : intos) {
    SCOPED_TRACE("rename " + std::to_string(into) + " (a move into place) refused");
    copyFolder(start, data);
    const Made alone = makeOn(w, data, {into}, -1);
    expectWholeAfterTwoStarts(data, w, before, after);
    ASSERT_EQ(alone.refusedAt.size(), 1u);
    for (long later = into + 1; later < alone.renames; ++later) {
      SCOPED_TRACE("and rename " + std::to_string(later));
      copyFolder(start, data);
      makeOn(w, data, {into, later}, -1);
      expectWholeAfterTwoStarts(data, w, before, after);
    }
    for (const long k : endsIn(alone.refusedAt[0] + 1, alone.changes, edge)) {
      SCOPED_TRACE("ended before change " + std::to_string(k) + " of " + std::to_string(alone.changes));
      copyFolder(start, ended);
      makeOn(w, ended, {into}, k);
      // The start that finishes the journal, ended before each of its own changes.
      const long from = hl::diskChanges();
      copyFolder(ended, data);
      { PatchLibrary recovering(data, '/'); }
      const long recovery = hl::diskChanges() - from;
      for (const long m : endsIn(0, recovery + 1, edge)) {
        SCOPED_TRACE("its next start ended before change " + std::to_string(m) + " of " + std::to_string(recovery));
        copyFolder(ended, data);
        if (m < recovery) {
          hl::cutShortAtChange(m, hl::CutShort::Freeze);
          { PatchLibrary recovering(data, '/'); }
          hl::cutShortAtChange(-1);
        }
        expectWholeAfterTwoStarts(data, w, before, after);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWrite, LibraryRefusal, ::testing::Range<std::size_t>(0, std::size(kWrites)));

// A journal carried out once, up to its own removal, then carried out again (its removal was
// cut short, or refused): the second run changes nothing, whatever the journal was, also one
// a taking back ended before any of its changes left.
TEST_F(LibraryCrash, AJournalCarriedOutAgainChangesNothing) {
  const auto withoutJournals = [](const std::string& data) {
    auto files = qvtest::filesOf(data);
    for (const char* j : {JournaledWrite::kFileName, JournaledWrite::kCommittedFileName, JournaledWrite::kUndoingFileName})
      files.erase(j);
    return files;
  };
  for (const Write& w : kWrites) {
    if (!w.change) continue;  // the first start's install: the crash tables above
    SCOPED_TRACE(w.what);
    const std::string start = startFolder(w), data = folder("run");
    copyFolder(start, data);
    const std::vector<long> intos = movesIntoPlace(w, data);
    for (const long into : intos) {
      SCOPED_TRACE("rename " + std::to_string(into) + " (a move into place) refused");
      copyFolder(start, data);
      const Made alone = makeOn(w, data, {into}, -1);
      for (long k = alone.refusedAt[0] + 1; k <= alone.changes; ++k) {
        SCOPED_TRACE("ended before change " + std::to_string(k) + " of " + std::to_string(alone.changes));
        copyFolder(start, data);
        makeOn(w, data, {into}, k < alone.changes ? k : -1);
        if (!JournaledWrite::pending(data)) continue;
        const std::string journal = JournaledWrite::pendingPath(data);
        // Once, ended just before its last change: the journal's removal.
        const long from = hl::diskChanges();
        const std::string ended = folder("ended");
        copyFolder(data, ended);
        JournaledWrite::recover(ended, '/');
        const long changes = hl::diskChanges() - from;
        ASSERT_GT(changes, 0);
        hl::cutShortAtChange(changes - 1, hl::CutShort::Freeze);
        const JournaledWrite::Recovery first = JournaledWrite::recover(data, '/');
        hl::cutShortAtChange(-1);
        ASSERT_TRUE(JournaledWrite::pending(data));
        const auto once = withoutJournals(data);
        const JournaledWrite::Recovery again = JournaledWrite::recover(data, '/');
        EXPECT_EQ(again.outcome, first.outcome);
        EXPECT_FALSE(JournaledWrite::pending(data));
        EXPECT_EQ(withoutJournals(data), once) << "carried out again from " << journal;
      }
    }
  }
}

// No crash of a process shows a flush that is missing: a power cut does. In every write of the
// table, what a move takes along that the write wrote is on the disk before it moves; the
// folders of the moves aside are flushed before the commit says they are made, the commit
// before anything goes into place, and the moves into place before an old content goes.
TEST_F(LibraryCrash, EveryWriteFlushesWhatAMoveReliesOnBeforeTheMove) {
  using Kind = hl::DiskEvent::Kind;
  const auto folderOf = [](const std::string& path) { return path.substr(0, path.find_last_of('/')); };
  const auto within = [](const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
  };
  for (const Write& w : kWrites) {
    SCOPED_TRACE(w.what);
    const std::string start = startFolder(w), data = folder("run");
    copyFolder(start, data);
    hl::recordDiskEvents(true);
    make(w, data, -1);
    hl::recordDiskEvents(false);
    std::map<std::string, bool> written;  // where each file the write wrote is now: flushed?
    std::set<std::string> unflushed;       // the folders of the moves of the phase running
    bool intoPlace = false, commitLasts = true;
    for (const hl::DiskEvent& e : hl::diskEvents()) {
      switch (e.kind) {
        case Kind::Write: written[e.path] = e.flushed; break;
        case Kind::FlushFile:
          if (written.count(e.path)) written[e.path] = true;
          break;
        case Kind::FlushFolder:
          unflushed.erase(e.path);
          commitLasts = commitLasts || e.path == folderOf(data);
          break;
        case Kind::Remove:
          EXPECT_TRUE(!intoPlace || unflushed.empty()) << e.path << " removed before the moves into place last";
          written.erase(e.path);
          break;
        case Kind::Rename: {
          for (const auto& [path, flushed] : written)
            EXPECT_TRUE(flushed || !within(path, e.path)) << path << " moved before it was on the disk";
          std::map<std::string, bool> moved;
          for (const auto& [path, flushed] : written)
            moved[within(path, e.path) ? e.to + path.substr(e.path.size()) : path] = flushed;
          written = std::move(moved);
          EXPECT_TRUE(commitLasts) << e.to << " moved before the commit lasts";
          if (e.to.ends_with(std::string("/") + JournaledWrite::kFileName)) {  // a journaled write begins
            intoPlace = false;
            unflushed.clear();
          } else if (e.to.ends_with(JournaledWrite::kCommittedFileName)) {
            EXPECT_TRUE(unflushed.empty()) << "committed before the moves aside last: " << *unflushed.begin();
            intoPlace = true;
            commitLasts = false;
          } else {
            unflushed.insert(folderOf(e.path));
            unflushed.insert(folderOf(e.to));
          }
          break;
        }
        case Kind::MakeFolder:
        case Kind::RemoveFolder: break;
      }
    }
  }
}

// A library as a start reads it is whole: its lists and files agree, no list names an entry
// twice, every sound of the start is there once (where the write put it), and with them the
// sounds given, once each; no group stands in for what could not be read, nor was the
// shipped library installed into it.
void expectWholeLibrary(const std::string& data, const std::vector<double>& added) {
  const PatchLibrary lib(data, '/');
  EXPECT_EQ(disagreements(lib, data), "");
  const auto once = [](std::vector<std::string> names, const char* what) {
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << what << " named twice";
  };
  once(lib.groupNames, "a group");
  std::map<double, int> sounds;
  for (const auto& g : lib.groups) {
    EXPECT_TRUE(g->displayName == "One" || g->displayName == "Two" || g->displayName == "Fresh") << g->displayName;
    once(g->categoryNames, "a category");
    for (const auto& c : g->categories) {
      once(c->patchListNames(), "a patch");
      for (const auto& p : c->patches)
        for (const PatchParam& param : p->params)
          if (param.key == kVo1c) ++sounds[param.realValue];
    }
  }
  std::map<double, int> expected;
  for (int i = 1; i <= 12; ++i) expected[0.30 + 0.01 * i] = 1;
  for (double a : added) expected[a] = 1;
  EXPECT_EQ(sounds.size(), expected.size());
  for (const auto& [sound, count] : expected) {
    const auto it = std::find_if(sounds.begin(), sounds.end(), [&](const auto& s) { return std::abs(s.first - sound) < 1e-9; });
    EXPECT_TRUE(it != sounds.end() && it->second == count) << "the sound " << sound;
  }
}

// Another instance, open all along on the same data folder, while a write of this one ends
// before each of its changes: its Save As, New Group and the patch manager's Cancel first
// finish the journal the write left, and build only on the library it leaves, whole. Where
// the journal cannot be finished (the folder cannot be locked, as when it cannot be written),
// the other instance writes nothing, reads nothing of the half-written tree and says once why;
// once the folder can be written again, its changes go through on the library as it is.
TEST_F(LibraryCrash, AnotherInstanceOpenAllAlongBuildsOnlyOnAWholeLibrary) {
  for (const Write* w : {&kWrites[3], &kWrites[7]}) {  // Move Up of a group; Cut, Paste, OK
    SCOPED_TRACE(w->what);
    const std::string start = startFolder(*w), data = folder("run");
    copyFolder(start, data);
    const long changes = make(*w, data, -1).changes;
    for (const bool unlockable : {false, true})
      for (long k = 0; k < changes; ++k) {
        SCOPED_TRACE(std::string(unlockable ? "the folder cannot be locked; " : "") + "ended before change " +
                     std::to_string(k) + " of " + std::to_string(changes));
        copyFolder(start, data);
        PatchLibrary other(data, '/');
        makeOn(*w, data, {}, k);
        const bool waits = JournaledWrite::pending(data);
        const std::string lock = data + platform::FolderLock::kFileName;
        if (unlockable && waits) {
          fs::remove(lock);
          fs::create_directory(lock);
          const auto before = qvtest::filesOf(data);
          EXPECT_EQ(other.addPatch(soundOf("Saved As", 0.77)), nullptr);
          EXPECT_EQ(other.addGroup("Fresh", "First"), 0);
          EXPECT_TRUE(other.refusedForAnotherInstance());
          said(other);
          other.setDirty(1);
          other.revert();  // reads nothing of the half-written tree
          EXPECT_EQ(said(other), std::vector<std::string>{PatchLibrary::kWaiting + JournaledWrite::pendingPath(data)});
          EXPECT_EQ(other.groupNames, std::vector<std::string>{"User"});
          other.setDirty(1);
          other.revert();
          EXPECT_TRUE(said(other).empty()) << "told once";
          EXPECT_EQ(qvtest::filesOf(data), before);
          fs::remove(lock);  // the folder can be written again
        }
        // As the user makes them: a change refused for another instance's is made again.
        const auto twice = [&](const std::function<bool()>& change) {
          if (change()) return true;
          return other.refusedForAnotherInstance() && change();
        };
        EXPECT_TRUE(twice([&] { return other.addPatch(soundOf("Saved As", 0.77)) != nullptr; }));
        expectWholeLibrary(data, {0.77});
        EXPECT_TRUE(twice([&] { return other.addGroup("Fresh", "First") == 1; }));
        expectWholeLibrary(data, {0.77});
        other.setDirty(1);
        other.revert();
        EXPECT_EQ(stateOf(other), stateOf(PatchLibrary(data, '/')));
        said(other);
      }
  }
}

// A journal the library did not write as it stands (a hand edit, a damaged disk, a link): every
// start says so with its path and how to go on, leaves it and the folder as they are
// (temporaries included, which may be its write's), carries nothing out, neither what it
// names inside the data folder nor what it names outside, and writes nothing while it is
// there.
TEST_F(LibraryCrash, AJournalThatCannotBeReadIsToldAndLeftAsItIs) {
  const std::string data = fresh("data");
  ASSERT_TRUE(platform::writeBinaryFile(data + "defaultLibrary", startArchive()));
  { PatchLibrary install(data, '/'); }
  const std::string outside = fresh("outside");
  ASSERT_TRUE(platform::writeBinaryFile(outside + "mine", "mine"));
  const std::string header = "Quorvane 3970 library journal 2\n";
  // A journal that would remove the file outside, through a link of the data folder; and one
  // outside that would remove a sound of the library.
  const std::string removesOutside = header + "C\nR\tlinked/mine\nend\n";
  ASSERT_TRUE(platform::writeBinaryFile(outside + "journal", header + "C\nR\t0/0/0.kvx\nend\n"));
  const struct {
    const char* what;
    const char* name;
    std::string text;   // the journal's, or empty for a link to outside/journal
    bool linkedFolder;  // "linked" in the data folder is a link to the folder outside
  } journals[] = {
      {"not a journal", JournaledWrite::kFileName, "Hello\n", false},
      {"cut short", JournaledWrite::kCommittedFileName, header + "C\nI\t0/0/~0.kvx.new0000000000000000-1\t0/0/0.kvx\n",
       false},
      {"a path out of the data folder", JournaledWrite::kCommittedFileName, header + "C\nR\t../outside/mine\nend\n",
       false},
      {"a whole path", JournaledWrite::kFileName, header + "A\t" + outside + "mine\t0/0/~x.new0000000000000000-1\nC\nend\n",
       false},
      {"a move into place before the commit", JournaledWrite::kFileName, header + "I\t0/0/0.kvx\t0/0/1.kvx\nC\nend\n",
       false},
      // Written before an undo journal said which moves into place were made.
      {"an undo journal of the first kind", JournaledWrite::kUndoingFileName,
       "Quorvane 3970 library journal 1\nC\nI\t0/0/~0.kvx.new0000000000000000-1\t0/0/0.kvx\nend\n", false},
      {"a path through a link", JournaledWrite::kCommittedFileName, removesOutside, true},
      {"a link to a journal outside", JournaledWrite::kCommittedFileName, "", false},
  };
  const std::string temporary = platform::writeTemporary(data + "0/0/0.kvx", "a write's", false);
  ASSERT_FALSE(temporary.empty());
  for (const auto& j : journals) {
    SCOPED_TRACE(j.what);
    if (j.text.empty())
      fs::create_symlink(outside + "journal", data + j.name);
    else
      ASSERT_TRUE(platform::writeBinaryFile(data + j.name, j.text));
    if (j.linkedFolder) fs::create_directory_symlink(outside, data + "linked");
    const auto before = qvtest::filesOf(data);
    const std::string told = JournaledWrite::kUnreadable + data + j.name + JournaledWrite::kUnreadableHelp;
    for (int start = 0; start < 2; ++start) {
      PatchLibrary lib(data, '/');
      EXPECT_EQ(said(lib), std::vector<std::string>{told});
      // Nothing is written while it is there: a change of several files, nor one file.
      EXPECT_EQ(lib.addGroup("Fresh", "First"), 0);
      EXPECT_TRUE(lib.refusedForAnotherInstance());
      EXPECT_EQ(said(lib), std::vector<std::string>{PatchLibrary::kWaiting + data + j.name +
                                                    JournaledWrite::kUnreadableHelp});
      lib.groups[0]->categories[0]->setDirty(1);
      EXPECT_FALSE(lib.sync());
      EXPECT_EQ(said(lib).size(), 1u);
      EXPECT_EQ(qvtest::filesOf(data), before);
      EXPECT_TRUE(fs::exists(outside + "mine"));
    }
    fs::remove(data + j.name);
    fs::remove(data + "linked");
  }
}

// The three journals a write leaves while what it set aside is still aside: planned (ended
// before its commit), committed (ended before the old contents went) and taking back (a move
// into place refused, ended before its taking back was done). Made unreadable, each stays, and
// nothing its write set aside is removed; moved out of the data folder by the user, the next
// start moves what was set aside into a folder of its own in "Recovered", under the names it
// had, and removes nothing.
TEST_F(LibraryCrash, WhatAWriteSetAsideGoesIntoRecoveredOnceItsUnreadableJournalIsMovedAway) {
  const Write& w = kWrites[2];  // Move Down of a patch: two patch files and their list move
  const std::string start = startFolder(w), data = folder("run");
  const auto setAside = [](const std::string& folder) {
    std::map<std::string, std::string> aside;
    for (const auto& [path, bytes] : qvtest::filesOf(folder))
      if (path.find(PatchLibrary::kAsideMarker) != std::string::npos) aside[path] = bytes;
    return aside;
  };
  for (const char* name : {JournaledWrite::kFileName, JournaledWrite::kCommittedFileName,
                           JournaledWrite::kUndoingFileName}) {
    SCOPED_TRACE(name);
    const bool undo = name == std::string(JournaledWrite::kUndoingFileName);
    std::vector<long> refused;
    if (undo) {
      copyFolder(start, data);
      refused = {movesIntoPlace(w, data).back()};
    }
    // The first end of the write that leaves this journal alone with something set aside.
    const auto journals = [&] {
      int n = 0;
      for (const char* j : {JournaledWrite::kFileName, JournaledWrite::kCommittedFileName,
                            JournaledWrite::kUndoingFileName})
        n += fs::exists(data + j) ? 1 : 0;
      return n;
    };
    bool found = false;
    for (long k = 0; !found && k < 200; ++k) {
      copyFolder(start, data);
      makeOn(w, data, refused, k);
      found = JournaledWrite::pendingPath(data) == data + name && journals() == 1 && !setAside(data).empty();
    }
    ASSERT_TRUE(found);
    ASSERT_TRUE(platform::writeBinaryFile(data + name, "damaged\n"));
    const auto aside = setAside(data);
    const auto before = qvtest::filesOf(data);
    {
      PatchLibrary lib(data, '/');
      EXPECT_EQ(said(lib), std::vector<std::string>{JournaledWrite::kUnreadable + data + name +
                                                    JournaledWrite::kUnreadableHelp});
      EXPECT_EQ(lib.addPatch(soundOf("Saved As", 0.5)), nullptr);
      EXPECT_EQ(said(lib).size(), 1u);
    }
    EXPECT_EQ(qvtest::filesOf(data), before);

    fs::rename(data + name, root_ / "moved-away-journal");
    PatchLibrary next(data, '/');
    const std::vector<std::string> told = said(next);
    // Half the write may be in place (a list that went aside and not back is told of too).
    ASSERT_EQ(told.size(), 1u);
    const std::size_t report = told[0].find(PatchLibrary::kSetAsideReport);
    ASSERT_NE(report, std::string::npos) << told[0];
    // Each set-aside entry, unchanged, in the folder of its own under the name it had.
    const std::size_t at = report + std::strlen(PatchLibrary::kSetAsideReport);
    const std::string batch = told[0].substr(at, told[0].size() - at - 1);
    EXPECT_EQ(batch.rfind(data + PatchLibrary::kRecoveredFolder + "/", 0), 0u) << batch;
    const auto recovered = qvtest::filesOf(batch);
    for (const auto& [path, bytes] : aside) {
      const std::size_t slash = path.find_last_of('/') + 1;
      const std::string named = path.substr(0, slash) + path.substr(slash + 1, path.find(PatchLibrary::kAsideMarker) - slash - 1);
      const auto it = recovered.find(named);
      EXPECT_TRUE(it != recovered.end() && it->second == bytes) << named;
    }
    EXPECT_TRUE(setAside(data).empty());
    PatchLibrary again(data, '/');
    for (const std::string& text : said(again)) EXPECT_EQ(text.find(PatchLibrary::kSetAsideReport), std::string::npos);
  }
}

}  // namespace
