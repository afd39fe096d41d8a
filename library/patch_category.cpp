/*
 * Keeps one category's patches in memory beside a list of their display labels, and places them on
 * disk by position: each patch's file name is its index, and the category's folder is its group
 * folder, separator and folder name. The disk constructor reads patchList and adopts one patch per
 * listed name. Later edits change the vectors and set dirty marks, and renumberPatches and
 * setPatchFolders bring file names and folders back in line with positions. Labels and patches
 * stay index-aligned, except for the single placeholder label of an empty category.
 */
#include "library/patch_category.h"

#include <algorithm>
#include <utility>

#include "library/dump_format.h"
#include "library/name_list.h"
#include "library/text_lines.h"
#include "platform/files.h"
#include "platform/platform.h"

PatchCategory::PatchCategory(std::string folderName_, std::string displayName_,
                             std::string groupFolder_, char separator_)
    : folderName(std::move(folderName_)),
      displayName(std::move(displayName_)),
      groupFolder(std::move(groupFolder_)),
      separator(separator_) {
  // Reading happens in the constructor, so a category built this way already holds the listed
  // patches, or none when the list could not be read.
  readPatchList();
}

PatchCategory::PatchCategory(std::string folderName_, std::string displayName_,
                             std::string groupFolder_, char separator_, bool makeFolder)
    : folderName(std::move(folderName_)),
      displayName(std::move(displayName_)),
      groupFolder(std::move(groupFolder_)),
      separator(separator_) {
  // This constructor never reads patchList: the category starts with no patches even when its
  // folder already exists on disk.
  if (makeFolder) platform::makeDirectory(folderPath());
}

std::string PatchCategory::folderPath() const { return groupFolder + separator + folderName; }

std::string PatchCategory::listPath() const { return folderPath() + separator + "patchList"; }

void PatchCategory::readPatchList() {
  // All three vectors are emptied first, so reading again never mixes old entries with the new
  // list.
  labels.clear();
  patches.clear();
  listedNames.clear();
  std::vector<std::string> names;
  // listStamp is filled even when reading fails, so the caller can see which folder and which
  // state were last seen.
  listStamp.folder = folderPath();
  listStamp.state = readNameList(listPath(), names);
  listStamp.names = names;
  if (listStamp.state != DiskState::Read) return;  // the library reports it
  // The i-th listed name comes from the file named by i: the third line, index 2, is adopted from
  // file "2".
  for (std::size_t i = 0; i < names.size(); ++i) adoptPatch(listStamp.folder, i, names[i]);
}

void PatchCategory::adoptPatch(const std::string& folder, std::size_t position, const std::string& name) {
  // The patch reads its file under the position's number, and its own record may name it
  // differently from the list line.
  auto patch = std::make_unique<Patch>(std::to_string(position), name, folder, separator);
  // A file whose record names no patch (or a blank one) keeps the list's name: a blank
  // name would become a blank line of patchList.
  if (entryName(patch->name).empty()) {
    patch->name = name;
    patch->keepRecordAsOnDisk();  // the file is not written again for the name alone
  }
  // listedNames gets the name the patch ended up with, while the label below keeps the list's
  // line.
  listedNames.push_back(patch->name);
  appendPatch(std::move(patch), name);
}

void PatchCategory::appendPatch(std::unique_ptr<Patch> patch, std::string label) {
  // Clearing before the push keeps labels[i] the label of patches[i].
  if (patches.empty()) labels.clear();  // drops the placeholder
  labels.push_back(std::move(label));
  patches.push_back(std::move(patch));
}

Patch* PatchCategory::addPatch(const Patch& record) {
  const std::string name = entryName(record.name);
  // A name that comes back blank is refused before anything is copied, so the category is
  // unchanged.
  if (name.empty()) return nullptr;
  auto patch = std::make_unique<Patch>(record);
  // The new patch goes at the end, so its file name is the current count: with three patches it
  // becomes "3".
  patch->fileName = std::to_string(patches.size());
  patch->folder = folderPath();
  patch->separator = separator;
  patch->name = name;
  patch->stamp = FileStamp{};
  const int32_t programSlot = record.programSlot;
  // Slots outside -1..127 become -1: 200 ends up with no slot, while 0 and 127 are kept.
  patch->programSlot = (programSlot >= -1 && programSlot <= 127) ? programSlot : -1;
  patch->dirty = 1;
  // The pointer stays valid after the move, since only the owning unique_ptr moves into patches.
  Patch* added = patch.get();
  appendPatch(std::move(patch), name);
  return added;
}

void PatchCategory::setPatchFolders() {
  const std::string folder = folderPath();
  for (const auto& p : patches) {
    // Only patches whose folder or separator actually differs are marked, so a change that leaves
    // a path the same marks nothing.
    if (p->folder != folder || p->separator != separator) {
      p->folder = folder;
      p->separator = separator;
      p->dirty = 1;
    }
  }
}

