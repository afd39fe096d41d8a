// Program slots given from the editor: a patch takes a MIDI program number or gives it up,
// and a write hands one from the patch that holds it to the patch it saves.
#include <algorithm>

#include "library/patch_library.h"

namespace {

// One rebuild of each group a hand-over changed, after all its changes: a map built between
// them would take the slot from whichever of two claimants comes later in the group.
void rebuildChanged(PatchGroup* first, PatchGroup* second) {
  if (first) first->rebuildProgramMap();
  if (second && second != first) second->rebuildProgramMap();
}

}  // namespace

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

PatchGroup* PatchLibrary::setSlotInGroup(Patch& patch, int32_t slot) {
  for (const auto& g : groups)
    if (g->setProgramSlot(patch, slot)) return g.get();
  return nullptr;
}

PatchLibrary::SlotHandOver PatchLibrary::handSlotOver(Patch* holder, Patch* taker, int32_t slot) {
  SlotHandOver handOver;
  PatchGroup* changed[2] = {nullptr, nullptr};
  if (holder && holder != taker) {
    handOver.holder = {holder, holder->programSlot, holder->dirty};
    // Looked at while the holder still holds the slot: its file may already hold the record
    // without it, written by an instance that gave the slot to a patch of its own.
    handOver.changedElsewhere = holder->fileNow() == Patch::FileNow::Changed;
    changed[0] = setSlotInGroup(*holder, -1);
    if (!changed[0]) handOver.holder = {};  // not in the tree: nothing to take
  }
  if (taker) {
    handOver.taker = {taker, taker->programSlot, taker->dirty};
    if (slot != taker->programSlot) changed[1] = setSlotInGroup(*taker, slot);
  }
  rebuildChanged(changed[0], changed[1]);
  return handOver;
}

void PatchLibrary::giveSlotBack(const SlotHandOver& handOver) {
  PatchGroup* changed[2] = {nullptr, nullptr};
  // The taker's slot first: the holder's comes back to a group in which nothing else claims it.
  if (Patch* taker = handOver.taker.patch; taker && taker->programSlot != handOver.taker.slot)
    changed[0] = setSlotInGroup(*taker, handOver.taker.slot);
  // The taker keeps the write's mark (its caller puts its record back); the holder its own.
  if (Patch* holder = handOver.holder.patch) {
    changed[1] = setSlotInGroup(*holder, handOver.holder.slot);
    holder->dirty = handOver.holder.dirty;
  }
  rebuildChanged(changed[0], changed[1]);
}

PatchLibrary::WriteScope PatchLibrary::scopeWith(PatchCategory& category, Patch* patch, const Patch* slotHolder) {
  const WriteScope alone = patch ? WriteScope{nullptr, nullptr, patch} : WriteScope{nullptr, &category, nullptr};
  if (!slotHolder) return alone;
  const auto holds = [&](const PatchCategory& c) {
    return std::any_of(c.patches.begin(), c.patches.end(), [&](const auto& p) { return p.get() == slotHolder; });
  };
  if (holds(category)) return {nullptr, &category, nullptr};
  PatchGroup* own = nullptr;
  bool heldInTree = false;
  for (const auto& g : groups) {
    const bool here = std::any_of(g->categories.begin(), g->categories.end(), [&](const auto& c) { return holds(*c); });
    heldInTree = heldInTree || here;
    for (const auto& c : g->categories)
      if (c.get() == &category) own = g.get();
    if (own == g.get() && here) return {own, nullptr, nullptr};
  }
  // A holder in another group is written with the whole library; one the tree does not hold,
  // not at all.
  return heldInTree ? WriteScope{} : alone;
}
