/*
 * Loads a VST plug-in library, calls its entry point with the host callback and keeps the returned
 * effect record; open, dispatch and text all go through that record. The order is load, then open,
 * then calls, then close; close sends effClose only to a record with the right magic.
 */
#include "plugin.h"

#include <cstring>
#include <vector>

#include "host.h"

namespace qhost {
namespace {

using EntryPoint = AEffect*(VSTCALLBACK*)(audioMasterCallback);

}  // namespace

// Bytes are taken most significant first: 0x41424300 gives "ABC." because its low byte, zero, is
// unprintable.
std::string fourChars(int32_t code) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((static_cast<uint32_t>(code) >> shift) & 0xff);
    s.push_back(c >= 32 && c < 127 ? c : '.');
  }
  return s;
}

bool Plugin::load(const std::string& path, std::string& error) {
  // Any earlier effect and library are released first, so calling load again reuses the object.
  close();
  if (!library_.open(path, error)) return false;
  void* entry = library_.symbol("VSTPluginMain");
  if (!entry) entry = library_.symbol("main");
  if (!entry) {
    error = path + " exports neither VSTPluginMain nor main";
    library_.close();
    return false;
  }
  // A null effect is reported as a failure; only a non-null one reaches the shared host state
  // below.
  effect_ = reinterpret_cast<EntryPoint>(entry)(hostCallback);
  if (!effect_) {
    error = path + ": the entry point returned no effect";
    library_.close();
    return false;
  }
  // The counts are copied into the shared host state as soon as the record exists, before effOpen
  // is sent.
  HostState& host = hostState();
  host.numInputs = effect_->numInputs;
  host.numOutputs = effect_->numOutputs;
  host.numParams = effect_->numParams;
  return true;
}

void Plugin::open() {
  if (effect_ && !opened_) {
    dispatch(effOpen);
    opened_ = true;
  }
}

void Plugin::close() {
  closeEffect();
  library_.close();
}

void Plugin::closeEffect() {
  // A record with a wrong magic is not a VST effect: calling into it is not safe.
  if (effect_ && effect_->magic == kEffectMagic && effect_->dispatcher) dispatch(effClose);
  effect_ = nullptr;
  opened_ = false;
}

intptr_t Plugin::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) const {
  if (!effect_ || !effect_->dispatcher) return 0;
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string Plugin::text(int32_t opcode, int32_t index) const {
  std::vector<char> buffer(1024, 0);
  dispatch(opcode, index, 0, buffer.data());
  // The last byte is forced to zero so that the string ends inside the buffer even when the
  // plug-in fills all of it.
  buffer.back() = 0;
  return buffer.data();
}

}  // namespace qhost
