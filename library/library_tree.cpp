// The library's tree on disk: first start, reading, adding, synchronising, reverting,
// removing and reordering, and the retirement of records taken out of the tree.
#include <algorithm>
#include <set>
#include <utility>

#include "library/dump_format.h"
#include "library/journaled_write.h"
#include "library/name_list.h"
#include "library/patch_library.h"
#include "library/recovered_folder.h"
#include "library/text_lines.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/textfile.h"

namespace {

// Names given to the group and category a library is never without.
constexpr const char* kFallbackGroupName = "User";
constexpr const char* kFallbackCategoryName = "New";

// The category a group is never without, standing in at its folder's first place for what
// lies there (nothing of it read yet).
std::unique_ptr<PatchCategory> fallbackCategory(const PatchGroup& g) {
  auto c = std::make_unique<PatchCategory>();
  c->folderName = "0";
  c->displayName = kFallbackCategoryName;
  c->groupFolder = g.folderPath();
  c->separator = g.separator;
  c->standIn = true;
  return c;
}

// Resources carrying the first-start files, and the files they become.
struct InstalledFile {
  const char* resource;
  const char* fileName;
};
constexpr InstalledFile kShippedArchive = {"defaultLibrary", "defaultLibrary"};
constexpr InstalledFile kInstalledFiles[] = {kShippedArchive, {"kreset", "kreset.kvx"}};
constexpr const char* kTextResourceType = "#2112";

// What start-up has to say about lists it could not read shows at most this many paths.
constexpr std::size_t kListedPaths = 5;

// Creates every folder of path that is missing.
void makePath(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      const std::string prefix = path.substr(0, i);
      if (!prefix.empty() && prefix.back() != ':') platform::makeDirectory(prefix);
    }
  }
}

// The bytes of a resource of the plug-in; empty when it has none of that name.
std::string shippedFile(const InstalledFile& f) {
  platform::Resource r;
  if (!platform::findResource(f.resource, kTextResourceType, r)) return {};
  return std::string(reinterpret_cast<const char*>(r.data), r.size);
}

// Up to kListedPaths items one per line, then how many more there are.
std::string someOf(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size() && i < kListedPaths; ++i) text += "\n" + items[i];
  if (items.size() > kListedPaths) text += "\nand " + std::to_string(items.size() - kListedPaths) + " more.";
  return text;
}

// What start-up says of the files of one kind it could not read: for one, `one` and its
// path; for several, how many `kind` and the first few paths; nothing for none.
std::string unreadReport(const std::vector<std::string>& paths, const char* one, const char* kind) {
  if (paths.empty()) return {};
  if (paths.size() == 1) return one + someOf(paths);
  return "Quorvane 3970: unable to open " + std::to_string(paths.size()) + " " + kind + " of the patch library:" +
         someOf(paths);
}

// Removes a folder a write built under a temporary's name and never put in place: its files
// and folders, deepest first (a link or anything else in it is left, and the folder with it).
void removeBuiltFolder(const std::string& path, char separator) {
  for (const platform::FolderEntry& e : platform::listFolder(path)) {
    const std::string inside = path + separator + e.name;
    if (e.kind == platform::FolderEntry::Kind::Folder) removeBuiltFolder(inside, separator);
    if (e.kind == platform::FolderEntry::Kind::File) platform::removeFile(inside);
  }
  platform::removeFolder(path);
}

}  // namespace

PatchLibrary::PatchLibrary(std::string dataFolder, char separator_)
    : folder(std::move(dataFolder)), separator(separator_) {
  makePath(folder);
  // One hold of the folder's lock for the whole start: another instance may be installing
  // the same files or writing the tree, and a song of several instances waits once each. A
  // write that was cut short is completed or undone (by the hold) before anything is read;
  // while one cannot be, nothing is written.
  FolderHold hold(*this);
  if (unsettledPath().empty()) installFirstStartFiles();
  resetPatch = Patch("reset", "", folder, 'k');
  sessionPatch = Patch("session", "", folder, 'k');
  readGroupList();
  clearWhatWritesLeft();
  // What start-up has to say is one message.
  if (messages_.size() > 1) {
    std::string all = messages_[0];
    for (std::size_t i = 1; i < messages_.size(); ++i) all += "\n\n" + messages_[i];
    messages_ = {all};
  }
}

