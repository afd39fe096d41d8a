/*
 * Holds one group's categories alongside a list of their display names, reads them from
 * catagoryList, and keeps programMap, a table from MIDI program 0..127 to the patch that holds it.
 * Each category lies in a folder named by its position under the group's folder, and setFolderName
 * passes new paths down to every category and patch. Reading, pasting, taking and moving
 * categories each end with rebuildProgramMap, which also rewrites the labels of mapped patches.
 * The map holds raw pointers to patches owned by the categories.
 */
#include "library/patch_group.h"

#include <algorithm>
#include <utility>

#include "library/name_list.h"
#include "library/patch_library.h"
#include "library/text_lines.h"
#include "platform/files.h"

PatchGroup::PatchGroup(std::string folderName_, std::string displayName_,
                       std::string libraryFolder_, char separator_)
    : folderName(std::move(folderName_)),
      displayName(std::move(displayName_)),
      libraryFolder(std::move(libraryFolder_)),
      separator(separator_) {
  // The group is filled from disk here, and each listed category reads its own patches.
  readCategoryList();
}

PatchGroup::PatchGroup(std::string folderName_, std::string displayName_,
                       std::string libraryFolder_, char separator_,
                       const std::string& firstCategoryName)
    : folderName(std::move(folderName_)),
      displayName(std::move(displayName_)),
      libraryFolder(std::move(libraryFolder_)),
      separator(separator_) {
  // The first category's folder name is "0", its position, and its folder is not made here.
  appendCategory(std::make_unique<PatchCategory>("0", firstCategoryName, folderPath(),
                                                 separator, false));
  // With one empty category, this rebuild leaves every slot null.
  rebuildProgramMap();
}

// No separator is inserted between libraryFolder and folderName, unlike the category's path.
std::string PatchGroup::folderPath() const { return libraryFolder + folderName; }

std::string PatchGroup::listPath() const { return folderPath() + separator + "catagoryList"; }

void PatchGroup::appendCategory(std::unique_ptr<PatchCategory> category) {
  // Names are pushed in step with categories, so categoryNames[i] names categories[i].
  categoryNames.push_back(category->displayName);
  categories.push_back(std::move(category));
}

bool PatchGroup::readCategoryList() {
  categoryNames.clear();
  categories.clear();
  std::vector<std::string> names;
  listStamp.folder = folderPath();
  listStamp.state = readNameList(listPath(), names);
  listStamp.names = names;
  // Categories are adopted for whatever names came back, and the map is rebuilt only once all
  // their patches are in, so the first claim to a slot is decided in list order.
  for (std::size_t i = 0; i < names.size(); ++i) adoptCategory(listStamp.folder, i, names[i]);
  rebuildProgramMap();
  return listStamp.state == DiskState::Read;
}

void PatchGroup::adoptCategory(const std::string& groupFolder, std::size_t position, const std::string& name) {
  // The category's folder name is its position, and its constructor reads its own patchList.
  appendCategory(std::make_unique<PatchCategory>(std::to_string(position), name, groupFolder, separator));
}

int PatchGroup::addCategory(const std::string& name) {
  // Inside a library, the library decides and writes; the lines below run only for a group outside
  // one, in memory.
  if (library) return library->addCategory(*this, name);
  const std::string trimmed = entryName(name);
  if (trimmed.empty()) return 0;
  if (hasCategoryName(trimmed)) return 2;
  // The new category's folder name is the count before it is appended, for example "2" for a third
  // category.
  appendCategory(std::make_unique<PatchCategory>(std::to_string(categories.size()), trimmed, folderPath(),
                                                 separator, false));
  return 1;
}

void PatchGroup::setFolderName(std::string name) {
  folderName = std::move(name);
  for (std::size_t j = 0; j < categories.size(); ++j) {
    PatchCategory& c = *categories[j];
    // The group folder is set first, then the folder name; both pass through the category's
    // setPatchFolders, which marks only patches whose path really changes.
    c.setGroupFolder(folderPath());
    c.setFolderName(std::to_string(j));
  }
}

bool PatchGroup::hasCategoryName(const std::string& name) const {
  return std::find(categoryNames.begin(), categoryNames.end(), name) != categoryNames.end();
}

