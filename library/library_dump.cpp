// Archives of the library: export of a selection, import as new groups, the clipboard.
#include <algorithm>
#include <utility>

#include "library/dump_format.h"
#include "library/journaled_write.h"
#include "library/name_list.h"
#include "library/patch_library.h"
#include "library/text_numbers.h"
#include "platform/files.h"
#include "platform/textfile.h"

namespace {

constexpr const char* kNotAnArchive =
    "The selected file does not appear to be a vaild patch archive.";
constexpr const char* kImportErrors = "The imported file contained errors.";
constexpr const char* kClipboardErrors = "The clipboard contained errors.";
constexpr const char* kSelectionError = "Selection Error!";
// An archive whose sections are whole but add nothing: no success is reported.
constexpr const char* kNothingImported = "The imported file contained nothing to import.";
constexpr const char* kNothingPasted = "The clipboard contained nothing to paste.";

// The largest "clipboardtype" (one number), far above any real one.
constexpr std::size_t kClipboardTypeLimit = 4096;

// Reads an archive file as text; false when it was not read whole.
bool readArchiveText(const std::string& path, std::string& text) {
  return platform::readTextFile(path, text, kArchiveFileLimit) == platform::ReadResult::Read;
}

std::string counted(int n, const char* word, const char* one, const char* many) {
  return std::to_string(n) + ' ' + word + (n > 1 ? many : one);
}

bool inRange(int index, std::size_t count) {
  return index >= 0 && static_cast<std::size_t>(index) < count;
}

bool allInRange(const std::vector<int>& indexes, std::size_t count) {
  return std::all_of(indexes.begin(), indexes.end(),
                     [count](int i) { return inRange(i, count); });
}

}  // namespace

void PatchLibrary::report(std::string_view text) { messages_.emplace_back(text); }

LibraryMessages PatchLibrary::takeMessages() { return std::exchange(messages_, {}); }

int PatchLibrary::selectionDump(const std::vector<int>& groupIndexes, const std::vector<int>& categoryIndexes,
                                const std::vector<int>& patchIndexes, bool clipboard, std::string& out,
                                std::string& message, std::vector<const Patch*>* carried) const {
  const auto carry = [carried](const PatchCategory& c) {
    if (carried)
      for (const auto& p : c.patches) carried->push_back(p.get());
  };
  const std::size_t ng = groupIndexes.size(), nc = categoryIndexes.size(),
                    np = patchIndexes.size();
  const char* where = clipboard ? "in clipboard" : "exported";
  out = dump::kHeader;
  // The group of a category or patch dump is the first selected one, the category of a
  // patch dump the first selected category; every index must name something.
  const PatchGroup* g = (ng > 0 && allInRange(groupIndexes, groups.size()))
                            ? groups[static_cast<std::size_t>(groupIndexes[0])].get()
                            : nullptr;
  if (nc == 0 && g) {
    for (int i : groupIndexes)
      for (const auto& c : groups[static_cast<std::size_t>(i)]->categories) carry(*c);
    out = groupsDump(groupIndexes);
    message = counted(static_cast<int>(ng), "Group", "", "s") + ' ' + where + '.';
    return dump::kGroups;
  }
  if (g && nc > 0 && allInRange(categoryIndexes, g->categories.size()) && (nc >= 2 || np == 0)) {
    dump::appendLine(out, dump::kMultiCategory, std::to_string(nc));
    dump::appendLine(out, g->displayName);
    for (int i : categoryIndexes) {
      g->categories[static_cast<std::size_t>(i)]->appendDump(out);
      carry(*g->categories[static_cast<std::size_t>(i)]);
    }
    dump::appendLine(out, dump::kEndMultiCategory, " ", g->displayName);
    message = counted(static_cast<int>(nc), "Categor", "y", "ies") + " from " +
              g->displayName + ' ' + where + '.';
    return dump::kCategories;
  }
  if (g && nc == 1 && np > 0 && allInRange(categoryIndexes, g->categories.size()) &&
      allInRange(patchIndexes,
                 g->categories[static_cast<std::size_t>(categoryIndexes[0])]->patches.size())) {
    const PatchCategory& c = *g->categories[static_cast<std::size_t>(categoryIndexes[0])];
    dump::appendLine(out, dump::kMultiPatch, std::to_string(np));
    dump::appendLine(out, g->displayName);
    dump::appendLine(out, c.displayName);
    for (int i : patchIndexes) {
      dump::appendPatchBlock(out, *c.patches[static_cast<std::size_t>(i)]);
      if (carried) carried->push_back(c.patches[static_cast<std::size_t>(i)].get());
    }
    dump::appendLine(out, dump::kEndMultiPatch, " ", g->displayName + " - " + c.displayName);
    message = counted(static_cast<int>(np), "Patch", "", "es") + " from Category " +
              c.displayName + " of Group " + g->displayName + ' ' + where + '.';
    return dump::kPatches;
  }
  return -1;
}

