// The current group, category and patch, the per-group program maps and their snapshot for
// the audio thread.
#include <algorithm>

#include "library/patch_library.h"

// Returns null when the current group is gone or its category index lies outside its categories,
// so callers must check before dereferencing.
PatchCategory* PatchLibrary::currentCategoryObject() const {
  const PatchGroup* g = group(currentGroup);
  if (!g || g->currentCategory < 0 || g->currentCategory >= g->categoryCount()) return nullptr;
  return g->categories[static_cast<std::size_t>(g->currentCategory)].get();
}

int PatchLibrary::currentCategoryIndex() const {
  const PatchGroup* g = group(currentGroup);
  return g ? g->currentCategory : -1;
}

std::vector<std::string> PatchLibrary::getCategoryNames() const {
  const PatchGroup* g = group(currentGroup);
  return g ? g->categoryNames : std::vector<std::string>{};
}

// Only an empty category gives -1; otherwise the stored index is returned unchecked, so it can
// equal the patch count, which readAgainIfClean sets to mean no patch is current.
int PatchLibrary::currentPatchIndex() const {
  const PatchCategory* c = currentCategoryObject();
  if (!c || c->patches.empty()) return -1;
  return c->currentPatch;
}

Patch* PatchLibrary::currentPatch() const {
  const PatchCategory* c = currentCategoryObject();
  if (!c || c->currentPatch < 0 || c->currentPatch >= c->patchCount()) return nullptr;
  return c->patches[static_cast<std::size_t>(c->currentPatch)].get();
}

// Writes the placeholder into an empty category's labels, so the list returned always holds at
// least one entry.
std::vector<std::string> PatchLibrary::patchNames() {
  PatchCategory* c = currentCategoryObject();
  if (!c) return {kNoPatchLabel};
  if (c->labels.empty()) c->labels.push_back(kNoPatchLabel);
  return c->labels;
}

Patch* PatchLibrary::programMapEntry(int slot) const {
  const PatchGroup* g = group(currentGroup);
  if (!g || slot < 0 || slot >= kProgramCount) return nullptr;
  return g->programMap[static_cast<std::size_t>(slot)];
}

// Unlike selectGroup, this checks no bounds, leaves audioGroup_ alone and publishes nothing, so
// the caller must pass an existing index.
void PatchLibrary::makeGroupCurrent(int index) {
  currentGroup = index;
  PatchGroup& g = *groups[static_cast<std::size_t>(index)];
  if (g.currentCategory < 0 || g.currentCategory >= g.categoryCount()) makeCategoryCurrent(g, 0);
}

void PatchLibrary::makeCategoryCurrent(PatchGroup& g, int index) {
  if (index < 0 || index >= g.categoryCount()) return;
  g.currentCategory = index;
  PatchCategory& c = *g.categories[static_cast<std::size_t>(index)];
  if (!c.patches.empty() && (c.currentPatch < 0 || c.currentPatch >= c.patchCount())) c.currentPatch = 0;
}

// An index with no group leaves currentGroup unchanged, yet the audio group is still set and the
// maps are rebuilt and published; the returned value tells the caller which group is current.
int PatchLibrary::selectGroup(int index) {
  if (group(index)) {
    currentGroup = index;
    PatchGroup& g = *groups[static_cast<std::size_t>(index)];
    if (g.currentCategory < 0 || g.currentCategory >= g.categoryCount()) selectCategory(0);
  }
  audioGroup_.store(currentGroup);
  rebuildProgramMap();
  return currentGroup;
}

// Returns 1 whether or not the index named a category.
int PatchLibrary::selectCategory(int index) {
  if (PatchGroup* g = group(currentGroup)) makeCategoryCurrent(*g, index);
  patchNames();  // an empty category shows its placeholder
  return 1;
}

int PatchLibrary::selectPatch(int index) {
  PatchCategory* c = currentCategoryObject();
  if (c && index >= 0 && index < c->patchCount()) c->currentPatch = index;
  return 1;
}

// Matches by pointer identity and reports the first place found as group, category and position.
bool PatchLibrary::findPatch(const Patch* patch, PatchPlace& place) const {
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const PatchGroup& g = *groups[i];
    for (std::size_t j = 0; j < g.categories.size(); ++j) {
      const PatchCategory& c = *g.categories[j];
      for (std::size_t k = 0; k < c.patches.size(); ++k) {
        if (c.patches[k].get() != patch) continue;
        place = {static_cast<int>(i), static_cast<int>(j), static_cast<int32_t>(k)};
        return true;
      }
    }
  }
  return false;
}

