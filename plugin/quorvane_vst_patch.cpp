// Patches and the engine: applying a record, collecting the engine into one, and the patch
// change with its output fade.
//
// The handshake. Off the audio thread every entry point (changePatch, getChunk, setChunk,
// savePatch, lockPatch, idleWork) works inside a PatchWork: it holds patchMutex_, which the
// audio thread never takes, and the kBusy bit of changeState_. A change copies its record
// into the mailbox (a Patch owned by the plug-in, never a pointer into the library), posts
// the engine's fade, waits until the output is silent when asked to, applies the copy and
// lets the output fade back in. A second change waits on the mutex for the first to finish.
//
// A MIDI program change arrives on the audio thread, which must not wait, allocate or take
// a lock. It selects the program through the library's audio-side snapshot, which holds the
// record until it is released, and sets kRequested (a bank select sets kSelecting). The
// audio thread carries the change out itself at the ends of the blocks that follow, each
// time only while no entry point holds kBusy, holding the patch state with kApplying in its
// place: it takes the selection into the library and chooses the record (the program's
// patch, or for an empty slot the current patch), and starts the fade (kChosen); at the end
// of the block whose output is silent it applies the record's parameters and cords, merges
// its MIDI-map sources into the map (MidiMap::tryReplacePatchSources: the first note after
// the change already plays through them) and sets the program name, and lets the output
// fade back in. So the change is whole, for the host and for the editor, without an idle
// call. What needs memory — the notes, author and date of the record and the chunk's text —
// is finished by the next entry point off the audio thread (kApplied), which reads them
// before anything could take the record away. A patch change off the audio thread takes
// the place of a program change still under way.
#include <algorithm>
#include <cmath>
#include <thread>

#include "engine/audio_thread.h"
#include "engine/kernels/kernel_object.h"
#include "engine/kernels/reverb_module.h"
#include "engine/kernels/vcf_module.h"
#include "engine/kernels/vco.h"
#include "engine/voice_tables.h"
#include "library/patch_library.h"
#include "params/param_convert.h"
#include "platform/platform.h"
#include "plugin/param_routing.h"
#include "plugin/patch_work.h"

namespace {

using namespace patchstate;

// How long a waiting change waits for the fade: 502 polls of 10 ms.
constexpr int kFadePolls = 502;
constexpr int kFadePollMs = 10;
// How long an entry point waits at most for a running block to end (in 1 ms polls): longer
// than a block of any size a host uses.
constexpr int kHoldPolls = 250;

}  // namespace

const Patch* Quorvane_VST::takeRecord(ChangeSource source) {
  if (!library_) return nullptr;
  const Patch* record = nullptr;
  switch (source) {
    case kChangeLibraryPatch: record = library_->currentPatch(); break;
    case kChangeResetPatch: record = &library_->resetPatch; break;
    case kChangeSessionPatch: record = &library_->sessionPatch; break;
  }
  if (record == nullptr) return nullptr;
  mailbox_ = *record;
  return record;
}

bool Quorvane_VST::changeUnderWay() const {
  return (changeState_.load(std::memory_order_acquire) & (kRequested | kChosen | kSelecting)) != 0 ||
         engine_.patchChangePending() || programHold_.waiting();
}

Patch* Quorvane_VST::patchToSaveInto() const {
  if (!library_ || changeUnderWay()) return nullptr;
  Patch* current = library_->currentPatch();
  return current != nullptr && current == library_->enginePatch() ? current : nullptr;
}

int& Quorvane_VST::PatchWork::depthOnThisThread() {
  thread_local int depth = 0;
  return depth;
}

Quorvane_VST::PatchHold::PatchHold(Quorvane_VST& plugin)
    : plugin_(plugin), work_(std::make_unique<PatchWork>(plugin, false)) {}

Quorvane_VST::PatchHold::PatchHold(Quorvane_VST& plugin, std::try_to_lock_t)
    : plugin_(plugin), work_(std::make_unique<PatchWork>(plugin, true)) {}

Quorvane_VST::PatchHold::~PatchHold() = default;

bool Quorvane_VST::PatchHold::held() const { return work_->held(); }

void Quorvane_VST::PatchHold::markEngineOutsideLibrary() {
  if (plugin_.library_) plugin_.library_->setEnginePatch(nullptr);
  if (plugin_.lastChangeSource_ != kChangeLibraryPatch) return;  // already no library patch
  plugin_.lastChangeSource_ = kChangeResetPatch;
  if (plugin_.library_) plugin_.library_->lastChangeSource = kChangeResetPatch;
}

