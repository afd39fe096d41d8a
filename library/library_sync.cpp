// Writing the library's files: what a change reaches, what another instance did meanwhile,
// and the changes on disk themselves. Only what changed is written: a patch file whose
// record changed, a list whose names changed. Entries that change places are moved by
// rename (a folder takes everything in it along). Whatever stands where an entry goes, and
// what this library read as entries that were since taken out, is moved into "Recovered"
// rather than written over. Every file is written in full beside its place before the first
// rename.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <utility>

#include "library/name_list.h"
#include "library/patch_library.h"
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
  return listChanged(c) || !c.removedPlaces.empty() ||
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

// The data folder's "Recovered": one folder per write, named by the time it began, that holds
// what was moved there under its path in the data folder.
class Recovery {
 public:
  Recovery(std::string dataFolder, char separator) : data_(std::move(dataFolder)), separator_(separator) {}

  // Moves path (a file or folder below the data folder) into this write's folder, to the
  // place it then has.
  bool move(const std::string& path, std::string& to) {
    if (batch_.empty() && !makeBatch()) return false;
    to = batch_;
    const std::string relative = path.compare(0, data_.size(), data_) == 0 ? path.substr(data_.size()) : path;
    for (std::size_t start = 0;;) {
      const std::size_t end = relative.find(separator_, start);
      to += separator_;
      to += relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (end == std::string::npos) break;
      if (!platform::makeDirectory(to)) return false;
      start = end + 1;
    }
    return platform::renameToFree(path, to);
  }
  const std::string& batch() const { return batch_; }

 private:
  // "Recovered" and in it a folder no write has used: the time in UTC, and a count when
  // another write of the same second made one.
  bool makeBatch() {
    const std::string recovered = data_ + PatchLibrary::kRecoveredFolder;
    if (!platform::makeDirectory(recovered)) return false;
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char name[64];
    std::snprintf(name, sizeof name, "%04d-%02u-%02u %02d.%02d.%02d UTC", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    for (int n = 1; n < 1000; ++n) {
      const std::string candidate = recovered + separator_ + name + (n > 1 ? " " + std::to_string(n) : "");
      if (!platform::isMissing(candidate)) continue;
      if (!platform::makeDirectory(candidate)) return false;
      batch_ = candidate;
      return true;
    }
    return false;
  }

  std::string data_;
  char separator_;
  std::string batch_;
};

}  // namespace

// One write of the library: where it reaches, and, once planned, the renames that make the
// change on disk, in order, with what each changes in memory once it is done.
struct PatchLibrary::TreeWrite {
  enum class Kind {
    Recover,       // what stands in the way, or what was taken out, into "Recovered"
    RecoverQuiet,  // the same for the place of an entry this library took out
    Move,          // an entry to another name (or its folder built under a name of its own)
    Replace,       // a temporary over the file it replaces
    New,           // a temporary to a name that nothing holds
    Note           // nothing on disk: an entry without a place takes the one of its position
  };
  struct Step {
    Kind kind;
    std::string from, to;
    std::string bytes;  // Replace and New: the file's content, written to from beforehand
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
  // Writes every file beside its place, then renames in order. A write that fails leaves the
  // disk as it was (NothingWritten) unless a rename failed after a file was replaced, or the
  // disk refuses to take the renames back (PartlyWritten).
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
  if (library_.folderHolds_++ == 0)
    library_.folderLock_ = std::make_unique<platform::FolderLock>(library_.folder, platform::FolderLock::kWaitMs);
}

PatchLibrary::FolderHold::~FolderHold() {
  if (--library_.folderHolds_ == 0) library_.folderLock_.reset();
}

bool PatchLibrary::folderLocked() const { return folderLock_ && folderLock_->held(); }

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

// Whether a patch's file may be replaced by its record: the file is as this library saw it,
// holds this very text, or is gone (it then holds nothing a write could erase). False says
// why: a file that could not be read, or one another instance changed.
bool mayWritePatch(const Patch& p, const char*& failedLevel, bool& changedElsewhere) {
  if (p.stamp.state == DiskState::New) return true;
  if (p.stamp.state == DiskState::Unreadable) {
    failedLevel = "Category";  // a file that was never read is never replaced
    return false;
  }
  std::string now;
  const DiskState state = readDataFile(p.stamp.path, now, kPatchFileLimit);
  if (state == DiskState::Unreadable) {
    failedLevel = "Category";
    return false;
  }
  if (state == DiskState::Missing || (state == p.stamp.state && textHash(now) == p.stamp.hash)) return true;
  if (state == DiskState::Read && p.writeText() == now) return true;
  changedElsewhere = true;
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
      children.push_back({isNew ? "" : q->stamp.path, onDisk,
                          in + q->fileName + ".kvx",
                          [q](const std::string&, const std::string& to) { q->stamp.path = to; }});
    }
    planChildren("Category", children, c.removedPlaces);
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
  add(Kind::Note, "", "", "Category", [&c] { c.removedPlaces.clear(); });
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
  if (!folderLocked()) return folderLock_ && folderLock_->opened() ? WriteResult::Busy : WriteResult::NothingWritten;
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

PatchLibrary::WriteResult PatchLibrary::TreeWrite::apply(const std::string& dataFolder, char separator,
                                                         LibraryMessages& messages, const char*& failed) {
  Recovery recovery(dataFolder, separator);
  bool recoveredUnlisted = false;
  const auto tell = [&] {
    if (recoveredUnlisted) messages.push_back(std::string(kRecoveredReport) + recovery.batch() + ".");
  };
  // What the preparation made, removed again where the renames did not take it up.
  std::vector<std::string> madeFiles, madeFolders;
  const auto removeMade = [&] {
    for (auto it = madeFiles.rbegin(); it != madeFiles.rend(); ++it) platform::removeFile(*it);
    for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it) platform::removeFolder(*it);
  };
  const auto stop = [&](const char* level) {
    removeMade();
    tell();
    failed = level;
    return WriteResult::NothingWritten;
  };