int PatchLibrary::writeDump(const std::string& path, std::vector<int> groupIndexes,
                            std::vector<int> categoryIndexes, std::vector<int> patchIndexes,
                            bool clipboard) {
  std::string out, message;
  const int kind = selectionDump(groupIndexes, categoryIndexes, patchIndexes, clipboard, out, message);
  if (kind < 0) {
    report(kSelectionError);  // nothing is written for an empty or stale selection
    return -1;
  }
  // Its temporary is no leftover of a write cut short, should the path lie in a folder of
  // the library.
  FolderHold hold(*this);
  if (!platform::replaceFile(path, out)) {
    report("Unable to write " + path + ".");
    return -1;
  }
  report(message);
  return kind;
}

int PatchLibrary::copyToClipboard(const std::vector<int>& groupIndexes, const std::vector<int>& categoryIndexes,
                                  const std::vector<int>& patchIndexes) {
  refusedForAnotherInstance_ = false;
  std::string out, message;
  std::vector<const Patch*> carried;
  const int kind = selectionDump(groupIndexes, categoryIndexes, patchIndexes, true, out, message, &carried);
  if (kind < 0) {
    report(kSelectionError);
    return -1;
  }
  // Both files under one hold of the lock, as one write: another instance's copy never comes
  // between them, and a copy cut short leaves both as they were or both new.
  FolderHold hold(*this);
  if (const WriteResult may = mayWrite(); may != WriteResult::Written) {
    if (may == WriteResult::NothingWritten)
      report("Unable to write " + clipboardPath() + ".");
    else
      reportRefusal(may);
    return -1;
  }
  // The dump holds the records as this library read them: one whose file another instance
  // has changed since is not passed on (a paste would bring back what that instance changed,
  // a program number it gave away included), and the library is read again instead.
  const auto changed = [](const Patch* p) { return p->fileNow() == Patch::FileNow::Changed; };
  if (std::any_of(carried.begin(), carried.end(), changed)) {
    reportRefusal(WriteResult::ChangedElsewhere);
    return -1;
  }
  struct File {
    std::string path, bytes, temp, old;
  };
  File files[] = {{clipboardPath(), out, {}, {}}, {clipboardTypePath(), std::to_string(kind), {}, {}}};
  JournaledWrite write(folder, separator);
  bool writable = true;
  for (File& f : files) {
    f.temp = platform::uniquePath(f.path, platform::kTemporaryMarker);
    write.writeFile(f.temp, f.bytes);
  }
  for (File& f : files) {
    if (platform::isMissing(f.path)) continue;
    // Only a file is replaced: a folder of its name, or a device, is nobody's clipboard.
    writable = writable && platform::InputFile(f.path, kArchiveFileLimit).opened() == platform::ReadResult::Read;
    f.old = platform::uniquePath(f.path, kAsideMarker);
    write.moveAside(f.path, f.old);
  }
  for (const File& f : files) write.moveIntoPlace(f.temp, f.path);
  for (const File& f : files)
    if (!f.old.empty()) write.removeAfter(f.old);
  // Only a write made whole is a copy: one its journal leaves to the next start may leave no
  // dump there until then, and one taken back leaves the clipboard as it was.
  const JournaledWrite::Result result = writable ? write.run() : JournaledWrite::Result::Undone;
  if (result != JournaledWrite::Result::Done) {
    report("Unable to write " + clipboardPath() + ".");
    if (result != JournaledWrite::Result::Undone) reportRefusal(WriteResult::PartlyWritten);
    return -1;
  }
  report(message);
  return kind;
}

std::string PatchLibrary::groupsDump(const std::vector<int>& groupIndexes) const {
  std::string out(dump::kHeader);
  dump::appendLine(out, dump::kMultiGroup, std::to_string(groupIndexes.size()));
  for (int i : groupIndexes) groups[static_cast<std::size_t>(i)]->appendDump(out);
  dump::appendLine(out, dump::kEndMultiGroup);
  return out;
}

bool PatchLibrary::readArchive(const std::string& path, std::string& text,
                               std::string_view& body) {
  if (readArchiveText(path, text) && dump::readHeader(text, body)) return true;
  report(kNotAnArchive);  // also for a quiet import
  return false;
}

std::unique_ptr<PatchGroup> PatchLibrary::newGroup(const std::string& name,
                                                   NameSet& names) const {
  auto g = std::make_unique<PatchGroup>();
  g->folderName = std::to_string(groups.size());
  g->displayName = listEntryName(name, kUntitledGroup, true, names);
  g->libraryFolder = folder;
  g->separator = separator;
  return g;
}

void PatchLibrary::appendNewGroup(std::unique_ptr<PatchGroup> g, NameSet& names) {
  g->setDirty(1);
  g->rebuildProgramMap();
  names.add(g->displayName);
  appendGroup(std::move(g));
}

bool PatchLibrary::addGroupBlock(const dump::GroupBlock& block, bool uniqueCategoryNames,
                                 NameSet& names) {
  std::unique_ptr<PatchGroup> g = newGroup(block.name, names);
  if (g->addCategoryBlocks(block.categories, uniqueCategoryNames) == 0) return false;
  appendNewGroup(std::move(g), names);
  return true;
}

int PatchLibrary::importDump(const std::string& path, bool quiet) {
  std::string text;
  std::string_view body;
  if (!readArchive(path, text, body)) return 0;
  return importArchive(body, quiet);
}

