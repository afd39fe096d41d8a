#include "engine/hand_over.h"

#include "engine/patch_module.h"

bool HandOver::pushInOrder(const HandOverEntry& entry) {
  if (push(entry)) {
    ++posted_;
    return true;
  }
  overflows_.fetch_add(1, std::memory_order_relaxed);
  return false;
}

bool HandOver::post(PatchVoice* voice, const EngineCommand& command) {
  std::lock_guard<std::mutex> lock(producers_);
  return pushInOrder(HandOverEntry{voice, command});
}

// The request is stored before the waiting flag is set: a consumer that clears the flag after
// this reads the new request, so a request that takes the place of a queued one is never
// missed.
void HandOver::requestRamp(PatchVoice& voice, PatchInput& input, std::uint64_t request) {
  std::lock_guard<std::mutex> lock(producers_);
  input.request.store(request);
  const bool waiting = input.requestQueued.exchange(true);
  if (waiting && input.requestPosition.load() == posted_ - 1) return;  // still the newest change
  EngineCommand ramp;
  ramp.kind = EngineCommandKind::Ramp;
  ramp.input = &input;
  ramp.a = static_cast<std::int32_t>(posted_);
  input.requestPosition.store(posted_);
  if (!pushInOrder(HandOverEntry{&voice, ramp})) rampOverflow_.store(true);
}

bool HandOver::isNewestRequest(const PatchInput& input, const EngineCommand& ramp) {
  return input.requestPosition.load() == static_cast<std::uint32_t>(ramp.a);
}