PatchLibrary::~PatchLibrary() = default;

void PatchLibrary::installFirstStartFiles() {
  for (const InstalledFile& f : kInstalledFiles) {
    const std::string path = folder + f.fileName;
    if (!platform::isMissing(path)) continue;  // a file there, readable or not, is kept
    const std::string bytes = shippedFile(f);
    if (!bytes.empty()) platform::replaceFile(path, bytes);
  }
}

void PatchLibrary::clearWhatWritesLeft() {
  // Every write of the library's files holds the lock: a temporary there now is what a write
  // that was cut short left. A journal that could not be carried out may need what looks
  // left over.
  if (!folderLocked() || !unsettledPath().empty()) return;
  std::vector<std::string> folders{folder};
  for (const auto& g : groups) {
    folders.push_back(g->folderPath() + separator);
    for (const auto& c : g->categories) folders.push_back(c->folderPath() + separator);
  }
  std::vector<std::string> setAside;
  for (const std::string& f : folders)
    for (const platform::FolderEntry& e : platform::listFolder(f)) {
      if (e.kind == platform::FolderEntry::Kind::Other) continue;  // a link, a device: none of the library's
      if (platform::isOwnName(e.name, kAsideMarker)) setAside.push_back(f + e.name);
      if (!platform::isTemporaryName(e.name)) continue;
      if (e.kind == platform::FolderEntry::Kind::File) platform::removeFile(f + e.name);
      if (e.kind == platform::FolderEntry::Kind::Folder) removeBuiltFolder(f + e.name, separator);
    }
  if (setAside.empty()) return;
  // What a write set aside holds the user's entries, and only its journal takes them back:
  // with the journal gone (moved away by hand), they go into "Recovered" under the names they
  // had, never removed.
  RecoveredFolder recovered(folder, separator);
  std::vector<std::string> made;
  bool moved = false;
  for (const std::string& path : setAside) {
    const std::size_t name = path.find_last_of(separator) + 1;
    const std::string origin = path.substr(name + 1, path.rfind(kAsideMarker) - name - 1);
    const std::size_t before = made.size();
    const std::string to = recovered.placeOf(path.substr(0, name) + origin, made);
    bool placed = !to.empty();
    for (std::size_t i = before; i < made.size() && placed; ++i) placed = platform::makeDirectory(made[i]);
    // Two of one name (an entry and the old content of its place): the second keeps the mark
    // and tag of its own name.
    const std::string ownSuffix = path.substr(name + 1 + origin.size());
    if (placed && (platform::renameToFree(path, to) || platform::renameToFree(path, to + ownSuffix))) moved = true;
  }
  if (moved) report(std::string(kSetAsideReport) + recovered.batch() + ".");
}

void PatchLibrary::appendGroup(std::unique_ptr<PatchGroup> group) {
  group->library = this;
  groupNames.push_back(group->displayName);
  groups.push_back(std::move(group));
}

void PatchLibrary::ensureGroupWithCategory() {
  // A fallback takes the folder of position 0 and whatever lists lie in it, so writing it
  // never replaces a list on disk with an empty one. It stands in for what is there: it is
  // written into its parent's list only when that list is written for a change of its own,
  // so that a library read and left unchanged writes nothing.
  if (groups.empty()) {
    appendGroup(std::make_unique<PatchGroup>("0", kFallbackGroupName, folder, separator));
    groups.back()->standIn = true;
  }
  for (const auto& g : groups) {
    if (!g->categories.empty()) continue;
    auto c = fallbackCategory(*g);
    c->readPatchList();
    g->appendCategory(std::move(c));
    g->rebuildProgramMap();
  }
  if (currentGroup < 0 || currentGroup >= static_cast<int32_t>(groups.size())) currentGroup = 0;
}

void PatchLibrary::standInForUnsettled(const std::string& unsettled) {
  // Nothing of the tree on disk is read: half of a write would show entries twice or not at
  // all, and a write built on it would keep that.
  listStamp = {DiskState::New, folder, {}};
  auto g = std::make_unique<PatchGroup>();
  g->folderName = "0";
  g->displayName = kFallbackGroupName;
  g->libraryFolder = folder;
  g->separator = separator;
  g->standIn = true;
  g->appendCategory(fallbackCategory(*g));
  g->rebuildProgramMap();
  appendGroup(std::move(g));
  setDirty(0);
  currentGroup = 0;
  standingInFor_ = unsettled;
  if (toldUnsettled_ == unsettled) return;
  toldUnsettled_ = unsettled;
  report(kWaiting + unsettled);
}

