// Writing the library's files: what a change reaches, what another instance did meanwhile,
// and the changes on disk themselves. Only what changed is written: a patch file whose
// record changed, a list whose names changed. Entries that change places are moved by
// rename (a folder takes everything in it along). Whatever stands where an entry goes, and
// what this library read as entries that were since taken out, is moved into "Recovered"
// rather than written over. A write of several changes goes through a journal
// (JournaledWrite): what moves goes aside first, then everything goes into place, so that
// wherever it ends the folder is brought to the state before it or after it, whole.
#include <algorithm>
#include <functional>
#include <set>
#include <utility>

#include "library/journaled_write.h"
#include "library/name_list.h"
#include "library/patch_library.h"
#include "library/recovered_folder.h"
#include "platform/files.h"
#include "platform/textfile.h"

namespace {

// The names a list must hold on disk for the entries in memory, against which the disk's list
// is compared: a stand-in stays out until its list is written for another reason.
template <class Entries>
std::vector<std::string> decidingNames(const std::vector<std::string>& names, const Entries& entries) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (i >= entries.size() || !entries[i]->standIn) out.push_back(names[i]);
  return out;
}

// Whether a list must be written: new, or its entries' names are not those it holds on disk.
bool listChanged(const ListStamp& seen, const std::vector<std::string>& names) {
  if (seen.state == DiskState::New) return true;
  return seen.state == DiskState::Read ? seen.names != names : !names.empty();
}
bool listChanged(const PatchCategory& c) {
  return c.listStamp.state == DiskState::New || c.patchListNames() != c.listedNames;
}

// Whether an entry is not where its position puts it in its container's folder: new (nothing
// of it on disk) or under the name of another position. Where the container itself lies is
// its own container's business.
bool placeDiffers(DiskState state, const std::string& place, const std::string& name, char separator) {
  if (state == DiskState::New) return true;
  const std::size_t at = place.size() - std::min(place.size(), name.size());
  return place.compare(at, std::string::npos, name) != 0 || (at > 0 && place[at - 1] != separator);
}

bool libraryNeedsWrite(const PatchLibrary& l) {
  return listChanged(l.listStamp, decidingNames(l.groupNames, l.groups)) || !l.removedPlaces.empty() ||
         std::any_of(l.groups.begin(), l.groups.end(), [&](const auto& g) {
           return g->listStamp.state == DiskState::New || g->listStamp.folder != l.folder + g->folderName;
         });
}

bool groupNeedsWrite(const PatchGroup& g) {
  return listChanged(g.listStamp, decidingNames(g.categoryNames, g.categories)) || !g.removedPlaces.empty() ||
         std::any_of(g.categories.begin(), g.categories.end(), [](const auto& c) {
           return placeDiffers(c->listStamp.state, c->listStamp.folder, c->folderName, c->separator);
         });
}

bool categoryNeedsWrite(const PatchCategory& c) {
  return listChanged(c) || !c.removedFiles.empty() ||
         std::any_of(c.patches.begin(), c.patches.end(), [](const auto& p) {
           return placeDiffers(p->stamp.state, p->stamp.path, p->fileName + ".kvx", p->separator);
         });
}

// A patch file is written when the patch is new or its record changed since its file was read
// or written; moving it to another number takes its file along.
bool patchNeedsWrite(const Patch& p) { return p.stamp.state == DiskState::New || (p.dirty != 0 && p.recordChanged()); }

// Moves a path that lies at or below from to the same place below to.
void rebasePath(std::string& path, const std::string& from, const std::string& to, char separator) {
  if (path == from)
    path = to;
  else if (path.size() > from.size() && path.compare(0, from.size(), from) == 0 && path[from.size()] == separator)
    path = to + path.substr(from.size());
}

void rebase(PatchCategory& c, const std::string& from, const std::string& to) {
  if (c.listStamp.state != DiskState::New) rebasePath(c.listStamp.folder, from, to, c.separator);
  for (const auto& p : c.patches)
    if (p->stamp.state != DiskState::New) rebasePath(p->stamp.path, from, to, c.separator);
}

void rebase(PatchGroup& g, const std::string& from, const std::string& to) {
  if (g.listStamp.state != DiskState::New) rebasePath(g.listStamp.folder, from, to, g.separator);
  for (const auto& c : g.categories) rebase(*c, from, to);
}

// The number of names in a path, to order moves: a folder is put in place before what goes
// into it, and what lies in a folder is moved aside before the folder.
std::size_t depthOf(const std::string& path, char separator) {
  return static_cast<std::size_t>(std::count(path.begin(), path.end(), separator));
}

std::string folderOfPath(const std::string& path, char separator) {
  return path.substr(0, path.find_last_of(separator) + 1);
}

}  // namespace

// One write of the library: where it reaches, and, once planned, the renames that make the
// change on disk, in order, with what each changes in memory once it is done. The plan says
// what goes where; apply() lays it out as a journaled write.
struct PatchLibrary::TreeWrite {
  enum class Kind {
    Recover,       // what stands in the way, or what was taken out, into "Recovered"
    RecoverQuiet,  // the same for the place of an entry this library took out
    Move,          // an entry to another name (or its folder built under a name of its own)
    Replace,       // a file's new content over the file it replaces
    New,           // a file's content to a name that nothing holds
    Note           // nothing on disk: an entry without a place takes the one of its position
  };
  struct Step {
    Kind kind;
    std::string from, to;  // Replace and New: to only
    std::string bytes;     // Replace and New: the file's content
    const char* level;
    std::function<void()> done;
  };
  // A file of a folder built under a name of its own (a new group or category).
  struct Built {
    std::string path;
    std::string bytes;
    const char* level;
  };

