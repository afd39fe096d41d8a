// Writing the library's files: what a change reaches, what another instance did meanwhile,
// and the files themselves, each written in full before the first one replaces its old file.
#include <algorithm>
#include <set>
#include <utility>

#include "library/name_list.h"
#include "library/patch_library.h"
#include "platform/files.h"
#include "platform/textfile.h"

namespace {

// A list must be written when it is not on disk as it stands in memory: new, moved to another
// folder, or with other names.
bool listDiffers(const ListStamp& seen, const std::string& folder, const std::vector<std::string>& names) {
  return seen.state == DiskState::New || seen.folder != folder || seen.names != names;
}

bool libraryNeedsWrite(const PatchLibrary& l) {
  return l.dirty != 0 || listDiffers(l.listStamp, l.folder, l.groupNames);
}

bool groupNeedsWrite(const PatchGroup& g) {
  return g.dirty != 0 || listDiffers(g.listStamp, g.folderPath(), g.categoryNames);
}

bool categoryNeedsWrite(const PatchCategory& c) {
  return c.dirty != 0 || listDiffers(c.listStamp, c.folderPath(), c.patchListNames());
}

bool patchNeedsWrite(const Patch& p) {
  return p.dirty != 0 || p.stamp.state == DiskState::New || p.stamp.path != p.filePath();
}

}  // namespace

// One write of the library: where it reaches, the files it replaces, and why it stopped.
struct PatchLibrary::TreeWrite {
  struct File {
    std::string path;
    std::string bytes;
    const char* level;
    std::string temp;
    // A list: its stamp, dirty mark, folder and names; a patch: the record.
    ListStamp* list = nullptr;
    int32_t* dirty = nullptr;
    std::string folder;
    std::vector<std::string> names;
    Patch* patch = nullptr;
  };

  // The reach: the whole library, or the subtree of one group, one category or one patch.
  bool whole = true;
  const PatchGroup* rootGroup = nullptr;
  const PatchCategory* rootCategory = nullptr;
  const Patch* rootPatch = nullptr;

  std::vector<File> files;
  bool changedElsewhere = false;
  const char* failedLevel = nullptr;

  bool stopped() const { return changedElsewhere || failedLevel != nullptr; }
  void fail(const char* level) {
    if (!failedLevel) failedLevel = level;
  }

  // Whether a level (inside: its parent lies in the reach) has something to write.
  bool touched(const Patch& p, bool inside) const { return (inside || &p == rootPatch) && patchNeedsWrite(p); }
  bool touched(const PatchCategory& c, bool inside) const {
    const bool in = inside || &c == rootCategory;
    if (in && categoryNeedsWrite(c)) return true;
    return std::any_of(c.patches.begin(), c.patches.end(), [&](const auto& p) { return touched(*p, in); });
  }
  bool touched(const PatchGroup& g, bool inside) const {
    const bool in = inside || &g == rootGroup;
    if (in && groupNeedsWrite(g)) return true;
    return std::any_of(g.categories.begin(), g.categories.end(), [&](const auto& c) { return touched(*c, in); });
  }

  void addList(const std::string& path, const char* level, ListStamp& stamp, int32_t& mark,
               const std::string& folder, std::vector<std::string> names) {
    File f;
    f.path = path;
    f.bytes = nameListBytes(names);
    f.level = level;
    f.list = &stamp;
    f.dirty = &mark;
    f.folder = folder;
    f.names = std::move(names);
    files.push_back(std::move(f));
  }
  void addPatch(Patch& p) {
    File f;
    f.path = p.filePath();
    f.bytes = p.writeText();
    f.level = "Category";
    f.patch = &p;
    files.push_back(std::move(f));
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
  return refreshList(c.listStamp, folder + separator + "patchList",
                     [&](std::size_t i, const std::string& name) { c.adoptPatch(folder, i, name); });
}

namespace {

// Whether a patch may be written over what its file holds now: the file is as this
// library saw it, holds this very text, or changed while the record did not (then the
// record takes the other instance's text first). False sets why.
bool mayWritePatch(Patch& p, const char*& failedLevel, bool& changedElsewhere) {
  if (p.stamp.state == DiskState::New) return true;
  if (p.stamp.state == DiskState::Unreadable) {
    failedLevel = "Category";  // a file that was never read is never moved or replaced
    return false;
  }
  std::string now;
  const DiskState state = readDataFile(p.stamp.path, now, kPatchFileLimit);
  if (state == DiskState::Unreadable) {
    failedLevel = "Category";
    return false;
  }
  // A file that is gone holds nothing a write could erase.
  if (state == DiskState::Missing || (state == p.stamp.state && textHash(now) == p.stamp.hash)) return true;
  if (state == DiskState::Read) {
    const std::string mine = p.writeText();
    if (mine == now) return true;
    if (p.stamp.state == DiskState::Read && textHash(mine) == p.stamp.hash) {
      const std::string name = p.name;
      p.author.clear();
      p.date.clear();
      p.notes.clear();
      p.readText(now);
      if (entryName(p.name).empty()) p.name = name;
      p.stamp.hash = textHash(now);
      return true;
    }
  }
  changedElsewhere = true;
  return false;
}

}  // namespace

PatchLibrary::WriteResult PatchLibrary::writeTree(WriteScope scope) {
  FolderHold hold(*this);
  failedLevel_ = "Library";
  if (!folderLocked()) return folderLock_ && folderLock_->opened() ? WriteResult::Busy : WriteResult::NothingWritten;
  renumber();
  mendBlankNames();

  TreeWrite tw;
  // The reach: the level asked for, widened to the highest level above it whose list is
  // not on disk as it stands (a moved or renamed level is written with everything below).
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

  // Top down: each level that has something to write below it first takes in what other
  // instances appended to its list, and stops the write when they changed it otherwise.
  const bool anything = (tw.whole && libraryNeedsWrite(*this)) ||
                        std::any_of(groups.begin(), groups.end(), [&](const auto& g) { return tw.touched(*g, tw.whole); });
  if (!anything) return WriteResult::Written;
  switch (refreshGroupList()) {
    case ListChange::Unreadable: tw.fail("Library"); break;
    case ListChange::Changed: tw.changedElsewhere = true; break;
    default: break;
  }
  renumber();  // adopted groups take their places
  if (!tw.stopped() && tw.whole && libraryNeedsWrite(*this))
    tw.addList(folder + "groupList", "Library", listStamp, dirty, folder, groupNames);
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
    if (inGroup && groupNeedsWrite(g)) {
      if (!platform::makeDirectory(g.folderPath())) tw.fail("Group");
      tw.addList(g.listPath(), "Group", g.listStamp, g.dirty, g.folderPath(), g.categoryNames);
    }
    for (std::size_t k = 0; k < g.categories.size() && !tw.stopped(); ++k) {
      PatchCategory& c = *g.categories[k];
      if (!tw.touched(c, inGroup)) continue;
      const bool inCategory = inGroup || &c == tw.rootCategory;
      switch (refreshPatchList(c)) {
        case ListChange::Unreadable: tw.fail("Category"); continue;
        case ListChange::Changed: tw.changedElsewhere = true; continue;
        default: break;
      }
      c.renumberPatches();  // adopted patches take their places
      if (inCategory && categoryNeedsWrite(c)) {
        if (!platform::makeDirectory(c.folderPath())) tw.fail("Category");
        tw.addList(c.listPath(), "Category", c.listStamp, c.dirty, c.folderPath(), c.patchListNames());
      }
      for (const auto& p : c.patches) {
        if (!tw.touched(*p, inCategory)) continue;
        if (!mayWritePatch(*p, tw.failedLevel, tw.changedElsewhere)) break;
        tw.addPatch(*p);
      }
    }
  }
  for (const auto& g : groups) g->rebuildProgramMap();
  if (tw.changedElsewhere) return WriteResult::ChangedElsewhere;
  if (tw.failedLevel) {
    failedLevel_ = tw.failedLevel;
    return WriteResult::NothingWritten;
  }