void PatchLibrary::readGroupList() {
  // The engine's patch is the record of the same file and name in the tree read anew.
  const Patch* engine = enginePatch();  // retired below, and kept until reclaimed
  setEnginePatch(nullptr);
  for (auto& g : groups) retire(std::move(g));
  groups.clear();
  groupNames.clear();
  removedPlaces.clear();
  {
    FolderHold hold(*this);  // the tree as one instance left it, not half of another's write
    if (const std::string unsettled = unsettledPath(); !unsettled.empty()) {
      standInForUnsettled(unsettled);
      publishProgramMaps();
      return;
    }
    standingInFor_.clear();
    toldUnsettled_.clear();
    std::vector<std::string> names;
    listStamp.folder = folder;
    listStamp.state = readNameList(folder + "groupList", names);
    listStamp.names = names;
    if (listStamp.state == DiskState::Missing) {
      // Only a missing groupList starts the first start: one that is there but cannot be
      // read leaves the folder as it is.
      installShippedLibrary();
    } else {
      for (std::string& name : names)
        appendGroup(std::make_unique<PatchGroup>(std::to_string(groups.size()), std::move(name), folder, separator));
      reportUnreadFiles();
      setDirty(0);
      ensureGroupWithCategory();  // what it adds is written with the next change of its level
    }
  }
  if (engine) setEnginePatch(recordOfSameFile(*engine));
  publishProgramMaps();
  if (listStamp.state == DiskState::Unreadable) report(kGroupListUnreadable);
}

void PatchLibrary::reportUnreadFiles() {
  // A catagoryList that is missing gives its group a fallback category without a word.
  std::vector<std::string> paths;
  const char* one = nullptr;  // what a single list that was not read is told as
  for (const auto& g : groups) {
    if (g->listStamp.state == DiskState::Unreadable) paths.push_back(g->listPath()), one = kCategoryListUnreadable;
    for (const auto& c : g->categories)
      if (c->listStamp.state == DiskState::Missing || c->listStamp.state == DiskState::Unreadable)
        paths.push_back(c->listPath()), one = kPatchListUnreadable;
  }
  if (const std::string text = unreadReport(paths, one, "lists"); !text.empty()) report(text);

  // A listed patch whose file is there but cannot be read (a FIFO, a device, a folder, a file
  // too large) keeps its place in its list with an empty record, and its file is never
  // written over. A missing one reads as an empty patch without a word, as it always has.
  paths.clear();
  for (const auto& g : groups)
    for (const auto& c : g->categories)
      for (const auto& p : c->patches)
        if (p->stamp.state == DiskState::Unreadable) paths.push_back(p->stamp.path);
  if (const std::string text = unreadReport(paths, kPatchFileUnreadable, "patch files"); !text.empty()) report(text);
}