void PatchGroup::setDirty(int32_t mark) {
  dirty = mark;
  for (const auto& c : categories) c->setDirty(mark);
}

bool PatchGroup::isDirty() const {
  if (dirty) return true;
  return std::any_of(categories.begin(), categories.end(),
                     [](const auto& c) { return c->isDirty(); });
}

void PatchGroup::rebuildProgramMap() {
  // The map is cleared first, so a patch that was taken out or moved leaves no stale pointer
  // behind.
  programMap.fill(nullptr);
  for (const auto& c : categories) {
    for (std::size_t i = 0; i < c->patches.size(); ++i) {
      Patch& p = *c->patches[i];
      const int32_t s = p.programSlot;
      // Slots outside 0..127, including -1 for none, are skipped.
      if (s < 0 || s >= kProgramCount) continue;
      if (programMap[static_cast<std::size_t>(s)]) {
        p.programSlot = -1;  // a later claimant loses the slot (in memory only)
        continue;
      }
      programMap[static_cast<std::size_t>(s)] = &p;
      // A mapped patch's label becomes its 1-based program and its name: slot 0 shows "1: Pad".
      // Labels of unmapped patches are not reset here.
      if (i < c->labels.size()) c->labels[i] = std::to_string(s + 1) + ": " + p.name;
    }
  }
}

void PatchGroup::appendDump(std::string& out) const {
  dump::appendLine(out, dump::kGroupStart, displayName);
  for (const auto& c : categories) c->appendDump(out);
  dump::appendLine(out, dump::kGroupEnd, displayName);
}

int PatchGroup::addCategoryBlocks(const std::vector<dump::CategoryBlock>& blocks,
                                  bool uniqueNames) {
  int added = 0;
  NameSet names(categoryNames);
  for (const dump::CategoryBlock& b : blocks) {
    // A block whose patches all failed to parse is skipped; a block with no patches and nothing
    // broken still adds an empty category.
    if (b.patches.empty() && b.brokenPatches > 0) continue;
    // Names are checked against the group's names and against those added earlier in the same
    // call.
    const std::string name = listEntryName(b.name, kUntitledCategory, uniqueNames, names);
    names.add(name);
    auto category = std::make_unique<PatchCategory>(std::to_string(categories.size()), name,
                                                    folderPath(), separator, false);
    // Patch names inside the new category are kept as given, not made unique.
    category->addPatchBlocks(b.patches, false);
    // setDirty marks the category and every one of its patches.
    category->setDirty(1);
    appendCategory(std::move(category));
    ++added;
  }
  // The program map is not rebuilt here; pasteCategoryDumps does that after the call.
  if (added > 0) dirty = 1;
  return added;
}

int PatchGroup::pasteCategoryDumps(std::string_view text) {
  const int added = addCategoryBlocks(dump::parseCategoryBlocks(text), true);
  rebuildProgramMap();
  return added;
}

std::unique_ptr<PatchCategory> PatchGroup::takeCategory(int index) {
  if (index < 0 || index >= categoryCount()) return nullptr;
  std::unique_ptr<PatchCategory> category = std::move(categories[static_cast<std::size_t>(index)]);
  // A category that is not New leaves its folder's path in removedPlaces; a New one has no folder
  // recorded.
  if (category->listStamp.state != DiskState::New) removedPlaces.push_back(category->listStamp.folder);
  categories.erase(categories.begin() + index);
  categoryNames.erase(categoryNames.begin() + index);
  // The selection follows as in PatchCategory::takePatch: a later current index shifts down by
  // one, and one left past the end moves to the new last.
  if (currentCategory > index || currentCategory >= categoryCount())
    currentCategory = std::max(0, currentCategory - 1);
  dirty = 1;
  // The rebuild removes the taken category's patches from the map before anything reads it again.
  rebuildProgramMap();
  return category;
}

void PatchGroup::moveCategory(int from, int to) {
  if (from < 0 || from >= categoryCount() || to < 0 || to >= categoryCount() || from == to)
    return;
  // Folder names are not changed by the move.
  moveEntry(categories, from, to);
  moveEntry(categoryNames, from, to);
  dirty = 1;
  // The first claim to a slot follows category order, so the map is rebuilt after a move.
  rebuildProgramMap();
}
