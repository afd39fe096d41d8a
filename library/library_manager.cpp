// Edits of the patch manager that the tree's other operations do not cover: renaming an
// entry, asking whether a record is still in the tree, and a sync that never leaves the
// user without the patches when a write fails half-way.
#include <numeric>

#include "library/patch_library.h"
#include "library/text_lines.h"
#include "platform/files.h"

bool PatchLibrary::renameGroup(int index, const std::string& text) {
  PatchGroup* g = group(index);
  const std::string name = entryName(text);
  if (!g || name.empty()) return false;
  dirty = 1;  // groupList names the groups
  g->standIn = false;
  g->displayName = name;
  groupNames[static_cast<std::size_t>(index)] = name;
  return true;
}

bool PatchLibrary::renameCategory(int groupIndex, int index, const std::string& text) {
  PatchGroup* g = group(groupIndex);
  const std::string name = entryName(text);
  if (!g || index < 0 || index >= g->categoryCount() || name.empty()) return false;
  g->dirty = 1;  // catagoryList names the categories
  g->categories[static_cast<std::size_t>(index)]->standIn = false;
  g->categories[static_cast<std::size_t>(index)]->displayName = name;
  g->categoryNames[static_cast<std::size_t>(index)] = name;
  return true;
}

bool PatchLibrary::renamePatch(int groupIndex, int categoryIndex, int index, const std::string& text) {
  PatchGroup* g = group(groupIndex);
  const std::string name = entryName(text);
  if (!g || categoryIndex < 0 || categoryIndex >= g->categoryCount() || name.empty()) return false;
  PatchCategory& c = *g->categories[static_cast<std::size_t>(categoryIndex)];
  if (index < 0 || index >= c.patchCount()) return false;
  Patch& p = *c.patches[static_cast<std::size_t>(index)];
  c.dirty = 1;  // patchList and the patch's own file both hold the name
  p.dirty = 1;
  p.name = name;
  if (static_cast<std::size_t>(index) < c.labels.size()) c.labels[static_cast<std::size_t>(index)] = name;
  g->rebuildProgramMap();  // a patch with a program number shows it before the name
  return true;
}

bool PatchLibrary::containsPatch(const Patch* patch) const {
  if (!patch) return false;
  for (const auto& g : groups)
    for (const auto& c : g->categories)
      for (const auto& p : c->patches)
        if (p.get() == patch) return true;
  return false;
}

Patch* PatchLibrary::recordOfSameFile(const Patch& before) const {
  const std::string path = before.filePath();
  for (const auto& g : groups)
    for (const auto& c : g->categories)
      for (const auto& p : c->patches)
        if (p->name == before.name && p->filePath() == path) return p.get();
  return nullptr;
}

namespace {

// Writes the archive at path or, when something is there, at the first free "<stem> <n><ext>"
// beside it. Its path, or empty when it could not be written.
std::string writeRescueArchive(const std::string& path, const std::string& bytes) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExtension ? path.substr(0, dot) : path;
  const std::string extension = hasExtension ? path.substr(dot) : "";
  const std::string temp = platform::writeTemporary(path, bytes);
  if (temp.empty()) return {};
  for (int n = 0; n < 1000; ++n) {
    const std::string candidate = n == 0 ? path : stem + ' ' + std::to_string(n) + extension;
    if (!platform::isMissing(candidate)) continue;
    if (!platform::renameToFree(temp, candidate)) break;
    platform::flushFolderOf(candidate);
    return candidate;
  }
  platform::removeFile(temp);
  return {};
}

}  // namespace

PatchLibrary::SafeSyncResult PatchLibrary::syncWithRescue(const std::string& rescuePath, std::string* archivePath) {
  WriteResult result = WriteResult::NothingWritten;
  std::string archive;
  bool rescueFailed = false;
  {
    FolderHold hold(*this);
    result = writeTree({}, [&] {
      std::vector<int> all(groups.size());
      std::iota(all.begin(), all.end(), 0);
      archive = writeRescueArchive(rescuePath, groupsDump(all));
      rescueFailed = archive.empty();
      return !rescueFailed;
    });
    // Only a write cut short between its renames leaves the disk half written.
    if (!archive.empty() && result != WriteResult::PartlyWritten) platform::removeFile(archive);
  }
  if (archivePath) *archivePath = archive;
  publishProgramMaps();
  switch (result) {
    case WriteResult::Written: return SafeSyncResult::Synced;
    case WriteResult::ChangedElsewhere: return SafeSyncResult::ChangedElsewhere;
    case WriteResult::PartlyWritten: reportWrite(result); return SafeSyncResult::RescueKept;
    case WriteResult::NothingWritten:
    case WriteResult::Busy:
    case WriteResult::Waiting: break;
  }
  if (!rescueFailed) reportWrite(result);
  return SafeSyncResult::NothingWritten;
}