  // The reach: the whole library, or the subtree of one group, one category or one patch.
  bool whole = true;
  const PatchGroup* rootGroup = nullptr;
  const PatchCategory* rootCategory = nullptr;
  const Patch* rootPatch = nullptr;

  // Folders of entries that must hold files but have none yet (parents first), with the
  // level that reports a failure to make them.
  std::vector<std::pair<std::string, const char*>> makePlaces;
  std::vector<std::string> builtFolders;
  std::vector<Built> built;
  std::vector<Step> steps;
  bool changedElsewhere = false;
  const char* failedLevel = nullptr;

  bool stopped() const { return changedElsewhere || failedLevel != nullptr; }
  void fail(const char* level) {
    if (!failedLevel) failedLevel = level;
  }

  // Whether a level (inside: its parent lies in the reach) has something to write, or was
  // edited (then what another instance did to its list is looked at).
  bool touched(const Patch& p, bool inside) const { return (inside || &p == rootPatch) && patchNeedsWrite(p); }
  bool touched(const PatchCategory& c, bool inside) const {
    const bool in = inside || &c == rootCategory;
    if (in && (c.dirty != 0 || categoryNeedsWrite(c))) return true;
    return std::any_of(c.patches.begin(), c.patches.end(), [&](const auto& p) { return touched(*p, in); });
  }
  bool touched(const PatchGroup& g, bool inside) const {
    const bool in = inside || &g == rootGroup;
    if (in && (g.dirty != 0 || groupNeedsWrite(g))) return true;
    return std::any_of(g.categories.begin(), g.categories.end(), [&](const auto& c) { return touched(*c, in); });
  }

  void add(Kind kind, std::string from, std::string to, const char* level, std::function<void()> done = {},
           std::string bytes = {}) {
    steps.push_back({kind, std::move(from), std::move(to), std::move(bytes), level, std::move(done)});
  }
  // The folder of an entry, made before anything is written when it is not there (a file of
  // its name goes into "Recovered" first).
  void needPlace(const std::string& place, const char* level) {
    if (std::none_of(makePlaces.begin(), makePlaces.end(), [&](const auto& m) { return m.first == place; }) &&
        !platform::isDirectory(place))
      makePlaces.emplace_back(place, level);
  }
  // Whether a group's or category's folder is there when the renames begin: made by this
  // write, or a folder on disk. A file of its name is none of the entry's: it is not moved
  // along, and goes into "Recovered" when another entry takes the place.
  bool willExist(const std::string& place) const {
    return std::any_of(makePlaces.begin(), makePlaces.end(), [&](const auto& m) { return m.first == place; }) ||
           platform::isDirectory(place);
  }

  // The plan of one container: its patches' files, its children's moves, its list.
  void planCategory(PatchCategory& c, bool inside, const std::string& groupPlace);
  void planGroup(PatchGroup& g);
  void planLibrary(PatchLibrary& l);
  void build(PatchCategory& c, const std::string& at);
  void build(PatchGroup& g, const std::string& at);
  // A group or category in its container's plan: an existing one where it lies, a new one
  // built whole under a name of its own beside its position.
  struct Child;
  template <class Entry>
  Child child(Entry& e, const std::string& target);
  // The list file of a container with its names; listed() follows once it is written.
  void planList(const std::string& path, const char* level, ListStamp& stamp, const std::vector<std::string>& names,
                std::function<void()> listed = {});
  // Makes the planned renames on disk: follows each thing they move from where it lies to where
  // it ends, and lays the changes out for a JournaledWrite (one file over its place is one
  // rename of its own). A write that fails leaves the disk as it was (NothingWritten) unless
  // the disk refuses to take it back; then its journal stays for the next start
  // (PartlyWritten).
  WriteResult apply(const std::string& dataFolder, char separator, LibraryMessages& messages, const char*& failed);