  // Every file in full beside its place first: a write that fails leaves the disk as it was.
  // The flushes follow the writes of all of them, which lets the disk take them together.
  for (const auto& [place, level] : makePlaces) {
    std::string recovered;
    if (!platform::isMissing(place)) {
      if (!recovery.move(place, recovered)) return stop(level);
      recoveredUnlisted = true;
    }
    if (!platform::makeDirectory(place)) return stop(level);
    madeFolders.push_back(place);
  }
  for (const std::string& f : builtFolders) {
    if (!platform::makeDirectory(f)) return stop("Library");
    madeFolders.push_back(f);
  }
  for (const Built& b : built) {
    madeFiles.push_back(b.path);
    if (!platform::writeFile(b.path, b.bytes, false)) return stop(b.level);
  }
  for (Step& s : steps) {
    if (s.kind != Kind::Replace && s.kind != Kind::New) continue;
    // A folder where the file belongs fails here too, before anything is replaced.
    if (!platform::isDirectory(s.to)) s.from = platform::writeTemporary(s.to, s.bytes, false);
    if (s.from.empty()) return stop(s.level);
    madeFiles.push_back(s.from);
  }
  for (const std::string& f : madeFiles)
    if (!platform::flushFile(f)) return stop("Library");

  // Then the renames, in order.
  std::set<std::string> folders;
  const auto folderOf = [separator](const std::string& path) { return path.substr(0, path.find_last_of(separator) + 1); };
  std::size_t applied = 0;
  for (; applied < steps.size(); ++applied) {
    Step& s = steps[applied];
    bool ok = true;
    switch (s.kind) {
      case Kind::Recover:
      case Kind::RecoverQuiet: ok = recovery.move(s.from, s.to); break;
      case Kind::Move:
      case Kind::New: ok = platform::renameToFree(s.from, s.to); break;
      case Kind::Replace: ok = platform::renameReplacing(s.from, s.to); break;
      case Kind::Note: break;
    }
    if (!ok) {
      failed = s.level;
      break;
    }
    if (s.kind == Kind::Note) continue;
    folders.insert(folderOf(s.from));
    folders.insert(folderOf(s.to));
  }
  // Cut short: the renames are taken back from the last one on, as far as they can be (a file
  // replaced cannot), so that the disk is as it was wherever the disk lets it.
  if (applied < steps.size()) {
    while (applied > 0) {
      const Step& s = steps[applied - 1];
      if (s.kind == Kind::Replace || (s.kind != Kind::Note && !platform::renameToFree(s.to, s.from))) break;
      --applied;
    }
  }
  for (const std::string& f : folders) platform::flushFolderOf(f);
  // What stays done is followed in memory.
  bool changed = false;
  for (std::size_t i = 0; i < applied; ++i) {
    if (steps[i].done) steps[i].done();
    recoveredUnlisted = recoveredUnlisted || steps[i].kind == Kind::Recover;
    changed = changed || steps[i].kind != Kind::Note;
  }
  if (!changed && applied < steps.size()) return stop(failed);
  tell();
  if (applied == steps.size()) return WriteResult::Written;
  // What the renames did not take up goes; the folders made stay, as entries moved into them
  // may.
  madeFolders.erase(madeFolders.begin(), madeFolders.begin() + static_cast<std::ptrdiff_t>(makePlaces.size()));
  removeMade();
  return WriteResult::PartlyWritten;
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
  refusedForAnotherInstance_ = result == WriteResult::ChangedElsewhere || result == WriteResult::Busy;
  if (result == WriteResult::ChangedElsewhere) report(readAgainIfClean() ? kChangedElsewhere : kChangedElsewhereKept);
  if (result == WriteResult::Busy) report(kFolderBusy);
  return refusedForAnotherInstance_;
}

void PatchLibrary::reportWrite(WriteResult result) {
  if (!reportRefusal(result) && result != WriteResult::Written) reportSyncError(messages_, failedLevel_);
}