void PatchCategory::setFolderName(std::string name) {
  folderName = std::move(name);
  setPatchFolders();
}

void PatchCategory::setGroupFolder(std::string groupFolder_) {
  groupFolder = std::move(groupFolder_);
  setPatchFolders();
}

std::vector<std::string> PatchCategory::patchListNames() const {
  std::vector<std::string> names;
  names.reserve(patches.size());
  // Names come from the patches, not from labels, because a label can carry a program prefix such
  // as "6: Pad".
  for (const auto& p : patches) names.push_back(p->name);
  return names;
}

void PatchCategory::renumberPatches() {
  setPatchFolders();
  if (labels.size() != patches.size() && !patches.empty()) {
    // Only the placeholder of an empty category can make them differ.
    labels.clear();
    // Rebuilt labels hold names alone; program prefixes come back with the next program-map
    // rebuild.
    for (const auto& p : patches) labels.push_back(p->name);
  }
  for (std::size_t i = 0; i < patches.size(); ++i) {
    Patch& p = *patches[i];
    // After takePatch(1) on three patches, the last one's file "2" becomes "1", and that patch is
    // marked dirty.
    const std::string fileName = std::to_string(i);
    if (p.fileName != fileName) {
      p.fileName = fileName;
      p.dirty = 1;
    }
  }
}

bool PatchCategory::hasPatchName(const std::string& name) const {
  // An empty category returns false at once, so its placeholder label is never matched as a patch
  // name.
  if (patches.empty()) return false;
  return std::find(labels.begin(), labels.end(), name) != labels.end();
}

void PatchCategory::setDirty(int32_t mark) {
  dirty = mark;
  for (const auto& p : patches) p->dirty = mark;
}

bool PatchCategory::isDirty() const {
  if (dirty) return true;
  // A clean category still counts as dirty when any one of its patches is.
  return std::any_of(patches.begin(), patches.end(), [](const auto& p) { return p->dirty != 0; });
}

void PatchCategory::appendDump(std::string& out) const {
  dump::appendLine(out, dump::kCategoryStart, displayName);
  for (const auto& p : patches) dump::appendPatchBlock(out, *p);
  dump::appendLine(out, dump::kCategoryEnd, displayName);
}

int PatchCategory::addPatchBlocks(const std::vector<dump::PatchBlock>& blocks,
                                  bool uniqueNames) {
  // The names hasPatchName compares with.
  NameSet names(patches.empty() ? std::vector<std::string>{} : labels);
  for (const dump::PatchBlock& b : blocks) {
    const std::string name = listEntryName(b.name, kUntitledPatch, uniqueNames, names);
    // Each accepted name joins the set, so two blocks of one paste with the same name also get
    // distinct names when uniqueNames is set.
    names.add(name);
    // File names continue from the current count, as in addPatch.
    auto patch = std::make_unique<Patch>(std::to_string(patches.size()), name, folderPath(),
                                         separator, b.text.data(), b.text.size());
    patch->dirty = 1;
    appendPatch(std::move(patch), name);
  }
  // The category itself is marked only when something was added; an empty block list leaves its
  // mark alone.
  if (!blocks.empty()) dirty = 1;
  // Every block adds exactly one patch, so the count returned is the block count.
  return static_cast<int>(blocks.size());
}

int PatchCategory::pastePatchDumps(std::string_view text) {
  return addPatchBlocks(dump::parsePatchBlocks(text), true);
}

std::unique_ptr<Patch> PatchCategory::takePatch(int index) {
  if (index < 0 || index >= patchCount()) return nullptr;
  std::unique_ptr<Patch> patch = std::move(patches[static_cast<std::size_t>(index)]);
  // Only a patch whose file was seen on disk, read or unreadable, leaves a stamp behind in
  // removedFiles.
  if (patch->stamp.state == DiskState::Read || patch->stamp.state == DiskState::Unreadable)
    removedFiles.push_back(patch->stamp);
  patches.erase(patches.begin() + index);
  // The bound guards against labels that are shorter than patches.
  if (static_cast<std::size_t>(index) < labels.size()) labels.erase(labels.begin() + index);
  // The selection follows the removal. Current 4 with index 2 taken becomes 3. Current 2, when
  // index 2 was the last of three, becomes 1. Current 0 after taking the only patch stays 0.
  if (currentPatch > index || currentPatch >= patchCount())
    currentPatch = std::max(0, currentPatch - 1);
  // File names are not renumbered here; renumberPatches brings them back in line with positions.
  dirty = 1;
  return patch;
}

void PatchCategory::movePatch(int from, int to) {
  if (from < 0 || from >= patchCount() || to < 0 || to >= patchCount() || from == to) return;
  moveEntry(patches, from, to);
  // Labels move only while they are aligned with patches; file names stay as they are until
  // renumberPatches runs.
  if (labels.size() == patches.size()) moveEntry(labels, from, to);
  dirty = 1;
}
