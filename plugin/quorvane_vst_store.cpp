// Save As: the engine's state stored in the library patch it is saved as.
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