  // One child of a container in the plan: where it lies (empty for a new patch), whether
  // something is there when the renames begin, and where its position puts it, in the
  // container's folder as it is before the write; moved(from, to) follows it in memory.
  struct Child {
    std::string place;
    bool exists;
    std::string target;
    std::function<void(const std::string& from, const std::string& to)> moved;
  };
  // The renames that take a container's children to their positions: first what was taken
  // out and what stands in the way into "Recovered", then the moves (a child whose position
  // is held by another child that has yet to move steps aside under a name of its own).
  void planChildren(const char* level, const std::vector<Child>& children, const std::vector<std::string>& removed) {
    std::set<std::string> held, recovered;
    for (const Child& c : children)
      if (c.exists) held.insert(c.place);
    for (const std::string& r : removed)
      if (!held.count(r) && !platform::isMissing(r) && recovered.insert(r).second) add(Kind::RecoverQuiet, r, "", level);
    for (const Child& c : children)
      if (c.place != c.target && !held.count(c.target) && !recovered.count(c.target) &&
          !platform::isMissing(c.target)) {
        recovered.insert(c.target);
        add(Kind::Recover, c.target, "", level);
      }
    struct Pending {
      std::string at;
      const Child* child;
    };
    std::vector<Pending> pending;
    for (const Child& c : children) {
      if (c.place == c.target) continue;
      if (c.exists)
        pending.push_back({c.place, &c});
      else if (!c.place.empty())  // nothing on disk to move: the child takes its position as it is
        add(Kind::Note, "", "", level, [moved = c.moved, from = c.place, to = c.target] { moved(from, to); });
    }
    while (!pending.empty()) {
      bool progress = false;
      for (auto it = pending.begin(); it != pending.end();) {
        if (held.count(it->child->target)) {
          ++it;
          continue;
        }
        const Child& c = *it->child;
        add(Kind::Move, it->at, c.target, level, [moved = c.moved, from = it->at, to = c.target] { moved(from, to); });
        held.erase(it->at);
        held.insert(c.target);
        it = pending.erase(it);
        progress = true;
      }
      if (progress || pending.empty()) continue;
      // Every position left is held by another child that moves: a ring of moves.
      Pending& p = pending.front();
      const std::string aside = platform::uniquePath(p.at, kAsideMarker);
      add(Kind::Move, p.at, aside, level, [moved = p.child->moved, from = p.at, aside] { moved(from, aside); });
      held.erase(p.at);
      held.insert(aside);
      p.at = aside;
    }
  }
};

PatchLibrary::FolderHold::FolderHold(PatchLibrary& library) : library_(library) {
  if (library_.folderHolds_++ > 0) return;
  library_.folderLock_ = std::make_unique<platform::FolderLock>(library_.folder, platform::FolderLock::kWaitMs);
  if (library_.folderLocked()) library_.finishCutShortWrite();
}

PatchLibrary::FolderHold::~FolderHold() {
  if (--library_.folderHolds_ == 0) library_.folderLock_.reset();
}

bool PatchLibrary::folderLocked() const { return folderLock_ && folderLock_->held(); }

void PatchLibrary::finishCutShortWrite() {
  using Outcome = JournaledWrite::Recovery::Outcome;
  const JournaledWrite::Recovery recovery = JournaledWrite::recover(folder, separator);
  journalUnreadable_ = recovery.outcome == Outcome::Unreadable;
  if (recovery.outcome == Outcome::Completed || recovery.outcome == Outcome::Undone) report(recovery.message());
  // A journal left as it is is told once; every write refused for it says so again.
  if ((journalUnreadable_ || recovery.outcome == Outcome::NotCarriedOut) && toldUnsettled_ != recovery.path) {
    report(recovery.message());
    toldUnsettled_ = recovery.path;
  }
}

std::string PatchLibrary::unsettledPath() const {
  if (std::string journal = JournaledWrite::pendingPath(folder); !journal.empty()) return journal;
  // Another instance keeps the lock: its write may be half-way.
  if (folderLock_ && folderLock_->opened() && !folderLock_->held()) return folder;
  return {};
}

bool PatchLibrary::refusedBeforeReading() {
  const WriteResult may = mayWrite();
  if (may == WriteResult::Written) return false;
  reportRefusal(may);
  return true;
}

PatchLibrary::WriteResult PatchLibrary::mayWrite() const {
  if (JournaledWrite::pending(folder)) return WriteResult::Waiting;
  if (!folderLocked()) return folderLock_ && folderLock_->opened() ? WriteResult::Busy : WriteResult::NothingWritten;
  return standingInFor_.empty() ? WriteResult::Written : WriteResult::ChangedElsewhere;
}

void PatchLibrary::renumber() {
  for (std::size_t j = 0; j < groups.size(); ++j) {
    groups[j]->setFolderName(std::to_string(j));
    for (const auto& c : groups[j]->categories) c->renumberPatches();
  }
}

void PatchLibrary::mendBlankNames() {
  const auto breaksList = [](const std::string& name) {
    return entryName(name).empty() || name.find_first_of("\r\n") != std::string::npos;
  };
  const auto mend = [](const std::string& name, const char* untitled, const std::vector<std::string>& all) {
    const std::string mended = entryName(name);
    NameSet names(all);
    return mended.empty() ? names.freeName(untitled) : names.freeName(mended);
  };
  for (std::size_t j = 0; j < groups.size(); ++j) {
    PatchGroup& g = *groups[j];
    if (breaksList(groupNames[j])) {
      groupNames[j] = g.displayName = mend(groupNames[j], kUntitledGroup, groupNames);
      dirty = 1;
    }
    for (std::size_t k = 0; k < g.categories.size(); ++k) {
      PatchCategory& c = *g.categories[k];
      if (breaksList(g.categoryNames[k])) {
        g.categoryNames[k] = c.displayName = mend(g.categoryNames[k], kUntitledCategory, g.categoryNames);
        g.dirty = 1;
      }
      bool renamed = false;
      for (std::size_t i = 0; i < c.patches.size(); ++i) {
        Patch& p = *c.patches[i];
        if (!breaksList(p.name)) continue;
        const std::string old = p.name;
        p.name = mend(old, kUntitledPatch, c.patchListNames());
        if (i < c.labels.size() && c.labels[i] == old) c.labels[i] = p.name;
        p.dirty = 1;
        c.dirty = 1;
        renamed = true;
      }
      if (renamed) g.rebuildProgramMap();  // labels of patches with a program number
    }
  }
}

