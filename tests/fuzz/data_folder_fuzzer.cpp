// The library on a data folder as users' folders really are: from its input the fuzzer
// builds a small data folder (list files with blank, long, binary and repeated lines and NUL
// bytes, patch files, files and folders missing, left over, or standing where the other kind
// belongs), then starts a library on it (a first start when there is no "groupList"), runs a
// synchronisation with no edits (the patch manager's OK), moves an entry as the patch
// manager's Up does and saves a new patch as Save As does, then makes the move again with its
// write cut short at a change the input chooses and starts again. After each step every file
// that was in the folder before is
//   - unchanged, where it was or moved along with a folder the library moved,
//   - or, for a list or a patch file the library read as an entry of its tree, rewritten
//     (where it was or at the entry's new place) with what it held: every name the library
//     read from the list, the patch's record,
//   - or kept in the folder "Recovered",
// and a temporary that a write cut short left in a folder of the library may be gone.
// libFuzzer's limits stop a hang (-timeout) or memory that grows without bound
// (-rss_limit_mb); the sanitizers stop a crash.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "library/name_list.h"
#include "library/patch_library.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/textfile.h"
#include "tests/fuzz/data_folder_input.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;
namespace in = qvfuzz::folder;

std::string gData;  // the data folder, ending in '/'

constexpr const char* kListNames[] = {"groupList", "catagoryList", "patchList"};

// A small shipped archive, so that a first start stays quick: one group, one category, two
// patches. An input may put another one in its place.
const std::string kArchive =
    "Quorvane 3970 Version 1.0 Dump\nMulti Group: 1\nGroup Dump: Shipped\nCategory Dump: Basics\n"
    "Start Patch: One\n1 : vo1c = 0.1\n4 : PatchName = One\nEnd Patch: One\n"
    "Start Patch: Two\n1 : vo1c = 0.2\n4 : PatchName = Two\nEnd Patch: Two\n"
    "End Category Dump: Basics\nEnd Group Dump: Shipped\nEnd Multi Group:\n";

// --- the folder -------------------------------------------------------------------------------

std::string folderOf(uint8_t where) {
  switch (in::levelOf(where)) {
    case 0: return "";
    case 1: return std::to_string(in::groupOf(where)) + '/';
    default: return std::to_string(in::groupOf(where)) + '/' + std::to_string(in::categoryOf(where)) + '/';
  }
}

void putFile(const std::string& relative, const std::string& bytes) {
  std::error_code ignored;
  fs::create_directories(fs::path(gData + relative).parent_path(), ignored);
  platform::writeBinaryFile(gData + relative, bytes);
}

void putFolder(const std::string& relative) {
  std::error_code ignored;
  fs::create_directories(gData + relative, ignored);
}

// Builds the folder: the small shipped archive and a reset patch, then the entries.
void build(const uint8_t* data, std::size_t size) {
  putFile("defaultLibrary", kArchive);
  putFile("kreset.kvx", "1 : mvol = 0.5\n4 : PatchName = Reset\n");
  std::size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t where = data[at], what = data[at + 1];
    const std::size_t length = std::min<std::size_t>(data[at + 2], size - at - 3);
    std::string content(reinterpret_cast<const char*>(data + at + 3), length);
    at += 3 + length;
    const std::string one = content;
    for (int r = 1; r < in::repeatsOf(what); ++r) content += one;
    const std::string folder = folderOf(where);
    const int level = in::levelOf(where), n = in::numberOf(what);
    const std::string list = folder + kListNames[level];
    const std::string next = folder + std::to_string(level == 0 ? in::groupOf(where) : in::categoryOf(where));
    std::error_code ignored;
    switch (in::whatOf(what)) {
      case in::kList: putFile(list, content); break;
      case in::kPatchFile: putFile(folder + std::to_string(n) + ".kvx", content); break;
      case in::kFolderAtList: putFolder(list); break;
      case in::kFileAtFolder:
        if (level == 2)
          putFolder(folder + std::to_string(n) + ".kvx");
        else
          putFile(next, content);
        break;
      case in::kExtraFile:
        putFile(folder + (n < in::kNumbers - 1 ? std::string(in::kExtraNames[n]) : std::string(kListNames[level]) + ".new1f-3"),
                content);
        break;
      case in::kFolder: putFolder(folder); break;
      case in::kArchive: putFile("defaultLibrary", content); break;
      case in::kRemove: fs::remove_all(gData + (n % 2 == 0 ? list : folder), ignored); break;
      default: break;
    }
  }
}