bool Quorvane_VST::PatchHold::enginePlaysCurrentPatch() const { return plugin_.patchToSaveInto() != nullptr; }

bool Quorvane_VST::patchWorkOnThisThread() { return PatchWork::depthOnThisThread() > 0; }

// The outputs and the reverb's sends go to silence, and the shared reverb's levels to 0: a
// record that does not list them starts with the reverb off, whatever came before.
void Quorvane_VST::beginChange() {
  if (!engine_.patchChangePending()) {
    runOnAudioThread(releaseKeysForChange);
    engine_.postPatchChange();
  }
  for (int k = 0; k < kVoiceContextCount; ++k) {
    PatchVoice& voice = engine_.voice(k);
    voice.rampTo(voice.normalRows[row::kMixerToOutput], 0.0f);
    voice.rampTo(voice.normalRows[row::kMixerToReverb], 0.0f);
  }
  if (auto* reverb = qv::kernelObject<qv::ReverbModule>(engine_.voice(0).reverb1)) {
    reverb->setLeftLevel(0.0f);
    reverb->setRightLevel(0.0f);
  }
}

void Quorvane_VST::waitFadedOut() {
  for (int i = 0; i < kFadePolls && !engine_.fadedOut(); ++i) platform::sleepMilliseconds(kFadePollMs);
}

void Quorvane_VST::holdEngine() {
  // Sequentially consistent with the block's start: either the block sees kHold, or this
  // sees the block running and waits for its end.
  changeState_.fetch_or(kHold, std::memory_order_seq_cst);
  for (int i = 0; i < kHoldPolls && inBlock_.load(std::memory_order_seq_cst); ++i) platform::sleepMilliseconds(1);
  // No block touches the voices now: this thread changes them itself, after every change
  // handed over before, exactly as while the host has the plug-in suspended.
  if (engine_.takeVoices()) ownsVoices_.emplace();
}

void Quorvane_VST::releaseEngine() {
  if (ownsVoices_) {
    ownsVoices_.reset();
    engine_.releaseVoices();
  }
  changeState_.fetch_and(~kHold, std::memory_order_seq_cst);
}

void Quorvane_VST::changePatch(ChangeSource source, bool wait) {
  PatchWork work(*this, false);
  changeHeld(source, wait);
}

void Quorvane_VST::dropAudioProgramChange() {
  if (!(changeState_.fetch_and(~(kRequested | kChosen), std::memory_order_acq_rel) & (kRequested | kChosen))) return;
  requestedRecord_.store(nullptr, std::memory_order_release);
  audioRecord_.store(nullptr, std::memory_order_release);
  if (library_) library_->dropAudioProgram();
}

void Quorvane_VST::changeHeld(ChangeSource source, bool wait) {
  dropAudioProgramChange();
  const Patch* record = takeRecord(source);
  if (record == nullptr) return;
  beginChange();
  if (wait) waitFadedOut();
  // The record goes into the engine's modules, which a block running now would use as well.
  holdEngine();
  applyRecordToEngine(mailbox_);
  engine_.finishPatchChange();
  releaseEngine();
  applyRecordTexts(mailbox_);
  applyRecordMidiMap(mailbox_);
  runOnAudioThread(retriggerKeys);  // the held keys play through the new sound's map
  lastChangeSource_ = source;
  library_->lastChangeSource = source;
  library_->setEnginePatch(source == kChangeLibraryPatch ? record : nullptr);
  keepCompleteChunk();
}

