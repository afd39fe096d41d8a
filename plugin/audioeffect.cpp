/*
 * Connects a VST 2 host to a C++ effect object. The constructor fills the effect record the host
 * receives, and its function pointers are static trampolines. Each trampoline finds the object
 * through the record's object field, calls its virtual methods and drops every exception. Host
 * dispatcher calls are counted as uses, so an effClose that arrives while a use is open only
 * closes the editor and marks the object; the last endUse then deletes it. The remaining members
 * wrap the host callback and format numbers into short parameter texts.
 */
#include "plugin/audioeffect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

AudioEffect::AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams)
    : audioMaster_(audioMaster), numPrograms_(numPrograms), numParams_(numParams) {
  // Zeroing first leaves every field not set below, such as initialDelay and the quality counts,
  // at 0 until a setter changes it.
  std::memset(&cEffect_, 0, sizeof(cEffect_));
  cEffect_.magic = kEffectMagic;
  cEffect_.dispatcher = dispatchEffectClass;
  cEffect_.process = processClass;
  cEffect_.setParameter = setParameterClass;
  cEffect_.getParameter = getParameterClass;
  cEffect_.processReplacing = processClassReplacing;
  cEffect_.processDoubleReplacing = processClassDoubleReplacing;
  cEffect_.numPrograms = numPrograms;
  cEffect_.numParams = numParams;
  cEffect_.numInputs = 1;
  cEffect_.numOutputs = 2;
  cEffect_.flags = effFlagsCanReplacing;
  cEffect_.ioRatio = 1.0f;
  // The trampolines recover the instance from this pointer; the record lives inside the object, so
  // it is valid exactly as long as the object is.
  cEffect_.object = this;
  cEffect_.uniqueID = fourCharCode('N', 'o', 'E', 'f');
  cEffect_.version = 1;
}

// The editor passed to setEditor is owned here and is deleted with the object.
AudioEffect::~AudioEffect() { delete editor_; }

void AudioEffect::setEditor(AEffEditor* editor) {
  editor_ = editor;
  setFlag(effFlagsHasEditor, editor != nullptr);
}

namespace {

AudioEffect* objectOf(AEffect* e) {
  // A null record yields null, and each trampoline then returns its neutral value without calling
  // anything.
  return e ? static_cast<AudioEffect*>(e->object) : nullptr;
}

}  // namespace

intptr_t AudioEffect::dispatchEffectClass(AEffect* e, int32_t opcode, int32_t index,
                                          intptr_t value, void* ptr, float opt) {
  AudioEffect* self = objectOf(e);
  if (!self) return 0;
  // effClose is not counted as a use: close() runs through dispatcher, then the object is deleted
  // at once or marked for the last endUse, and the host always gets 1.
  if (opcode == effClose) {
    // The host forgets the effect after this call: the object goes even when close throws.
    try {
      self->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
    }
    self->deleteWhenUnused();
    return 1;
  }
  // Starts at 0 so a call whose override throws reports 0 to the host.
  intptr_t result = 0;
  // The call counts as a use, so an effClose arriving from inside it postpones the deletion; the
  // result is kept in a local because self may be gone after endUse.
  self->beginUse();
  try {
    result = self->dispatcher(opcode, index, value, ptr, opt);
  } catch (...) {
  }
  self->endUse();  // may delete the object (closed from inside a box this call showed)
  return result;
}

void AudioEffect::deleteWhenUnused() {
  // uses_ counts open dispatcher calls and editor events and boxes; at 0 no code of the object is
  // running, so it can go now.
  if (uses_.load(std::memory_order_acquire) == 0) {
    delete this;
    return;
  }
  // Unloaded from inside a box: the editor closes now, so that the code that showed the box
  // returns at once; the object goes when that code has returned through it.
  unloaded_.store(true, std::memory_order_release);
  if (editor_) {
    try {
      editor_->close();
    } catch (...) {
    }
  }
}

void AudioEffect::endUse() {
  // fetch_sub returns the count before the decrement, so 1 means this call ended the last use. For
  // example, effClose arriving with 2 uses open sets unloaded_; the first endUse leaves 1 and
  // deletes nothing, the second reaches 0 and deletes.
  if (uses_.fetch_sub(1, std::memory_order_acq_rel) == 1 && unloaded_.load(std::memory_order_acquire)) delete this;
}