namespace {

// Reads a list again; what another instance appended is handed to adopt(position, name).
template <class Adopt>
ListChange refreshList(ListStamp& seen, const std::string& path, Adopt adopt) {
  if (seen.state == DiskState::New) return ListChange::Same;  // nothing of it was on disk
  std::vector<std::string> now;
  const DiskState state = readNameList(path, now);
  const ListChange change = compareList(seen, state, now);
  if (change == ListChange::Appended) {
    const std::size_t from = seen.state == DiskState::Read ? seen.names.size() : 0;
    for (std::size_t i = from; i < now.size(); ++i) adopt(i, now[i]);
    seen.state = DiskState::Read;
    seen.names = std::move(now);
  } else if (state == DiskState::Missing && seen.state == DiskState::Read) {
    // Gone since it was read: it holds nothing now, and is written again from memory.
    seen.state = DiskState::Missing;
    seen.names.clear();
  }
  return change;
}

}  // namespace

ListChange PatchLibrary::refreshGroupList() {
  const ListChange change = refreshList(listStamp, listStamp.folder + "groupList", [&](std::size_t i, const std::string& name) {
    appendGroup(std::make_unique<PatchGroup>(std::to_string(i), name, listStamp.folder, separator));
  });
  if (change == ListChange::Appended) ensureGroupWithCategory();
  return change;
}

ListChange PatchLibrary::refreshCategoryList(PatchGroup& g) {
  const std::string folder = g.listStamp.folder;
  const ListChange change =
      refreshList(g.listStamp, folder + separator + "catagoryList",
                  [&](std::size_t i, const std::string& name) { g.adoptCategory(folder, i, name); });
  if (change == ListChange::Appended) g.rebuildProgramMap();
  return change;
}

ListChange PatchLibrary::refreshPatchList(PatchCategory& c) {
  const std::string folder = c.listStamp.folder;
  const ListChange change = refreshList(c.listStamp, folder + separator + "patchList",
                                        [&](std::size_t i, const std::string& name) { c.adoptPatch(folder, i, name); });
  if (c.listStamp.state == DiskState::Missing) c.listedNames.clear();  // gone since: written again
  return change;
}

namespace {

// Whether a patch's file may be replaced by its record (Patch::fileNow). False says why: a
// file that could not be read (and is never replaced), or one another instance changed.
bool mayWritePatch(const Patch& p, const char*& failedLevel, bool& changedElsewhere) {
  switch (p.fileNow()) {
    case Patch::FileNow::AsSeen: return true;
    case Patch::FileNow::Unreadable: failedLevel = "Category"; return false;
    case Patch::FileNow::Changed: changedElsewhere = true; return false;
  }
  return false;
}

}  // namespace

// A new category, or a new group with its categories, built in full under a name of its own
// beside its position before the write; moved(from, to) then gives the records the stamps of
// what they are on disk once it stands at its position.
void PatchLibrary::TreeWrite::build(PatchCategory& c, const std::string& at) {
  builtFolders.push_back(at);
  const std::string at_ = at + c.separator;
  const std::vector<std::string> names = c.patchListNames();
  built.push_back({at_ + "patchList", nameListBytes(names), "Category"});
  for (const auto& p : c.patches) built.push_back({at_ + p->fileName + ".kvx", p->writeText(), "Category"});
}

void PatchLibrary::TreeWrite::build(PatchGroup& g, const std::string& at) {
  builtFolders.push_back(at);
  built.push_back({at + g.separator + "catagoryList", nameListBytes(g.categoryNames), "Group"});
  for (const auto& c : g.categories) build(*c, at + g.separator + c->folderName);
}

namespace {

void standsAt(Patch& p, const std::string& path, const std::string& bytes) {
  p.stamp.state = DiskState::Read;
  p.stamp.path = path;
  p.stamp.hash = textHash(platform::fromTextMode(bytes));
  p.stamp.record = textHash(bytes);
  p.dirty = 0;
}

void standsAt(PatchCategory& c, const std::string& place) {
  c.listStamp = {DiskState::Read, place, c.patchListNames()};
  c.listedNames = c.listStamp.names;
  for (const auto& p : c.patches) standsAt(*p, place + c.separator + p->fileName + ".kvx", p->writeText());
  c.dirty = 0;
  c.standIn = false;
}

void standsAt(PatchGroup& g, const std::string& place) {
  g.listStamp = {DiskState::Read, place, g.categoryNames};
  for (const auto& c : g.categories) standsAt(*c, place + g.separator + c->folderName);
  g.dirty = 0;
  g.standIn = false;
}

}  // namespace

template <class Entry>
PatchLibrary::TreeWrite::Child PatchLibrary::TreeWrite::child(Entry& e, const std::string& target) {
  if (e.listStamp.state != DiskState::New)
    return {e.listStamp.folder, willExist(e.listStamp.folder), target,
            [&e](const std::string& from, const std::string& to) { rebase(e, from, to); }};
  const std::string at = platform::uniquePath(target, platform::kTemporaryMarker);
  build(e, at);
  return {at, true, target, [&e](const std::string&, const std::string& to) { standsAt(e, to); }};
}