void PatchLibrary::installShippedLibrary() {
  platform::takeWriteFault();  // what failed before has nothing to do with this
  // The archive in the data folder (its user may have put one of their own there); when
  // it could not be written, the plug-in's own.
  const std::string archive = folder + kShippedArchive.fileName;
  std::string text;
  std::string_view body;
  DiskState state = readDataFile(archive, text, kArchiveFileLimit);
  if (state == DiskState::Missing) {
    text = platform::fromTextMode(shippedFile(kShippedArchive));
    state = DiskState::Read;
  }
  if (state == DiskState::Read && dump::readHeader(text, body)) importArchive(body, true);
  if (groups.empty()) {
    // Nothing to install: a library in memory only, and the next start tries again.
    ensureGroupWithCategory();
    setDirty(0);
    report(kInstallArchiveUnusable);
    return;
  }

  // Only into free folders: a folder already at a group's place (a group of an earlier
  // library that no groupList names any more) is never written over. It keeps its place,
  // listed as a group of its own with what it holds, and the shipped group takes the next
  // free place.
  std::vector<std::unique_ptr<PatchGroup>> shipped = std::move(groups);
  groups.clear();
  groupNames.clear();
  std::vector<std::string> found;
  std::vector<PatchGroup*> installed;
  NameSet names({});
  for (const auto& g : shipped) names.add(g->displayName);
  for (auto& g : shipped) {
    for (std::string place = std::to_string(groups.size()); !platform::isMissing(folder + place);
         place = std::to_string(groups.size())) {
      const std::string name = names.freeName("Found in folder " + place);
      names.add(name);
      found.push_back(name);
      appendGroup(std::make_unique<PatchGroup>(place, name, folder, separator));
    }
    g->setFolderName(std::to_string(groups.size()));
    installed.push_back(g.get());
    appendGroup(std::move(g));
  }
  if (!found.empty())
    report("Quorvane 3970 found groups of an earlier patch library in its data folder that no groupList names. "
           "They are kept as they are and listed as:" + someOf(found));
  reportUnreadFiles();  // of the groups found

  // A found group is written as it stands on disk: not at all.
  const WriteResult result = writeTree({});
  // A found group without a category gets one in memory, written with the next change of
  // its level.
  ensureGroupWithCategory();
  if (result == WriteResult::Written) return;

  // All or nothing: a write that fails is taken back whole (and one cut short, by the next
  // start), so without groupList the next start installs again, into folders that are free
  // again; what it holds stays in memory, to be played and written later.
  const platform::WriteFault fault = platform::takeWriteFault();
  for (PatchGroup* g : installed) g->setDirty(1);
  const bool lockFileMade = folderLock_ && folderLock_->opened();
  if (result == WriteResult::Busy)
    report(kFolderBusy);
  else if (result == WriteResult::PartlyWritten)
    report(std::string(kInstallNotFinished) + folder);
  else if (fault == platform::WriteFault::DiskFull)
    report(kInstallDiskFull);
  else if (fault == platform::WriteFault::NotWritable || !lockFileMade)  // not even its lock file
    report(std::string(kInstallNotWritable) + folder);
  else
    report(std::string(kInstallNotWritten) + folder);
}

int PatchLibrary::addGroup(const std::string& groupName_, const std::string& categoryName_) {
  refusedForAnotherInstance_ = false;
  const std::string groupName = entryName(groupName_);
  const std::string categoryName = entryName(categoryName_);
  if (groupName.empty() || categoryName.empty()) return 0;
  WriteResult result = WriteResult::NothingWritten;
  {
    FolderHold hold(*this);
    if (refusedBeforeReading()) return 0;
    refreshGroupList();  // a group another instance added meanwhile counts
    const auto found = std::find(groupNames.begin(), groupNames.end(), groupName);
    if (found != groupNames.end()) {
      currentGroup = static_cast<int32_t>(found - groupNames.begin());
      rebuildProgramMap();
      return 2;
    }
    auto g = std::make_unique<PatchGroup>(std::to_string(groups.size()), groupName, folder, separator, categoryName);
    g->setDirty(1);
    appendGroup(std::move(g));
    result = writeTree({groups.back().get(), nullptr, nullptr});
    // Nothing of it is on disk, nor will be once a write left to its journal is taken back;
    // one the journal completes stands where the write put it.
    if (groups.back()->listStamp.state == DiskState::New) {
      groups.pop_back();
      groupNames.pop_back();
    }
  }
  publishProgramMaps();
  reportRefusal(result);
  return result == WriteResult::Written ? 1 : 0;
}

int PatchLibrary::addCategory(PatchGroup& g, const std::string& name_) {
  refusedForAnotherInstance_ = false;
  const std::string name = entryName(name_);
  if (name.empty()) return 0;
  WriteResult result = WriteResult::NothingWritten;
  {
    FolderHold hold(*this);
    if (refusedBeforeReading()) return 0;
    refreshCategoryList(g);  // a category another instance added meanwhile counts
    if (g.hasCategoryName(name)) return 2;
    auto c = std::make_unique<PatchCategory>(std::to_string(g.categories.size()), name, g.folderPath(), separator,
                                             false);
    c->setDirty(1);
    g.appendCategory(std::move(c));
    result = writeTree({&g, nullptr, nullptr});
    if (g.categories.back()->listStamp.state == DiskState::New) {  // as for a group
      g.categories.pop_back();
      g.categoryNames.pop_back();
    }
  }
  publishProgramMaps();
  reportRefusal(result);
  return result == WriteResult::Written ? 1 : 0;
}

