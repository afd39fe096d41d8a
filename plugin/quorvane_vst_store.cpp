// Save and Save As: the engine's state stored in a library patch, all or nothing.
#include <utility>

#include "library/patch_library.h"
#include "plugin/quorvane_vst.h"

void Quorvane_VST::engineHoldsSaved(const Patch& record) {
  applyRecordTexts(record);
  lastChangeSource_ = kChangeLibraryPatch;
  library_->lastChangeSource = kChangeLibraryPatch;
  library_->setEnginePatch(&record);
  keepCompleteChunk();
}

bool Quorvane_VST::PatchHold::storeEngine(Patch& target, const Patch& form, Patch* slotHolder) {
  Quorvane_VST& p = plugin_;
  PatchLibrary* library = p.library_.get();
  if (!library) return false;
  const Patch before = target;
  target.author = form.author;
  target.date = form.date;
  target.notes = form.notes;
  target.showNotes = form.showNotes;
  p.collectPatch(target);
  // The library hands the slot over in the write: from its holder first, and back to both
  // when nothing was saved.
  if (!library->writePatch(target, form.programSlot, slotHolder)) {
    // Nothing reached the disk: the record as it was (its slot, label and the program map are
    // already), so a later synchronisation writes nothing the user was told was not saved.
    target = before;
    return false;
  }
  p.engineHoldsSaved(target);
  return true;
}

Patch* Quorvane_VST::PatchHold::storeEngineAsNew(const Patch& form, Patch* slotHolder) {
  Quorvane_VST& p = plugin_;
  if (!p.library_) return nullptr;
  Patch record = form;
  p.collectPatch(record);
  Patch* added = p.library_->addPatch(record, slotHolder);
  if (added) p.engineHoldsSaved(*added);
  return added;
}

bool Quorvane_VST::PatchHold::saveCurrentPatch() {
  Quorvane_VST& p = plugin_;
  // A sound that did not come from the current patch (the reset or session patch, a
  // selection a bank select or a fading program change made) is never stored over it.
  Patch* patch = p.patchToSaveInto();
  if (patch == nullptr || patch->locked != 0) return false;
  Patch before = *patch;
  p.collectPatch(*patch);
  if (p.library_->writePatch(*patch)) return true;
  // Not written (or refused for another instance's change): the record is put back, so a
  // later synchronisation writes nothing half-stored; the engine keeps the sound.
  *patch = std::move(before);
  return false;
}
