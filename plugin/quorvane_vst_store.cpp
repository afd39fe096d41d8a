// Save and Save As: the engine's state stored in a library patch.
#include <utility>

#include "library/patch_library.h"
#include "plugin/quorvane_vst.h"

bool Quorvane_VST::PatchHold::storeEngine(Patch& target) {
  Quorvane_VST& p = plugin_;
  p.collectPatch(target);
  p.applyRecordTexts(target);
  p.lastChangeSource_ = kChangeLibraryPatch;
  if (p.library_) p.library_->lastChangeSource = kChangeLibraryPatch;
  p.keepCompleteChunk();
  return p.library_ && p.library_->writePatch(target);
}

bool Quorvane_VST::PatchHold::saveCurrentPatch() {
  Quorvane_VST& p = plugin_;
  Patch* patch = p.library_ ? p.library_->currentPatch() : nullptr;
  // The engine holds the reset or the session patch: storing it would overwrite a library
  // patch with a state that never came from it.
  if (patch == nullptr || patch->locked != 0 || p.lastChangeSource_ != kChangeLibraryPatch) return false;
  Patch before = *patch;
  p.collectPatch(*patch);
  if (p.library_->writePatch(*patch)) return true;
  // Not written (or refused for another instance's change): the record is put back, so a
  // later synchronisation writes nothing half-stored; the engine keeps the sound.
  *patch = std::move(before);
  return false;
}