void PatchLibrary::TreeWrite::planList(const std::string& path, const char* level, ListStamp& stamp,
                                       const std::vector<std::string>& names, std::function<void()> listed) {
  add(Kind::Replace, "", path, level,
      [&stamp, names, listed = std::move(listed)] {
        stamp.state = DiskState::Read;
        stamp.names = names;
        if (listed) listed();
      },
      nameListBytes(names));
}

void PatchLibrary::TreeWrite::planCategory(PatchCategory& c, bool inside, const std::string& groupPlace) {
  const std::string place = c.listStamp.folder;
  const std::string in = place + c.separator;
  const bool listed = inside && categoryNeedsWrite(c);
  if (listed) {
    std::vector<Child> children;
    for (const auto& p : c.patches) {
      Patch* q = p.get();
      const bool isNew = q->stamp.state == DiskState::New;
      // A folder where the patch's file belongs is none of the patch's, as above.
      const bool onDisk = !isNew && !platform::isMissing(q->stamp.path) && !platform::isDirectory(q->stamp.path);
      const std::string target = in + q->fileName + ".kvx";
      // A file that moves to another number without being written again keeps what another
      // instance wrote into it, while this library lists and numbers it by the record it read:
      // such a change refuses the write, as one of a file it writes does (looked at below).
      if (onDisk && q->stamp.path != target && !touched(*q, inside) && q->fileNow() == Patch::FileNow::Changed)
        changedElsewhere = true;
      children.push_back({isNew ? "" : q->stamp.path, onDisk, target,
                          [q](const std::string&, const std::string& to) { q->stamp.path = to; }});
    }
    std::vector<std::string> removed;
    for (const FileStamp& f : c.removedFiles) {
      removed.push_back(f.path);
      // A patch taken out carries the record this library read (into the clipboard, say):
      // when another instance changed its file since, the write is refused as well.
      std::string now;
      if (f.state == DiskState::Read && readDataFile(f.path, now, kPatchFileLimit) == DiskState::Read &&
          textHash(now) != f.hash)
        changedElsewhere = true;
    }
    planChildren("Category", children, removed);
  }
  for (const auto& p : c.patches) {
    if (!touched(*p, inside) || !mayWritePatch(*p, failedLevel, changedElsewhere)) continue;
    needPlace(groupPlace, "Group");
    needPlace(place, "Category");
    const bool replaces = p->stamp.state != DiskState::New && !platform::isMissing(p->stamp.path);
    const std::string bytes = p->writeText();
    const std::string target = in + p->fileName + ".kvx";
    add(replaces ? Kind::Replace : Kind::New, "", target, "Category",
        [q = p.get(), target, bytes] { standsAt(*q, target, bytes); }, bytes);
  }
  if (!listed) return;
  if (listChanged(c)) {
    needPlace(groupPlace, "Group");
    needPlace(place, "Category");
    planList(in + "patchList", "Category", c.listStamp, c.patchListNames(),
             [&c] { c.listedNames = c.listStamp.names; });
  }
  add(Kind::Note, "", "", "Category", [&c] { c.removedFiles.clear(); });
}

void PatchLibrary::TreeWrite::planGroup(PatchGroup& g) {
  const std::string place = g.listStamp.folder;
  const std::string in = place + g.separator;
  std::vector<Child> children;
  for (const auto& c : g.categories) {
    if (c->listStamp.state == DiskState::New) needPlace(place, "Group");  // it is built inside
    children.push_back(child(*c, in + c->folderName));
  }
  planChildren("Group", children, g.removedPlaces);
  if (listChanged(g.listStamp, decidingNames(g.categoryNames, g.categories))) {
    needPlace(place, "Group");
    planList(in + "catagoryList", "Group", g.listStamp, g.categoryNames, [&g] {
      for (const auto& c : g.categories) c->standIn = false;  // listed now
    });
  }
  add(Kind::Note, "", "", "Group", [&g] { g.removedPlaces.clear(); });
}

void PatchLibrary::TreeWrite::planLibrary(PatchLibrary& l) {
  std::vector<Child> children;
  for (const auto& g : l.groups) children.push_back(child(*g, l.folder + g->folderName));
  planChildren("Library", children, l.removedPlaces);
  if (listChanged(l.listStamp, decidingNames(l.groupNames, l.groups))) {
    planList(l.folder + "groupList", "Library", l.listStamp, l.groupNames, [&l] {
      for (const auto& g : l.groups) g->standIn = false;  // listed now
    });
  }
  add(Kind::Note, "", "", "Library", [&l] { l.removedPlaces.clear(); });
}