int PatchLibrary::selectPatchObject(const Patch* patch) {
  // The group and category found are valid, so after the two selects currentCategoryObject is the
  // patch's own category and cannot be null.
  if (PatchPlace at; patch != nullptr && findPatch(patch, at)) {
    selectGroup(at.group);
    selectCategory(at.category);
    currentCategoryObject()->currentPatch = at.position;
    return at.position;
  }
  // A patch that is not in the tree falls back to the first group, its first category and its
  // first patch, and returns -1.
  selectGroup(0);
  selectCategory(0);
  if (PatchCategory* c = currentCategoryObject(); c && !c->patches.empty()) c->currentPatch = 0;
  return -1;
}

// Looks only in the current group, because program numbers map through that group's own program
// map.
bool PatchLibrary::selectProgram(int program) {
  const Patch* p = programMapEntry(program);
  if (!p) return false;
  PatchGroup& g = *groups[static_cast<std::size_t>(currentGroup)];
  for (std::size_t i = 0; i < g.categories.size(); ++i) {
    PatchCategory& c = *g.categories[i];
    for (std::size_t j = 0; j < c.patches.size(); ++j) {
      if (c.patches[j].get() != p) continue;
      selectCategory(static_cast<int>(i));
      c.currentPatch = static_cast<int32_t>(j);
      return true;
    }
  }
  return false;
}

void PatchLibrary::rebuildProgramMap() {
  if (PatchGroup* g = group(currentGroup)) g->rebuildProgramMap();
  publishProgramMaps();
}

// Copies every group's program map into a fresh snapshot for the audio thread, indexed by group
// position.
void PatchLibrary::publishProgramMaps() {
  auto table = std::make_unique<ProgramSnapshot>();
  table->groups.reserve(groups.size());
  for (const auto& g : groups) {
    std::array<const Patch*, kProgramCount> slots{};
    std::copy(g->programMap.begin(), g->programMap.end(), slots.begin());
    table->groups.push_back(slots);
  }
  programs_.publish(std::move(table));
  retiredSincePublish_ = false;
  // After groups are taken out, the audio group may point past the end (say 3 of 3 groups), so it
  // falls back to the current group.
  if (audioGroup_.load() >= static_cast<int32_t>(groups.size())) audioGroup_.store(currentGroup);
}

// Checks the bank against the snapshot held between enter and leave, not against the live groups,
// and leaves the request for the owning thread to apply.
void PatchLibrary::audioSelectGroup(int bank) {
  const ProgramSnapshot& t = programs_.enter();
  if (bank >= 0 && bank < static_cast<int>(t.groups.size())) {
    audioGroup_.store(bank);
    requestedGroup_.store(bank);
  }
  programs_.leave();
}

const Patch* PatchLibrary::audioSelectProgram(int program) {
  const ProgramSnapshot& t = programs_.enter();
  const int g = audioGroup_.load();
  const Patch* p = nullptr;
  if (g >= 0 && g < static_cast<int>(t.groups.size()) && program >= 0 && program < kProgramCount)
    p = t.groups[static_cast<std::size_t>(g)][static_cast<std::size_t>(program)];
  // Held and announced while the table still protects the record from reclamation.
  if (p) {
    audioHold_.store(p);
    requestedPatch_.store(p);
  }
  programs_.leave();
  return p;
}

// Each exchange takes a request and clears it, so a request is applied at most once; nothing is
// rebuilt or published here.
void PatchLibrary::audioTakeSelection() {
  const int32_t g = requestedGroup_.exchange(-1);
  if (g >= 0 && group(g)) makeGroupCurrent(g);
  // The record is compared by identity only: it is the current patch only where it is found.
  const Patch* p = requestedPatch_.exchange(nullptr);
  if (PatchPlace at; p != nullptr && findPatch(p, at)) {
    makeGroupCurrent(at.group);
    makeCategoryCurrent(*groups[static_cast<std::size_t>(at.group)], at.category);
    currentCategoryObject()->currentPatch = at.position;
  }
}

// Returns whether a group or patch was selected; containsPatch keeps a record that is no longer in
// the tree from reaching selectPatchObject, whose fallback would select the first patch.
bool PatchLibrary::applyAudioSelection() {
  bool changed = false;
  const int32_t g = requestedGroup_.exchange(-1);
  if (g >= 0 && group(g)) {
    selectGroup(g);
    changed = true;
  }
  // The record is compared by identity only; it is dereferenced only when still in the tree.
  const Patch* p = requestedPatch_.exchange(nullptr);
  if (!containsPatch(p)) return changed;
  selectPatchObject(p);
  return true;
}