// Every regular file of the data folder (relative path -> bytes), but the lock file.
using Files = std::map<std::string, std::string>;
Files files() {
  Files out;
  std::error_code error;
  for (fs::recursive_directory_iterator it(gData, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    const std::string relative = it->path().generic_string().substr(gData.size());  // below gData
    if (relative == platform::FolderLock::kFileName) continue;
    platform::readBinaryFile(it->path().string(), out[relative]);
  }
  return out;
}

// --- what the library read ---------------------------------------------------------------------

struct Read {
  std::map<std::string, std::vector<std::string>> lists;  // a list read -> the names it gave
  std::set<std::string> patches;                            // the patch files read
  std::set<std::string> folders;                            // the library's folders ("" is the data folder)
};

std::string relative(const std::string& path) { return path.substr(gData.size()); }

Read whatWasRead(const PatchLibrary& lib) {
  Read r;
  r.folders.insert("");
  if (lib.listStamp.state == DiskState::Read) r.lists["groupList"] = lib.groupNames;
  for (const auto& g : lib.groups) {
    r.folders.insert(relative(g->folderPath()) + '/');
    if (g->listStamp.state == DiskState::Read) r.lists[relative(g->listPath())] = g->categoryNames;
    for (const auto& c : g->categories) {
      r.folders.insert(relative(c->folderPath()) + '/');
      // A patch that names itself in its file is listed under that name; a blank name is
      // given one when the list is written.
      std::vector<std::string> names;
      for (const std::string& name : c->patchListNames())
        if (!entryName(name).empty()) names.push_back(name);
      if (c->listStamp.state == DiskState::Read) r.lists[relative(c->listPath())] = names;
      for (const auto& p : c->patches)
        if (p->stamp.state == DiskState::Read) r.patches.insert(relative(p->stamp.path));
    }
  }
  return r;
}

// --- the property ------------------------------------------------------------------------------

std::string nameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }
std::string folderOfPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}
bool endsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Whether a list's text holds every one of the names (as many times as they are given).
bool holdsAll(const std::string& bytes, std::vector<std::string> names) {
  std::vector<std::string> has = parseNameList(platform::fromTextMode(bytes));
  std::sort(has.begin(), has.end());
  std::sort(names.begin(), names.end());
  return std::includes(has.begin(), has.end(), names.begin(), names.end());
}

// Whether a patch file's text holds the record of another: the same entries and texts (a
// blank name may have been given one, and a program number another patch of the group held
// first is given up). A zero byte of the file before is the blank the library reads it as,
// and is read by the fuzzer itself, so that a record cut short at one is told from the whole.
bool sameRecord(const std::string& before, const std::string& after) {
  std::string a = platform::fromTextMode(before), b = platform::fromTextMode(after);
  if (a == b) return true;
  std::replace(a.begin(), a.end(), '\0', ' ');
  Patch pa, pb;
  pa.readText(a);
  pb.readText(b);
  if (entryName(pa.name).empty()) pa.name = pb.name;
  pa.programSlot = pb.programSlot;
  return pa.writeText() == pb.writeText();
}