Patch* PatchLibrary::addPatch(const std::string& name, const std::string& author,
                              const std::string& date, const std::string& notes,
                              int32_t showNotes, int32_t programSlot) {
  Patch record;
  record.name = name;
  record.author = author;
  record.date = date;
  record.notes = notes;
  record.showNotes = showNotes;
  record.programSlot = programSlot;
  return addPatch(record);
}

Patch* PatchLibrary::addPatch(const Patch& record, Patch* slotHolder) {
  refusedForAnotherInstance_ = false;
  PatchCategory* c = currentCategoryObject();
  if (!c || entryName(record.name).empty()) return nullptr;
  Patch* p = nullptr;
  WriteResult result = WriteResult::NothingWritten;
  {
    FolderHold hold(*this);
    if (refusedBeforeReading()) return nullptr;
    // The new patch's number follows the patches another instance added meanwhile.
    refreshPatchList(*c);
    // The holder's slot is taken before the new patch claims it in the group.
    SlotHandOver handOver = handSlotOver(slotHolder, nullptr, -1);
    const std::vector<std::string> labels = c->labels;
    const int32_t dirtyBefore = c->dirty;
    p = c->addPatch(record);
    result = handOver.changedElsewhere ? WriteResult::ChangedElsewhere : writeTree(scopeWith(*c, nullptr, slotHolder));
    // The new file is renamed into place before the list that names it: when the list did not
    // follow, the patch is not in the library, and its file goes again. When both are in
    // place the patch is added, whatever other file of the category waits (still marked) for
    // a later write.
    const bool listed = c->listStamp.state == DiskState::Read && c->listStamp.names == c->patchListNames();
    if (listed && p->stamp.state == DiskState::Read) {
      c->currentPatch = static_cast<int32_t>(c->patches.size()) - 1;
    } else {
      // The new patch gives its slot up first (it leaves the tree, or stays listed without its
      // file and so without the number), then the holder takes its own back.
      if (!listed) {
        c->patches.pop_back();
        c->labels = labels;
        c->dirty = dirtyBefore;
      } else {
        handOver.taker = {p, -1, p->dirty};
      }
      p = nullptr;
      giveSlotBack(handOver);  // before a refusal reads the library again
    }
  }
  rebuildProgramMap();
  reportRefusal(result);
  return p;
}

bool PatchLibrary::writePatch(Patch& patch) { return writePatch(patch, patch.programSlot, nullptr); }

bool PatchLibrary::writePatch(Patch& patch, int32_t slot, Patch* slotHolder) {
  refusedForAnotherInstance_ = false;
  WriteResult result = WriteResult::NothingWritten;
  bool made = false;
  {
    FolderHold hold(*this);
    PatchPlace at;
    const bool inTree = findPatch(&patch, at);
    // Before anything changes: what the holder and the patch hold, and the slot handed over.
    const SlotHandOver handOver = inTree ? handSlotOver(slotHolder, &patch, slot) : SlotHandOver{};
    patch.dirty = 1;
    if (handOver.changedElsewhere)
      result = WriteResult::ChangedElsewhere;
    else if (inTree)
      result = writeTree(scopeWith(
          *groups[static_cast<std::size_t>(at.group)]->categories[static_cast<std::size_t>(at.category)], &patch,
          slotHolder));
    // What reached the disk (or will, when the next start completes the write) is unmarked.
    made = patch.dirty == 0;
    if (!made) giveSlotBack(handOver);
    // Refused for another instance's change: the edit lives on where it was made (the
    // engine, a dialog); the record is read again with the library unless more waits.
    if (result == WriteResult::ChangedElsewhere) {
      patch.dirty = 0;
      if (isDirty()) patch.dirty = 1;
    }
  }
  publishProgramMaps();
  reportRefusal(result);
  return made;
}

bool PatchLibrary::sync() {
  const WriteResult result = writeTree({});
  publishProgramMaps();
  reportWrite(result);
  return result == WriteResult::Written;
}

void PatchLibrary::revert() {
  if (!isDirty()) return;
  currentGroup = 0;
  audioGroup_.store(0);
  readGroupList();
}

