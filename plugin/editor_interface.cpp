/*
 * Forwards each editor request to the plug-in it was built with, passing parameter calls on only
 * for indices 1..kLastCordParam and returning parameter texts as strings. PatchHold objects nest
 * through held_: the first hold on an editor creates the Held that takes the plug-in's patch lock
 * and records it, later holds find that record and share it, and only the owner clears it.
 * beginUse and endUse pass through to the plug-in's use count. beforeModalLoop aborts in QV_CHECKS
 * builds when Quorvane_VST::patchWorkOnThisThread reports true.
 */
#include "plugin/editor_interface.h"

#include <cstdio>
#include <cstdlib>

#include "plugin/quorvane_vstedit.h"

namespace {

// Index 0 and every index past kLastCordParam are not parameters here.
bool isParameter(int index) { return index >= 1 && index <= kLastCordParam; }

// A parameter text through the plug-in's host-facing call, into a buffer larger than any.
template <typename Get>
std::string parameterText(int index, Get get) {
  // Starts empty, so an index outside the range yields an empty string without calling the
  // plug-in.
  char text[64] = "";
  if (isParameter(index)) get(text);
  return text;
}

}  // namespace

float EditorInterface::getParameter(int index) const { return plugin_.getParameter(index); }

void EditorInterface::beginEdit(int index) {
  if (isParameter(index)) plugin_.beginEdit(index);
}

void EditorInterface::setParameter(int index, float normalised) {
  // Goes through setParameterAutomated, the plug-in's path for a change the host should hear of.
  if (isParameter(index)) plugin_.setParameterAutomated(index, normalised);
}

void EditorInterface::endEdit(int index) {
  if (isParameter(index)) plugin_.endEdit(index);
}

void EditorInterface::setParameterReal(int index, float plain) {
  if (isParameter(index)) plugin_.setParameterReal(index, plain);
}

std::string EditorInterface::parameterName(int index) const {
  return parameterText(index, [&](char* text) { plugin_.getParameterName(index, text); });
}

std::string EditorInterface::parameterLabel(int index) const {
  return parameterText(index, [&](char* text) { plugin_.getParameterLabel(index, text); });
}

std::string EditorInterface::parameterDisplay(int index) const {
  return parameterText(index, [&](char* text) { plugin_.getParameterDisplay(index, text); });
}

float EditorInterface::displayValue(int which) const { return plugin_.engine().displayValue(which); }

KeySnapshot EditorInterface::keys() const { return plugin_.keySnapshot(); }

void EditorInterface::playNote(int key, int velocity) { plugin_.playNote(key, velocity); }

void EditorInterface::triggerEnvelopes(bool pressed) { plugin_.triggerEnvelopes(pressed); }

void EditorInterface::setPortamento(bool pressed) { plugin_.setPortamento(pressed); }

void EditorInterface::loadLibraryPatch() { plugin_.changePatch(kChangeLibraryPatch, true); }
// Out-of-range indices read as 0 without reaching the plug-in.
float EditorInterface::parameterValue(int index) const { return isParameter(index) ? plugin_.paramValue(index) : 0.0f; }

bool EditorInterface::midiMapEntry(int parameter, MidiMapEntry& out) const {
  return plugin_.midiMap().findByParameter(parameter, out);
}

void EditorInterface::setMidiMapEntry(const MidiMapEntry& entry) { plugin_.midiMap().setEntry(0, entry); }

std::vector<std::string> EditorInterface::midiMapNames() const { return plugin_.midiMaps().mapNames; }
int EditorInterface::currentMidiMapIndex() const { return plugin_.midiMaps().currentMapIndex; }
std::string EditorInterface::currentMidiMapName() const { return plugin_.midiMaps().currentMapName; }

bool EditorInterface::loadMidiMap(int index) {
  // The index becomes current before the file is read and stays current even when the load fails.
  plugin_.midiMaps().currentMapIndex = index;
  return plugin_.midiMaps().loadMidiMap(index);
}

bool EditorInterface::saveMidiMap(const std::string& name) { return plugin_.midiMaps().saveMidiMap(name); }

bool EditorInterface::loadTuning(int index) { return plugin_.noteTable().loadTuning(index); }
void EditorInterface::holdProgramChanges(bool on) { plugin_.programChangeHold().setHolding(on); }

struct EditorInterface::Held {
  explicit Held(Quorvane_VST& plugin) : hold(plugin) {}
  Held(Quorvane_VST& plugin, std::try_to_lock_t) : hold(plugin, std::try_to_lock) {}
  Quorvane_VST::PatchHold hold;
};

EditorInterface::PatchHold::PatchHold(EditorInterface& editor) : editor_(editor) {
  // An editor with a hold already in force lends it: own_ stays null and no second lock is taken.
  if (editor_.held_) return;
  own_ = std::make_unique<Held>(editor.plugin_);
  editor_.held_ = own_.get();
}

EditorInterface::PatchHold::PatchHold(EditorInterface& editor, std::try_to_lock_t) : editor_(editor) {
  if (editor_.held_) return;
  // The Held is kept even when the lock was not taken, but only a taken lock is recorded in held_,
  // so held() then reports false.
  own_ = std::make_unique<Held>(editor.plugin_, std::try_to_lock);
  if (own_->hold.held()) editor_.held_ = own_.get();
}

EditorInterface::PatchHold::~PatchHold() {
  // Only the hold that recorded itself clears held_, so a sharing hold leaves the outer one in
  // force; own_ and its Held are destroyed after this body.
  if (own_ && editor_.held_ == own_.get()) editor_.held_ = nullptr;
}

// Reports the editor's hold in force, so a hold that shares an outer one also reads true.
bool EditorInterface::PatchHold::held() const { return editor_.held_ != nullptr; }

PatchLibrary* EditorInterface::PatchHold::library() const {
  // Each forwarder below gives null or false when no hold is in force, without touching the
  // library.
  return held() ? editor_.held_->hold.library() : nullptr;
}

void EditorInterface::PatchHold::markEngineOutsideLibrary() {
  if (held()) editor_.held_->hold.markEngineOutsideLibrary();
}
bool EditorInterface::PatchHold::enginePlaysCurrentPatch() const {
  return held() && editor_.held_->hold.enginePlaysCurrentPatch();
}
bool EditorInterface::PatchHold::storeEngine(Patch& target, const Patch& form, Patch* slotHolder) {
  return held() && editor_.held_->hold.storeEngine(target, form, slotHolder);
}
Patch* EditorInterface::PatchHold::storeEngineAsNew(const Patch& form, Patch* slotHolder) {
  return held() ? editor_.held_->hold.storeEngineAsNew(form, slotHolder) : nullptr;
}
bool EditorInterface::PatchHold::saveCurrentPatch() { return held() && editor_.held_->hold.saveCurrentPatch(); }

void EditorInterface::beginUse() { plugin_.beginUse(); }

void EditorInterface::endUse() { plugin_.endUse(); }

void EditorInterface::beforeModalLoop() {
#if defined(QV_CHECKS)
  // A box shown while this thread holds patch work would wait for itself when the host calls in
  // from the box's loop; checked builds abort instead.
  if (Quorvane_VST::patchWorkOnThisThread()) {
    std::fputs("assertion failed: a message box, question, file dialog or menu was started while the GUI thread "
               "holds the patch lock\n",
               stderr);
    std::abort();
  }
#endif
}