PatchLibrary::WriteResult PatchLibrary::writeTree(WriteScope scope, const std::function<bool()>& beforeChange) {
  FolderHold hold(*this);
  failedLevel_ = "Library";
  if (const WriteResult may = mayWrite(); may != WriteResult::Written) return may;
  renumber();
  mendBlankNames();

  TreeWrite tw;
  // The reach: the level asked for, widened to the highest level above it that has something
  // to write (a list whose names changed, an entry that moves, one taken out).
  PatchGroup* group = scope.group;
  PatchCategory* category = scope.category;
  for (const auto& g : groups)
    for (const auto& c : g->categories) {
      if (scope.patch && std::any_of(c->patches.begin(), c->patches.end(),
                                     [&](const auto& p) { return p.get() == scope.patch; }))
        category = c.get();
      if (category == c.get()) group = g.get();
    }
  if ((scope.patch && !category) || (scope.category && !group)) return WriteResult::NothingWritten;  // not in the tree
  tw.whole = !group;
  if (!tw.whole && !libraryNeedsWrite(*this)) {
    if (scope.group || groupNeedsWrite(*group)) {
      tw.rootGroup = group;
    } else if (scope.category || categoryNeedsWrite(*category)) {
      tw.rootCategory = category;
    } else {
      tw.rootPatch = scope.patch;
    }
  } else {
    tw.whole = true;
  }
  // What reaches the disk is on disk as it stands in memory: the marks of the reach go.
  const auto clearMarks = [&] {
    if (tw.whole)
      setDirty(0);
    else if (tw.rootGroup)
      group->setDirty(0);
    else if (tw.rootCategory)
      category->setDirty(0);
    else
      scope.patch->dirty = 0;
  };

  // Top down: each level that has something to write below it, or was edited, first takes in
  // what other instances appended to its list, and stops the write when they changed it
  // otherwise.
  const bool anything = (tw.whole && (dirty != 0 || libraryNeedsWrite(*this))) ||
                        std::any_of(groups.begin(), groups.end(), [&](const auto& g) { return tw.touched(*g, tw.whole); });
  if (!anything) {
    clearMarks();
    return WriteResult::Written;
  }
  switch (refreshGroupList()) {
    case ListChange::Unreadable: tw.fail("Library"); break;
    case ListChange::Changed: tw.changedElsewhere = true; break;
    default: break;
  }
  renumber();  // adopted groups take their places
  for (std::size_t j = 0; j < groups.size() && !tw.stopped(); ++j) {
    PatchGroup& g = *groups[j];
    if (!tw.touched(g, tw.whole)) continue;
    const bool inGroup = tw.whole || &g == tw.rootGroup;
    switch (refreshCategoryList(g)) {
      case ListChange::Unreadable: tw.fail("Group"); continue;
      case ListChange::Changed: tw.changedElsewhere = true; continue;
      default: break;
    }
    g.setFolderName(g.folderName);  // adopted categories take their places
    for (std::size_t k = 0; k < g.categories.size() && !tw.stopped(); ++k) {
      PatchCategory& c = *g.categories[k];
      if (!tw.touched(c, inGroup)) continue;
      switch (refreshPatchList(c)) {
        case ListChange::Unreadable: tw.fail("Category"); continue;
        case ListChange::Changed: tw.changedElsewhere = true; continue;
        default: break;
      }
      c.renumberPatches();  // adopted patches take their places
    }
  }
  // Bottom up: each container's children are done (their files, their moves) before its list
  // names them; a new group or category is built whole before it takes its position.
  for (std::size_t j = 0; j < groups.size() && !tw.stopped(); ++j) {
    PatchGroup& g = *groups[j];
    if (!tw.touched(g, tw.whole) || g.listStamp.state == DiskState::New) continue;
    const bool inGroup = tw.whole || &g == tw.rootGroup;
    for (const auto& c : g.categories)
      if (tw.touched(*c, inGroup) && c->listStamp.state != DiskState::New)
        tw.planCategory(*c, inGroup || c.get() == tw.rootCategory, g.listStamp.folder);
    if (inGroup && groupNeedsWrite(g)) tw.planGroup(g);
  }
  if (!tw.stopped() && tw.whole && libraryNeedsWrite(*this)) tw.planLibrary(*this);
  for (const auto& g : groups) g->rebuildProgramMap();
  if (tw.changedElsewhere) return WriteResult::ChangedElsewhere;
  if (tw.failedLevel) {
    failedLevel_ = tw.failedLevel;
    return WriteResult::NothingWritten;
  }
  const bool changes = std::any_of(tw.steps.begin(), tw.steps.end(),
                                   [](const TreeWrite::Step& s) { return s.kind != TreeWrite::Kind::Note; });
  if (!changes) {
    for (TreeWrite::Step& s : tw.steps)
      if (s.done) s.done();
    clearMarks();
    return WriteResult::Written;
  }
  if (beforeChange && !beforeChange()) return WriteResult::NothingWritten;
  const WriteResult result = tw.apply(folder, separator, messages_, failedLevel_);
  if (result == WriteResult::Written) clearMarks();
  return result;
}

namespace {

// Whether path is folder or lies below it.
bool within(const std::string& path, const std::string& folder, char separator) {
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == separator);
}

// What one write moves, followed from where it lies before the write (origin) to where the
// plan's renames put it in the end.
struct Thing {
  enum class Role {
    Entry,    // an entry of the library (or what lies in the way) that moves to another place
    Recover,  // what goes into "Recovered"
    Old,      // the old content of a file the write replaces
    Own       // a temporary or a folder the write builds, put in place in the end
  };
  Thing(Role role_, std::string origin_, std::string end_, const char* level_, bool told_ = false,
        std::string bytes_ = {})
      : role(role_), origin(std::move(origin_)), end(std::move(end_)), level(level_), told(told_),
        bytes(std::move(bytes_)) {}
  Role role;
  std::string origin;
  std::string end;    // Entry and Own: its place once the write is made; Recover: in "Recovered"
  const char* level;  // what a failure of its change is reported as
  bool told;          // Recover: what stood in the way, which the user is told of
  std::string bytes;  // Own files: the content
  std::string now;    // while the steps are laid out: where the steps so far have taken it
};

}  // namespace