void AudioEffect::processClass(AEffect* e, float** inputs, float** outputs, int32_t frames) {
  AudioEffect* self = objectOf(e);
  // Null outputs and zero or negative frame counts return without calling the override; inputs are
  // passed on as given, null included.
  if (!self || frames <= 0 || !outputs) return;
  try {
    self->process(inputs, outputs, frames);
  } catch (...) {
  }
}

void AudioEffect::processClassReplacing(AEffect* e, float** inputs, float** outputs,
                                        int32_t frames) {
  AudioEffect* self = objectOf(e);
  if (!self || frames <= 0 || !outputs) return;
  try {
    self->processReplacing(inputs, outputs, frames);
  } catch (...) {
  }
}

void AudioEffect::processClassDoubleReplacing(AEffect* e, double** inputs, double** outputs,
                                              int32_t frames) {
  AudioEffect* self = objectOf(e);
  if (!self || frames <= 0 || !outputs) return;
  try {
    self->processDoubleReplacing(inputs, outputs, frames);
  } catch (...) {
  }
}

void AudioEffect::setParameterClass(AEffect* e, int32_t index, float value) {
  AudioEffect* self = objectOf(e);
  // Indices outside 0..numParams_-1 never reach the override.
  if (!self || !self->validParameterIndex(index)) return;
  try {
    self->setParameter(index, value);
  } catch (...) {
  }
}