void check(const Files& before, const Read& read, const char* step) {
  const Files after = files();
  std::set<std::string> taken;  // files of after that stand for one of before
  std::vector<const Files::value_type*> changed;
  for (const auto& file : before) {
    const auto it = after.find(file.first);
    if (it != after.end() && it->second == file.second)
      taken.insert(file.first);
    else
      changed.push_back(&file);
  }
  // Each file that changed stands somewhere else, one file of after for each: as it was
  // (into "Recovered", with a folder the library moved, since a group or a category that
  // changed places takes what lies in its folder along, or as a patch file the library read
  // that moved to another number), or rewritten (a list with every name read from it, a
  // patch file with its record). A damaged file whose record says little may match several
  // files of after, so the files are paired as a whole (a maximum matching), not one by one.
  const auto standsFor = [&](const std::string& path, const std::string& bytes, const std::string& p,
                             const std::string& b) {
    const std::string name = nameOf(path);
    if (b == bytes &&
        (p.rfind("Recovered/", 0) == 0 || nameOf(p) == name || (read.patches.count(path) && endsWith(p, ".kvx"))))
      return true;
    if (read.lists.count(path)) return nameOf(p) == name && holdsAll(b, read.lists.at(path));
    return read.patches.count(path) && endsWith(p, ".kvx") && sameRecord(bytes, b);
  };
  std::vector<const Files::value_type*> toPair;
  std::vector<std::vector<const std::string*>> candidates;
  for (const auto* file : changed) {
    const std::string& path = file->first;
    // A temporary that a write cut short left; the start removed it.
    if (platform::isTemporaryName(nameOf(path)) && read.folders.count(folderOfPath(path)) && !after.count(path))
      continue;
    candidates.emplace_back();
    for (const auto& [p, b] : after)
      if (!taken.count(p) && standsFor(path, file->second, p, b)) candidates.back().push_back(&p);
    toPair.push_back(file);
  }
  std::map<const std::string*, std::size_t> pairedWith;  // a file of after -> its file of before
  const std::function<bool(std::size_t, std::set<const std::string*>&)> findPair =
      [&](std::size_t i, std::set<const std::string*>& seen) {
    for (const std::string* p : candidates[i]) {
      if (!seen.insert(p).second) continue;
      const auto owner = pairedWith.find(p);
      if (owner == pairedWith.end() || findPair(owner->second, seen)) {
        pairedWith[p] = i;
        return true;
      }
    }
    return false;
  };
  for (std::size_t i = 0; i < toPair.size(); ++i) {
    std::set<const std::string*> seen;
    if (findPair(i, seen)) continue;
    const std::string& path = toPair[i]->first;
    const std::string& bytes = toPair[i]->second;
    // The folder before and after, to tell what the library did.
    for (const auto& [label, all] : {std::pair<const char*, const Files*>{"before", &before}, {"after", &after}}) {
      std::fprintf(stderr, "%s:\n", label);
      for (const auto& [p, b] : *all) std::fprintf(stderr, "  %s (%zu bytes)\n", p.c_str(), b.size());
    }
    for (const std::string& p : read.patches) std::fprintf(stderr, "read as a patch: %s\n", p.c_str());
    const auto now = after.find(path);
    const std::string what = std::string("after ") + step + " \"" + path + "\" (" + std::to_string(bytes.size()) +
                             " bytes) " + (now == after.end() ? "is gone, not kept" : "was changed");
    if (now != after.end()) qvfuzz::requireSame(bytes, now->second, what.c_str());
    qvfuzz::require(false, what.c_str());
  }
}

// --- the steps ---------------------------------------------------------------------------------

uint8_t stepByte(const uint8_t* data, std::size_t size, in::Step step) { return step < size ? data[step] : 0; }

// Up or Down in the patch manager: the entry moves by one row, its container is marked to be
// written under the new numbers, then OK.
void move(PatchLibrary& lib, const uint8_t* data, std::size_t size) {
  const int level = stepByte(data, size, in::kMoveLevel) % 3;
  const int from = stepByte(data, size, in::kMoveFrom), to = stepByte(data, size, in::kMoveTo);
  const int g = lib.currentGroupIndex();
  if (level == 0) {
    const int n = static_cast<int>(lib.groups.size());
    if (lib.moveGroup(from % n, to % n)) lib.setDirty(1);
  } else if (g >= 0 && g < static_cast<int>(lib.groups.size())) {
    PatchGroup& group = *lib.groups[static_cast<std::size_t>(g)];
    const int categories = group.categoryCount();
    const int c = lib.currentCategoryIndex();
    if (level == 1 && categories > 0) {
      if (lib.moveCategory(g, from % categories, to % categories)) group.setDirty(1);
    } else if (level == 2 && c >= 0 && c < categories) {
      PatchCategory& category = *group.categories[static_cast<std::size_t>(c)];
      const int patches = category.patchCount();
      if (patches > 0 && lib.movePatch(g, c, from % patches, to % patches)) category.setDirty(1);
    }
  }
  lib.syncWithRescue(lib.folder + "libraryrescue.kvx");
}