bool PatchLibrary::hasGroupName(const std::string& name) const {
  return std::find(groupNames.begin(), groupNames.end(), name) != groupNames.end();
}

void PatchLibrary::setDirty(int32_t mark) {
  dirty = mark;
  for (const auto& g : groups) g->setDirty(mark);
}

bool PatchLibrary::isDirty() const {
  if (dirty) return true;
  return std::any_of(groups.begin(), groups.end(), [](const auto& g) { return g->isDirty(); });
}

PatchGroup* PatchLibrary::group(int index) const {
  if (index < 0 || index >= static_cast<int>(groups.size())) return nullptr;
  return groups[static_cast<std::size_t>(index)].get();
}

bool PatchLibrary::removeGroup(int index) {
  if (!group(index) || groups.size() < 2) return false;  // the library keeps one group
  const ListStamp& place = groups[static_cast<std::size_t>(index)]->listStamp;
  if (place.state != DiskState::New) removedPlaces.push_back(place.folder);
  retire(std::move(groups[static_cast<std::size_t>(index)]));
  groups.erase(groups.begin() + index);
  groupNames.erase(groupNames.begin() + index);
  if (currentGroup > index || currentGroup >= static_cast<int32_t>(groups.size()))
    currentGroup = std::max(0, currentGroup - 1);
  dirty = 1;
  publishProgramMaps();
  return true;
}

bool PatchLibrary::removeCategory(int g, int c) {
  PatchGroup* grp = group(g);
  if (!grp || grp->categoryCount() < 2) return false;  // a group keeps one category
  std::unique_ptr<PatchCategory> category = grp->takeCategory(c);
  if (!category) return false;
  retire(std::move(category));
  publishProgramMaps();
  return true;
}

bool PatchLibrary::removePatch(int g, int c, int p) {
  PatchGroup* grp = group(g);
  if (!grp || c < 0 || c >= grp->categoryCount()) return false;
  std::unique_ptr<Patch> patch = grp->categories[static_cast<std::size_t>(c)]->takePatch(p);
  if (!patch) return false;
  retire(std::move(patch));
  grp->rebuildProgramMap();
  publishProgramMaps();
  return true;
}

bool PatchLibrary::moveGroup(int from, int to) {
  if (!group(from) || !group(to) || from == to) return false;
  moveEntry(groups, from, to);
  moveEntry(groupNames, from, to);
  dirty = 1;
  publishProgramMaps();
  return true;
}

bool PatchLibrary::moveCategory(int g, int from, int to) {
  PatchGroup* grp = group(g);
  if (!grp || from < 0 || to < 0 || from >= grp->categoryCount() || to >= grp->categoryCount())
    return false;
  grp->moveCategory(from, to);
  publishProgramMaps();
  return true;
}

bool PatchLibrary::movePatch(int g, int c, int from, int to) {
  PatchGroup* grp = group(g);
  if (!grp || c < 0 || c >= grp->categoryCount()) return false;
  PatchCategory& cat = *grp->categories[static_cast<std::size_t>(c)];
  if (from < 0 || to < 0 || from >= cat.patchCount() || to >= cat.patchCount()) return false;
  cat.movePatch(from, to);
  grp->rebuildProgramMap();
  publishProgramMaps();
  return true;
}

void PatchLibrary::retire(std::unique_ptr<PatchGroup> g) {
  if (!g) return;
  for (auto& c : g->categories) retire(std::move(c));
}

void PatchLibrary::retire(std::unique_ptr<PatchCategory> c) {
  if (!c) return;
  for (auto& p : c->patches) retire(std::move(p));
}

void PatchLibrary::retire(std::unique_ptr<Patch> p) {
  if (!p) return;
  retired_.push_back(std::move(p));
  retiredSincePublish_ = true;
}

void PatchLibrary::reclaim(bool patchChangePending) {
  if (patchChangePending || retiredSincePublish_) return;
  // First the tables: a reader that is not inside one now can only reach records of the
  // current table, which holds no retired record. Then the records it may have taken.
  if (!programs_.reclaim()) return;
  if (requestedPatch_.load() || audioHold_.load()) return;
  // The engine's patch is compared by identity: it never names a freed record, whose place a
  // new one may take.
  for (const auto& p : retired_)
    if (p.get() == enginePatch()) setEnginePatch(nullptr);
  retired_.clear();
}