float AudioEffect::getParameterClass(AEffect* e, int32_t index) {
  AudioEffect* self = objectOf(e);
  // Out-of-range indices and a throwing override both read as 0.
  if (!self || !self->validParameterIndex(index)) return 0;
  try {
    return self->getParameter(index);
  } catch (...) {
    return 0;
  }
}

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                 float opt) {
  switch (opcode) {
    case effOpen:
      open();
      return 0;
    case effClose:
      close();
      return 0;
    case effSetProgram:
      // value is checked as intptr_t before the narrowing cast, so a large value cannot wrap into
      // the valid range 0..numPrograms_-1.
      if (value >= 0 && value < numPrograms_) setProgram(static_cast<int32_t>(value));
      return 0;
    case effGetProgram:
      return getProgram();
    case effSetProgramName:
      if (ptr) setProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetProgramName:
      if (ptr) getProgramName(static_cast<char*>(ptr));
      return 0;
    // A parameter the host does not address has an empty text; the object is not asked.
    case effGetParamLabel:
      // ptr is checked first because emptyUnlessAddressed writes through it.
      if (ptr && !emptyUnlessAddressed(index, ptr)) getParameterLabel(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamDisplay:
      if (ptr && !emptyUnlessAddressed(index, ptr)) getParameterDisplay(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamName:
      if (ptr && !emptyUnlessAddressed(index, ptr)) getParameterName(index, static_cast<char*>(ptr));
      return 0;
    case effSetSampleRate:
      // NaN, infinite, zero and negative rates are dropped, keeping the previous rate that
      // Hz2string and ms2string divide by.
      if (std::isfinite(opt) && opt > 0) setSampleRate(opt);
      return 0;
    case effSetBlockSize:
      // Accepted sizes run from 1 to 1048576 (kMaxBlockSize); any other value leaves the previous
      // size in place.
      if (value > 0 && value <= kMaxBlockSize) setBlockSize(static_cast<int32_t>(value));
      return 0;
    case effMainsChanged:
      // Any nonzero value resumes.
      if (value == 0)
        suspend();
      else
        resume();
      return 0;
    case effEditGetRect:
      if (!editor_ || !ptr) return 0;
      return editor_->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
      if (!editor_ || !ptr) return 0;
      return editor_->open(ptr) ? 1 : 0;
    case effEditClose:
      if (editor_) editor_->close();
      return 0;
    case effEditIdle:
      if (editor_) editor_->idle();
      return 0;
    case effIdentify:
      return fourCharCode('N', 'v', 'E', 'f');
    case effGetChunk:
      if (!ptr) return 0;
      // A nonzero index is passed as the flag; the return value is the size the override reports,
      // 0 by default.
      return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
      // The size is limited to 1..kMaxChunkBytes (64 MiB) before the cast, so narrowing it to
      // int32_t keeps the value.
      if (!ptr || value <= 0 || value > kMaxChunkBytes) return 0;
      return setChunk(ptr, static_cast<int32_t>(value), index != 0);
    default:
      return 0;
  }
}

void AudioEffect::setParameterAutomated(int32_t index, float value) {
  // Applied to the object first, then reported to the host with the index and the value carried in
  // opt.
  setParameter(index, value);
  callHost(audioMasterAutomate, index, 0, nullptr, value);
}

int32_t AudioEffect::getMasterVersion() {
  const intptr_t version = callHost(audioMasterVersion);
  // A host answering 0, or no host at all, is reported as version 1.
  return version ? static_cast<int32_t>(version) : 1;
}

int32_t AudioEffect::getCurrentUniqueId() {
  return static_cast<int32_t>(callHost(audioMasterCurrentId));
}

void AudioEffect::masterIdle() { callHost(audioMasterIdle); }

bool AudioEffect::isInputConnected(int32_t input) {
  return callHost(audioMasterPinConnected, input, 0) == 0;
}

bool AudioEffect::isOutputConnected(int32_t output) {
  return callHost(audioMasterPinConnected, output, 1) == 0;
}

namespace {

// Copies text into a buffer of maxLen characters plus the terminating zero.
void copyLimited(char* out, const char* text, int32_t maxLen) {
  // Writes up to maxLen characters plus a zero, so out needs maxLen + 1 bytes; maxLen 0 writes
  // only the zero. text must not be null, since strlen reads it.
  if (!out || maxLen < 0) return;
  const size_t n = std::min(std::strlen(text), static_cast<size_t>(maxLen));
  std::memcpy(out, text, n);
  out[n] = 0;
}

}  // namespace

void AudioEffect::int2string(int32_t value, char* text, int32_t maxLen) {
  // Values of 100000000 and above show "Huge!"; negative values are printed in full, and digits
  // has room for the longest int with its sign.
  if (value >= 100000000) {
    copyLimited(text, "Huge!", maxLen);
    return;
  }
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
  copyLimited(text, digits, maxLen);
}

void AudioEffect::float2string(float value, char* text, int32_t maxLen) {
  // At most 8 digits in all: as many decimals as the integer part leaves room for.
  const double magnitude = std::fabs(static_cast<double>(value));
  // Non-finite values and magnitudes from 1e8 up show "Huge!", which keeps the integer part to at
  // most 8 digits.
  if (!std::isfinite(magnitude) || magnitude >= 1e8) {
    copyLimited(text, "Huge!", maxLen);
    return;
  }
  int integerDigits = 1;
  // Counts integer digits: 441 gives 3 and so 5 decimals, "441.00000", which copyLimited with
  // maxLen 8 cuts to "441.0000".
  for (double m = magnitude; m >= 10.0 && integerDigits < 8; m /= 10.0) ++integerDigits;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.*f", 8 - integerDigits, static_cast<double>(value));
  copyLimited(text, buffer, maxLen);
}

void AudioEffect::dB2string(float value, char* text, int32_t maxLen) {
  // Zero and negative gains have no logarithm and show "-oo"; a gain of 0.5 gives about -6.02 dB,
  // printed with 7 decimals.
  if (value <= 0) {
    copyLimited(text, "-oo", maxLen);
    return;
  }
  float2string(static_cast<float>(20.0 * std::log10(value)), text, maxLen);
}

void AudioEffect::Hz2string(float samples, char* text, int32_t maxLen) {
  // Converts a period given in samples to a frequency: 100 samples at 44100 Hz give 441 Hz. A
  // period of 0 shows 0.
  const float hz = samples != 0 ? sampleRate_ / samples : 0.0f;
  float2string(hz, text, maxLen);
}

void AudioEffect::ms2string(float samples, char* text, int32_t maxLen) {
  // For example, 441 samples at 44100 Hz give 10 ms, shown as "10.000000".
  float2string(static_cast<float>(samples * 1000.0 / sampleRate_), text, maxLen);
}