void Quorvane_VST::applyRecordToEngine(const Patch& r) {
  for (int k = 0; k < kVoiceContextCount; ++k) {
    PatchVoice& voice = engine_.voice(k);
    if (k == 0)
      if (auto* reverb = qv::kernelObject<qv::ReverbModule>(voice.reverb1)) reverb->mute();
    for (PatchModule* vco : {voice.vco1, voice.vco2, voice.vco3})
      if (qv::Vco* object = vcoObject(vco)) object->reset();
    if (auto* filter = qv::kernelObject<qv::VcfModule>(voice.vcf1)) filter->reset();
  }
  for (int p = kFirstCordParam; p <= kLastCordParam; ++p) setParameterRealAutomated(p, 0.0f);
  // Beat settings; a pulse count below 1 would divide by 0.
  setParameterRealAutomated(kParamClockSync, static_cast<float>(r.beatSettings[0]));
  setParameterRealAutomated(kParamClockPulses, static_cast<float>(std::max(1, r.beatSettings[1])));
  setParameterRealAutomated(kParamLfoSync, static_cast<float>(r.beatSettings[2]));
  setParameterRealAutomated(kParamLfoPulses, static_cast<float>(std::max(1, r.beatSettings[3])));
  setParameterRealAutomated(kParamClockOffset, r.beatOffsets[0]);
  setParameterRealAutomated(kParamLfoOffset, r.beatOffsets[1]);
  // Defaults a record may override. The change took the shared reverb's levels to 0: a
  // record that does not list them plays without the reverb, and their stored values say so.
  setParameterRealAutomated(kParamReverbLeftLevel, 0.0f);
  setParameterRealAutomated(kParamReverbRightLevel, 0.0f);
  setParameterRealAutomated(kParamVcfKeyboard, 1.0f);
  setParameterRealAutomated(kParamCordVco1SineOut, 0.0f);
  setParameterRealAutomated(kParamCordVco3SineOut, 0.0f);

  float masterVolume = 1.0f;
  for (const PatchParam& p : r.params) {
    if (p.key == 0) continue;  // no key
    const int index = findParameterKey(static_cast<int32_t>(p.key));
    if (index <= 0) continue;
    float value = 0.0f;
    switch (p.kind) {
      case kPatchParamInteger: value = static_cast<float>(p.intValue); break;
      case kPatchParamReal: value = static_cast<float>(p.realValue); break;
      case kPatchParamCord: {
        const int peer = jackIndexOfCode(static_cast<int32_t>(p.peerCode));
        if (!isCordParam(index) || peer <= 0) continue;  // a cord to no jack is refused
        value = static_cast<float>(peer);
        break;
      }
      case kPatchParamCordUnplugged: value = 0.0f; break;
      default: continue;
    }
    if (!std::isfinite(value)) continue;
    if (index == kParamClockPulses || index == kParamLfoPulses) value = std::max(1.0f, value);
    if (index == kParamMasterVolume) {
      masterVolume = value;
      continue;  // applied below, after the output was ramped down
    }
    setParameterRealAutomated(index, value);
  }
  // Every context's output and reverb send come back at the record's volume.
  setParameterRealAutomated(kParamMasterVolume, masterVolume);
}

void Quorvane_VST::applyRecordTexts(const Patch& r) {
  programName_.store(r.name);
  std::lock_guard<std::mutex> lock(textMutex_);
  patchAuthor_ = r.author;
  patchDate_ = r.date;
  patchNotes_ = r.notes;
  patchName_ = r.name;
}

void Quorvane_VST::applyRecordMidiMap(const Patch& r) { midiMap_.replacePatchSources(r.midiMapEntries); }

void Quorvane_VST::collectPatch(Patch& out) {
  out.beatSettings[0] = engine_.clockSync() ? 1 : 0;
  out.beatSettings[1] = settings.clockPulses.load(std::memory_order_relaxed);
  out.beatSettings[2] = engine_.lfoSync() ? 1 : 0;
  out.beatSettings[3] = settings.lfoPulses.load(std::memory_order_relaxed);
  // From scratch: an entry the record held twice can never shadow the engine's value.
  out.params.clear();
  for (int i = 2; i <= kLastCordParam; ++i) {
    const uint32_t key = static_cast<uint32_t>(ParamKeyTable[i]);
    const float v = paramValue(i);
    if (i < kParamClockSync) {
      if (ParamTypeTable[i] == kStoreInteger)
        out.setParam(kPatchParamInteger, key, static_cast<int32_t>(std::lround(v)), 0.0, 0);
      else if (ParamTypeTable[i] == kStoreReal)
        out.setParam(kPatchParamReal, key, 0, v, 0);
    } else if (i >= kFirstCordParam) {
      const int peer = static_cast<int>(std::lround(v));
      if (peer > 0 && peer <= kJackCount)
        out.setParam(kPatchParamCord, key, 0, 0.0, static_cast<uint32_t>(JackCodeTable[peer]));
      else
        out.setParam(kPatchParamCordUnplugged, key, 0, 0.0, 0);
    }
  }
  out.clearMidiMapEntries();
  for (int p = 2; p <= 80; ++p) {
    MidiMapEntry e;
    if (!midiMap_.findByParameter(p, e)) continue;
    e.sourceBits &= ~kMidiBitController;
    out.addMidiMapEntry(e);
  }
}

std::string Quorvane_VST::currentPatchNotes() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return patchNotes_;
}

bool Quorvane_VST::setCurrentPatchLock(int32_t locked) {
  PatchWork work(*this, false);
  Patch* p = patchToSaveInto();
  if (p == nullptr) return false;
  if (p->locked == locked) return true;
  p->locked = locked;
  return library_->writePatch(*p);
}

