// Program slots given from the editor: a patch takes a MIDI program number or gives it up.
#include <algorithm>

#include "library/patch_library.h"

bool PatchGroup::setProgramSlot(Patch& patch, int32_t slot) {
  if (slot < -1 || slot >= kProgramCount) slot = -1;
  for (const auto& c : categories) {
    for (std::size_t i = 0; i < c->patches.size(); ++i) {
      if (c->patches[i].get() != &patch) continue;
      patch.programSlot = slot;
      patch.dirty = 1;
      // A mapped patch's label is written by the next rebuild; one without a slot shows
      // its name, not the number it held.
      if (slot < 0 && i < c->labels.size()) c->labels[i] = patch.name;
      return true;
    }
  }
  return false;
}

bool PatchLibrary::setProgramSlot(Patch& patch, int32_t slot) {
  PatchGroup* g = group(currentGroup);
  if (!g || !g->setProgramSlot(patch, slot)) return false;
  rebuildProgramMap();
  return true;
}

PatchLibrary::SlotHandOver PatchLibrary::takeSlot(Patch* holder) {
  if (!holder) return {};
  // Looked at while the holder still holds the slot: its file may already hold the record
  // without it, written by an instance that gave the slot to a patch of its own.
  const SlotHandOver handOver{holder, holder->programSlot, holder->dirty,
                              holder->fileNow() == Patch::FileNow::Changed};
  setProgramSlot(*holder, -1);
  return handOver;
}

void PatchLibrary::giveSlotBack(const SlotHandOver& handOver) {
  if (!handOver.holder) return;
  setProgramSlot(*handOver.holder, handOver.slot);
  handOver.holder->dirty = handOver.dirty;
}

PatchLibrary::WriteScope PatchLibrary::scopeWith(PatchCategory& category, Patch* patch, const Patch* slotHolder) {
  const bool elsewhere = slotHolder && std::none_of(category.patches.begin(), category.patches.end(),
                                                    [&](const auto& p) { return p.get() == slotHolder; });
  if (elsewhere)
    for (const auto& g : groups)
      for (const auto& c : g->categories)
        if (c.get() == &category) return {g.get(), nullptr, nullptr};
  return patch ? WriteScope{nullptr, nullptr, patch} : WriteScope{nullptr, &category, nullptr};
}