PatchLibrary::WriteResult PatchLibrary::TreeWrite::apply(const std::string& dataFolder, char separator,
                                                         LibraryMessages& messages, const char*& failed) {
  using Role = Thing::Role;
  // The plan's steps, followed on paths: each rename moves whatever lies at or below its
  // source. What a step reaches is where an earlier rename put it, or what lay there before
  // the write (its origin), or nothing when an earlier rename took that away.
  std::vector<Thing> things;
  std::vector<std::pair<std::string, std::string>> renames;
  const auto thingAt = [&](const std::string& path) -> Thing* {
    for (Thing& t : things)
      if ((t.role == Role::Entry || t.role == Role::Own) && t.end == path) return &t;
    return nullptr;
  };
  const auto originOf = [&](std::string path) {
    for (auto it = renames.rbegin(); it != renames.rend(); ++it) {
      if (within(path, it->second, separator))
        rebasePath(path, it->second, it->first, separator);
      else if (within(path, it->first, separator))
        return std::string();  // taken away: nothing that was on disk lies there
    }
    return path;
  };
  const auto rename = [&](const std::string& from, const std::string& to) {
    for (Thing& t : things)
      if (t.role == Role::Entry || t.role == Role::Own) rebasePath(t.end, from, to, separator);
    renames.emplace_back(from, to);
  };
  const std::set<std::string> builtPlaces(builtFolders.begin(), builtFolders.end());
  RecoveredFolder recovery(dataFolder, separator);
  std::vector<std::string> recoveredFolders;
  // What stands where a folder must be made goes into "Recovered" before it is made.
  std::vector<Thing> inTheWay;
  for (const auto& [place, level] : makePlaces) {
    if (platform::isMissing(place)) continue;
    inTheWay.emplace_back(Role::Recover, place, recovery.placeOf(place, recoveredFolders), level, true);
    if (inTheWay.back().end.empty()) {
      failed = level;
      return WriteResult::NothingWritten;
    }
  }
  for (const Step& s : steps) {
    switch (s.kind) {
      case Kind::Note: break;
      case Kind::Recover:
      case Kind::RecoverQuiet: {
        Thing* t = thingAt(s.from);
        const std::string origin = t ? t->origin : originOf(s.from);
        const std::string place = origin.empty() ? origin : recovery.placeOf(origin, recoveredFolders);
        if (place.empty()) {
          failed = s.level;
          return WriteResult::NothingWritten;
        }
        if (t) t->role = Role::Recover, t->end = place, t->told = s.kind == Kind::Recover;
        else things.emplace_back(Role::Recover, origin, place, s.level, s.kind == Kind::Recover);
        renames.emplace_back(s.from, place);  // nothing of it stays where it was
        break;
      }
      case Kind::Move:
        if (!thingAt(s.from)) {
          const bool own = builtPlaces.count(s.from) != 0;
          things.emplace_back(own ? Role::Own : Role::Entry, own ? s.from : originOf(s.from), s.from, s.level);
          if (things.back().origin.empty()) {  // nothing there to move: a plan at odds with itself
            failed = s.level;
            return WriteResult::NothingWritten;
          }
        }
        rename(s.from, s.to);
        break;
      case Kind::Replace:
      case Kind::New: {
        const std::string origin = originOf(s.to);
        // A folder where the file belongs is none of the write's to replace.
        if (!origin.empty() && platform::isDirectory(origin)) {
          failed = s.level;
          return WriteResult::NothingWritten;
        }
        if (Thing* t = thingAt(s.to))
          t->role = Role::Old;
        else if (!origin.empty() && !platform::isMissing(origin))
          things.emplace_back(Role::Old, origin, std::string(), s.level);
        const std::string name = s.to.substr(s.to.find_last_of(separator) + 1);
        const std::string folderAt = folderOfPath(s.to, separator);
        const std::string folderFrom = originOf(folderAt.substr(0, folderAt.size() - 1));
        const std::string temp = platform::uniquePath((folderFrom.empty() ? folderAt : folderFrom + separator) + name,
                                                      platform::kTemporaryMarker);
        things.emplace_back(Role::Own, temp, s.to, s.level, false, s.bytes);
        break;
      }
    }
  }

  // One file written over its place (a patch saved, a list that changed) is one rename: the
  // file holds its old content or its new one, whole, wherever the process ends.
  const auto own = std::find_if(things.begin(), things.end(), [](const Thing& t) { return t.role == Role::Own; });
  const bool oneFile =
      makePlaces.empty() && builtFolders.empty() && recoveredFolders.empty() && own != things.end() &&
      std::all_of(things.begin(), things.end(), [&](const Thing& t) {
        return &t == &*own || (t.role == Role::Old && t.origin == own->end);
      });
  if (oneFile) {
    const bool replaces = things.size() > 1;
    if (!platform::writeFile(own->origin, own->bytes, true) ||
        !(replaces ? platform::renameReplacing(own->origin, own->end) : platform::renameToFree(own->origin, own->end))) {
      platform::removeFile(own->origin);
      failed = own->level;
      return WriteResult::NothingWritten;
    }
    platform::flushFolderOf(own->end);
    for (Step& s : steps)
      if (s.done) s.done();
    return WriteResult::Written;
  }

  // The changes on disk, in the order the journal keeps: folders and files first, then what
  // moves aside (what lies in a folder before the folder), the commit, then what goes into
  // place (a folder before what goes into it), and last the old contents the write replaced.
  JournaledWrite write(dataFolder, separator);
  std::vector<const char*> levels;  // of each change, as the write numbers them
  const auto level = [&](const char* l) { levels.push_back(l); };
  for (Thing& t : things) t.now = t.origin;
  const auto follow = [&](const std::string& from, const std::string& to) {
    for (Thing& t : things) rebasePath(t.now, from, to, separator);
  };
  for (const std::string& f : recoveredFolders) write.makeFolder(f), level("Library");
  for (const Thing& t : inTheWay) write.moveAside(t.origin, t.end), level(t.level);
  for (const auto& [place, l] : makePlaces) write.makeFolder(place), level(l);
  for (const std::string& f : builtFolders) write.makeFolder(f), level("Library");
  for (const Built& b : built) write.writeFile(b.path, b.bytes), level(b.level);
  for (const Thing& t : things)
    if (t.role == Role::Own && !builtPlaces.count(t.origin)) write.writeFile(t.origin, t.bytes), level(t.level);
  std::vector<Thing*> order;
  for (Thing& t : things)
    if (t.role != Role::Own) order.push_back(&t);
  std::stable_sort(order.begin(), order.end(), [&](const Thing* a, const Thing* b) {
    return depthOf(a->origin, separator) > depthOf(b->origin, separator);
  });
  for (Thing* t : order) {
    const std::string from = t->now;
    // An entry, or the old content of a file, steps aside under a name that says it holds the
    // user's, not a temporary.
    const std::string to = t->role == Role::Recover ? t->end : platform::uniquePath(from, kAsideMarker);
    write.moveAside(from, to), level(t->level);
    follow(from, to);
  }
  write.commit(), level("Library");
  order.clear();
  for (Thing& t : things)
    if (t.role == Role::Entry || t.role == Role::Own) order.push_back(&t);
  std::stable_sort(order.begin(), order.end(), [&](const Thing* a, const Thing* b) {
    return depthOf(a->end, separator) < depthOf(b->end, separator);
  });
  for (Thing* t : order) {
    const std::string from = t->now;
    write.moveIntoPlace(from, t->end), level(t->level);
    follow(from, t->end);
  }
  for (const Thing& t : things)
    if (t.role == Role::Old) write.removeAfter(t.now), level(t.level);

  const JournaledWrite::Result result = write.run();
  if (result != JournaledWrite::Result::Done) failed = levels[std::min(write.failedStep(), levels.size() - 1)];
  if (result == JournaledWrite::Result::Undone) return WriteResult::NothingWritten;
  if (result == JournaledWrite::Result::ToBeUndone) return WriteResult::PartlyWritten;
  // Made (or to be completed by the next start): memory follows.
  for (Step& s : steps)
    if (s.done) s.done();
  const bool told = std::any_of(inTheWay.begin(), inTheWay.end(), [](const Thing& t) { return t.told; }) ||
                    std::any_of(things.begin(), things.end(), [](const Thing& t) { return t.told; });
  if (told) messages.push_back(std::string(kRecoveredReport) + recovery.batch() + ".");
  return result == JournaledWrite::Result::Done ? WriteResult::Written : WriteResult::PartlyWritten;
}