int PatchLibrary::importArchive(std::string_view body, bool quiet) {
  const dump::Content content = dump::parse(body);
  int addedGroups = 0;
  // What the last section that added something, or went wrong, came to.
  std::string message = content.sections.empty() || content.junkFirst ? kImportErrors : "";
  {
    FolderHold hold(*this);
    NameSet names(groupNames);
    for (const dump::Section& s : content.sections) {
      if (content.junkFirst) break;
      if (s.kind == dump::kGroups) {
        int n = 0;
        for (const dump::GroupBlock& b : s.groups) n += addGroupBlock(b, false, names) ? 1 : 0;
        addedGroups += n;
        if (!s.complete) message = kImportErrors;
        else if (n > 0) message = counted(n, "Group", "", "s") + " imported";
        continue;
      }
      if (!s.complete) {
        message = kImportErrors;
        continue;
      }
      std::unique_ptr<PatchGroup> g = newGroup(s.groupName, names);
      int n = 0;
      if (s.kind == dump::kCategories) {
        n = g->addCategoryBlocks(s.categories, false);
        if (n > 0) message = counted(n, "Categor", "y", "ies") + " imported";
      } else {
        std::string categoryName = entryName(s.categoryName);
        if (categoryName.empty()) categoryName = kUntitledCategory;
        auto c = std::make_unique<PatchCategory>("0", categoryName, g->folderPath(), separator, false);
        n = c->addPatchBlocks(s.patches, false);
        if (n > 0) g->appendCategory(std::move(c));
        if (n > 0) message = counted(n, "Patch", "", "es") + " imported";
      }
      if (n == 0 || g->categories.empty()) continue;
      appendNewGroup(std::move(g), names);
      ++addedGroups;
    }
    if (addedGroups > 0) dirty = 1;
  }
  if (message.empty()) message = kNothingImported;
  rebuildProgramMap();
  if (!quiet) report(message);
  return addedGroups;
}

std::string_view PatchLibrary::importGroupDump(std::string_view text) {
  // One group block; the rest starts after the line that ended it, not at an earlier stray
  // copy of that line.
  dump::GroupBlock b;
  std::string_view rest;
  if (!dump::parseFirstGroupBlock(text, b, rest)) return text;
  NameSet names(groupNames);
  if (addGroupBlock(b, false, names)) publishProgramMaps();
  return rest;
}

int PatchLibrary::pasteDump(const std::string& path, int clipboardType, int groupIndex,
                            int categoryIndex) {
  PatchGroup* target = group(groupIndex);
  if ((clipboardType == dump::kCategories || clipboardType == dump::kPatches) && !target)
    return -1;
  if (clipboardType == dump::kPatches && !inRange(categoryIndex, target->categories.size()))
    return -1;
  if (clipboardType < dump::kGroups || clipboardType > dump::kPatches) return -1;

  std::string text;
  std::string_view body;
  int added = 0;
  std::string message;
  bool archive = false;
  {
    FolderHold hold(*this);  // the clipboard as one instance left it
    archive = readArchiveText(path, text) && dump::readHeader(text, body);
    const dump::Content content = archive ? dump::parse(body) : dump::Content{};
    if (content.sections.empty()) message = kClipboardErrors;
    NameSet names(groupNames);
    for (const dump::Section& s : content.sections) {
      if (s.kind != clipboardType) {
        message = kClipboardErrors;
        continue;
      }
      if (s.kind == dump::kGroups) {
        int n = 0;
        for (const dump::GroupBlock& b : s.groups) n += addGroupBlock(b, true, names) ? 1 : 0;
        added += n;
        if (!s.complete) message = kClipboardErrors;
        else if (n > 0) message = counted(n, "Group", "", "s") + " pasted";
      } else if (!s.complete) {
        message = kClipboardErrors;
      } else if (s.kind == dump::kCategories) {
        const int n = target->addCategoryBlocks(s.categories, true);
        target->rebuildProgramMap();
        added += n;
        if (n > 0) message = counted(n, "Categor", "y", "ies") + " pasted";
      } else {
        PatchCategory& c = *target->categories[static_cast<std::size_t>(categoryIndex)];
        const int n = c.addPatchBlocks(s.patches, true);
        target->rebuildProgramMap();
        added += n;
        if (n > 0) message = counted(n, "Patch", "", "es") + " pasted";
      }
    }
    if (added > 0) dirty = 1;
  }
  if (!archive) {
    report(kNotAnArchive);
    return 0;
  }
  if (message.empty()) message = kNothingPasted;
  rebuildProgramMap();
  report(message);
  return added;
}

int PatchLibrary::readClipboardType() {
  FolderHold hold(*this);  // the type of the dump that is there, not of one half written
  std::string text;
  if (platform::readFile(clipboardTypePath(), text, kClipboardTypeLimit) != platform::ReadResult::Read) return -1;
  textio::Cursor c{text.data(), text.data() + text.size()};
  int32_t type;
  if (!c.readInt(type) || type < dump::kGroups || type > dump::kPatches) return -1;
  return type;
}