// The library as a start finds it: the tree, every patch's record and program number.
std::string treeOf(const PatchLibrary& lib) {
  std::string out;
  for (std::size_t g = 0; g < lib.groups.size(); ++g) {
    out += "G " + lib.groupNames[g] + "\n";
    for (std::size_t c = 0; c < lib.groups[g]->categories.size(); ++c) {
      out += " C " + lib.groups[g]->categoryNames[c] + "\n";
      for (const auto& p : lib.groups[g]->categories[c]->patches) out += "  P " + p->name + "\n" + p->writeText();
    }
  }
  return out;
}

std::string copyOfData(const char* name) {
  const std::string copy = gData.substr(0, gData.size() - 5) + name + "/";  // beside "data/"
  std::error_code ignored;
  fs::remove_all(copy, ignored);
  fs::copy(gData, copy, fs::copy_options::recursive, ignored);
  return copy;
}

// The move again, its write ended as a dying process ends it, just before the change the
// input chooses: the next start finds the library as a start found it before the write or as
// it finds it after the whole write (both played on copies of the folder), with nothing of
// the library's own names left in the library's folders.
void moveCutShort(const uint8_t* data, std::size_t size) {
  const std::string before = treeOf(PatchLibrary(copyOfData("before"), '/'));
  const std::string wholeCopy = copyOfData("whole");
  {
    PatchLibrary lib(wholeCopy, '/');
    move(lib, data, size);
  }
  const std::string after = treeOf(PatchLibrary(wholeCopy, '/'));
  {
    PatchLibrary lib(gData, '/');
    platform::headless::cutShortAtChange(stepByte(data, size, in::kCutAt), platform::headless::CutShort::Freeze);
    move(lib, data, size);
    lib.takeMessages();
  }
  platform::headless::cutShortAtChange(-1);
  PatchLibrary next(gData, '/');
  const std::string now = treeOf(next);
  qvfuzz::require(now == before || now == after, "after a write cut short, neither the library before nor after it");
  for (const std::string& folder : whatWasRead(next).folders)
    for (const platform::FolderEntry& e : platform::listFolder(gData + folder))
      qvfuzz::require(e.name.empty() || e.name[0] != platform::kOwnNameMark[0],
                      "a name of the library's own left after a write cut short");
  next.takeMessages();
}

// Save As of a new patch into a chosen category: the patch is added, then its sound saved.
void saveAs(PatchLibrary& lib, const uint8_t* data, std::size_t size) {
  lib.selectGroup(stepByte(data, size, in::kSaveGroup) % static_cast<int>(lib.groups.size()));
  const int categories = static_cast<int>(lib.getCategoryNames().size());
  if (categories > 0) lib.selectCategory(stepByte(data, size, in::kSaveCategory) % categories);
  Patch* p = lib.addPatch("Saved As", "Fuzz", "", "", 0, -1);
  if (!p) return;
  p->setParam(kPatchParamReal, 0x766F3163, 0, 0.4242, 0);  // "vo1c": a sound of its own
  lib.writePatch(*p);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gData = qvfuzz::useOwnDataFolder("data_folder") + "data/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::error_code ignored;
  fs::remove_all(gData, ignored);
  fs::create_directories(gData, ignored);
  const std::size_t steps = std::min<std::size_t>(size, in::kStepCount);
  build(data + steps, size - steps);
  const Files before = files();

  auto lib = std::make_unique<PatchLibrary>(gData, '/');
  const Read read = whatWasRead(*lib);
  check(before, read, "the start");
  lib->sync();
  check(before, read, "a synchronisation");
  move(*lib, data, size);
  check(before, read, "a move");
  saveAs(*lib, data, size);
  check(before, read, "a Save As");
  lib->takeMessages();
  lib.reset();
  moveCutShort(data, size);
  check(before, read, "a move cut short and the next start");
  platform::headless::clearShownMessages();
  return 0;
}