bool PatchLibrary::readAgainIfClean() {
  if (isDirty()) return false;
  const PatchGroup* g = group(currentGroup);
  const PatchCategory* c = currentCategoryObject();
  const Patch* p = currentPatch();
  const std::string groupName = g ? g->displayName : "";
  const std::string categoryName = c ? c->displayName : "";
  const std::string patchName = p ? p->name : "";
  readGroupList();
  const auto at = [](const std::vector<std::string>& names, const std::string& name) {
    return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  selectGroup(at(groupNames, groupName));
  selectCategory(at(getCategoryNames(), categoryName));
  // The patch the engine holds is current again only where it still is: otherwise none is,
  // so Save cannot store the sound over another patch.
  if (PatchCategory* now = currentCategoryObject()) {
    now->currentPatch = static_cast<int32_t>(now->patches.size());
    for (std::size_t i = 0; i < now->patches.size() && p; ++i)
      if (now->patches[i]->name == patchName) {
        now->currentPatch = static_cast<int32_t>(i);
        break;
      }
  }
  return true;
}

bool PatchLibrary::reportRefusal(WriteResult result) {
  refusedForAnotherInstance_ =
      result == WriteResult::ChangedElsewhere || result == WriteResult::Busy || result == WriteResult::Waiting;
  if (result == WriteResult::ChangedElsewhere) report(readAgainIfClean() ? kChangedElsewhere : kChangedElsewhereKept);
  if (result == WriteResult::Busy) report(kFolderBusy);
  if (result == WriteResult::Waiting) {
    const std::string journal = JournaledWrite::pendingPath(folder);
    report(kWaiting + journal + (journalUnreadable_ ? JournaledWrite::kUnreadableHelp : ""));
  }
  if (result == WriteResult::PartlyWritten) report(kWriteUnfinished);
  return refusedForAnotherInstance_;
}

void PatchLibrary::reportWrite(WriteResult result) {
  if (!reportRefusal(result) && result != WriteResult::Written) reportSyncError(messages_, failedLevel_);
}