bool Quorvane_VST::lockPatch() { return setCurrentPatchLock(1); }

bool Quorvane_VST::unlockPatch() { return setCurrentPatchLock(0); }

bool Quorvane_VST::savePatch() {
  PatchHold hold(*this);
  return hold.saveCurrentPatch();
}

bool Quorvane_VST::holdStateOnAudioThread(uint32_t& s) {
  if (s & (kBusy | kApplying)) return false;
  return changeState_.compare_exchange_strong(s, s | kApplying, std::memory_order_acq_rel);
}

void Quorvane_VST::takeUpAudioRequest() {
  uint32_t s = changeState_.load(std::memory_order_acquire);
  if (!(s & (kRequested | kSelecting)) || !holdStateOnAudioThread(s)) return;
  library_->audioTakeSelection();
  uint32_t done = kSelecting | kRequested | kApplying;
  if (s & kRequested) {
    // An empty slot reloads the current patch. An empty category has none to load: a change
    // already chosen goes on with its own record.
    const Patch* record = requestedRecord_.exchange(nullptr, std::memory_order_acq_rel);
    if (record == nullptr) record = library_->currentPatch();
    if (record != nullptr) {
      audioRecord_.store(record, std::memory_order_release);
      beginChange();
      changeState_.fetch_or(kChosen, std::memory_order_acq_rel);
    } else if (!(s & kChosen)) {
      library_->audioReleaseProgram();
    }
  }
  changeState_.fetch_and(~done, std::memory_order_acq_rel);
}

void Quorvane_VST::applyAudioProgramChange() {
  if (!library_) return;
  AudioThreadScope audio;
  takeUpAudioRequest();
  uint32_t s = changeState_.load(std::memory_order_acquire);
  if (!(s & kChosen) || (s & kBusy)) return;
  // A change off the audio thread ended the fade meanwhile: fade out again for this one.
  if (!engine_.patchChangePending()) {
    beginChange();
    return;
  }
  if (!engine_.fadedOut() || !holdStateOnAudioThread(s)) return;
  const Patch* record = audioRecord_.load(std::memory_order_acquire);
  // The sound's own map sources take effect with it, before the first note it plays. While
  // an edit holds the map the whole change waits for the next block, so neither half lands
  // alone. Nobody else changes the state word's other bits while kApplying is set.
  if (!midiMap_.tryReplacePatchSources(record->midiMapEntries)) {
    changeState_.fetch_and(~kApplying, std::memory_order_acq_rel);
    return;
  }
  applyRecordToEngine(*record);
  programName_.store(record->name);
  appliedRecord_.store(record, std::memory_order_release);
  lastChangeSource_ = kChangeLibraryPatch;
  library_->lastChangeSource = kChangeLibraryPatch;
  library_->setEnginePatch(record);
  runOnAudioThread(retriggerKeys);
  changeState_.fetch_or(kApplied, std::memory_order_acq_rel);
  changeState_.fetch_and(~(kChosen | kApplying), std::memory_order_acq_rel);
  engine_.finishPatchChange();
}

void Quorvane_VST::finishAudioProgramChange(PatchWork&) {
  if (!library_) return;
  const uint32_t s = changeState_.load(std::memory_order_acquire);
  if (!(s & kApplied)) return;
  if (const Patch* record = appliedRecord_.load(std::memory_order_acquire)) applyRecordTexts(*record);
  changeState_.fetch_and(~kApplied, std::memory_order_acq_rel);
  if (!(changeState_.load(std::memory_order_acquire) & (kRequested | kChosen))) library_->audioReleaseProgram();
  keepCompleteChunk();
}

void Quorvane_VST::idleWork() {
  {
    PatchWork work(*this, true);
    if (!work.held() || !library_) return;
    const uint32_t s = changeState_.load(std::memory_order_acquire);
    // With no audio running no block end carries out what the audio thread was asked for.
    if (!(s & (kRequested | kChosen | kSelecting)) || audioRunning_.load(std::memory_order_acquire)) {
      library_->reclaim(engine_.patchChangePending() || (s & (kRequested | kChosen)));
      return;
    }
    library_->applyAudioSelection();
    changeState_.fetch_and(~kSelecting, std::memory_order_acq_rel);
    if (!(s & (kRequested | kChosen))) return;
    changeHeld(kChangeLibraryPatch, true);
  }
}

intptr_t Quorvane_VST::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  if (opcode == effEditIdle || opcode == effIdle) idleWork();
  return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
}