  // A patch file that was never on disk goes into place before the lists: no list names a
  // new patch before its file is there.
  std::stable_partition(tw.files.begin(), tw.files.end(),
                        [](const TreeWrite::File& f) { return f.patch && f.patch->stamp.state == DiskState::New; });
  // Every file in full beside its old one first: a write that fails leaves the disk as it
  // was. A folder where a file belongs fails here too, before anything is replaced.
  const auto removeTemporaries = [&](std::size_t from) {
    for (std::size_t i = from; i < tw.files.size(); ++i)
      if (!tw.files[i].temp.empty()) platform::removeFile(tw.files[i].temp);
  };
  // The flushes follow the writes of all of them, which lets the disk take them together.
  for (TreeWrite::File& f : tw.files) {
    if (!platform::isDirectory(f.path)) f.temp = platform::writeTemporary(f.path, f.bytes, false);
    if (f.temp.empty()) {
      removeTemporaries(0);
      failedLevel_ = f.level;
      return WriteResult::NothingWritten;
    }
  }
  for (const TreeWrite::File& f : tw.files) {
    if (platform::flushFile(f.temp)) continue;
    removeTemporaries(0);
    failedLevel_ = f.level;
    return WriteResult::NothingWritten;
  }
  // Then the renames: new patch files, then parents before children.
  std::size_t renamed = 0;
  for (; renamed < tw.files.size(); ++renamed) {
    const TreeWrite::File& f = tw.files[renamed];
    if (!platform::renameReplacing(f.temp, f.path)) {
      failedLevel_ = f.level;
      removeTemporaries(renamed);
      break;
    }
  }
  std::set<std::string> folders, replaced;
  for (std::size_t i = 0; i < renamed; ++i) {
    const std::string& path = tw.files[i].path;
    replaced.insert(path);
    if (folders.insert(path.substr(0, path.find_last_of(separator) + 1)).second) platform::flushFolderOf(path);
  }
  forgetReplaced(replaced);
  for (std::size_t i = 0; i < renamed; ++i) {
    TreeWrite::File& f = tw.files[i];
    if (f.list) {
      f.list->state = DiskState::Read;
      f.list->folder = f.folder;
      f.list->names = std::move(f.names);
      *f.dirty = 0;
    } else {
      f.patch->stamp.state = DiskState::Read;
      f.patch->stamp.path = f.path;
      f.patch->stamp.hash = textHash(platform::fromTextMode(f.bytes));
      f.patch->dirty = 0;
    }
  }
  if (renamed == tw.files.size()) return WriteResult::Written;
  return renamed == 0 ? WriteResult::NothingWritten : WriteResult::PartlyWritten;
}

void PatchLibrary::forgetReplaced(const std::set<std::string>& paths) {
  const auto forget = [&](ListStamp& seen, const char* listName) {
    if (seen.state != DiskState::New && paths.count(seen.folder + listName)) seen.state = DiskState::New;
  };
  forget(listStamp, "groupList");
  const std::string sep(1, separator);
  for (const auto& g : groups) {
    forget(g->listStamp, (sep + "catagoryList").c_str());
    for (const auto& c : g->categories) {
      forget(c->listStamp, (sep + "patchList").c_str());
      for (const auto& p : c->patches)
        if (p->stamp.state != DiskState::New && paths.count(p->stamp.path)) p->stamp.state = DiskState::New;
    }
  }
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
