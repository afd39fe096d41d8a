// The one ordered road by which other threads change what the audio thread owns: gain ramps,
// cords, resets, notes and any function to run there, in one queue, taken up by the audio
// thread in the order they were posted. A voice engine gives its nine voice contexts and its
// cord requests one hand-over; a voice built on its own has its own.
//
// Threads: post and requestRamp from any thread but the audio thread (producers serialise
// among themselves; the audio thread never waits for them). takeWaiting and
// takeRampOverflow on the audio thread (or a thread that holds the voices while no block
// runs), the one consumer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "engine/engine_command.h"
#include "engine/spsc_queue.h"

struct PatchInput;
struct PatchVoice;

// One change as posted: the voice context it is for (none for a change of the whole engine,
// such as a cord of all nine contexts) and the command.
struct HandOverEntry {
  PatchVoice* voice = nullptr;
  EngineCommand command;
};

class HandOver {
 public:
  virtual ~HandOver() = default;

  // Queues a change behind every change posted before it. False when the queue is full
  // (nothing queued; counted).
  bool post(PatchVoice* voice, const EngineCommand& command);

  // Queues a ramp of input's gain (request: target and step packed, see PatchVoice) behind
  // every change posted before it. The input keeps only its newest request: when its last
  // queued request is still the newest change of all, the new one takes its place instead
  // of queuing again, so a knob dragged from another thread never fills the queue; after
  // any other change it queues anew, so it is taken up after that change (the older request
  // is then passed over). Never lost: on a full queue the request waits in the input, and
  // takeRampOverflow tells the consumer to look for it.
  void requestRamp(PatchVoice& voice, PatchInput& input, std::uint64_t request);

  // Consumer: fn(entry) for every change waiting now, oldest first; changes posted
  // meanwhile wait for the next call.
  template <typename Fn>
  void takeWaiting(Fn&& fn) {
    HandOverEntry entry;
    for (std::size_t waiting = size(); waiting > 0 && pop(entry); --waiting) fn(entry);
  }
  // Consumer: true once after a ramp request found the queue full; the consumer then takes
  // up every input whose request waits (PatchVoice::takeOverflowedRamps).
  bool takeRampOverflow() {
    return rampOverflow_.load(std::memory_order_relaxed) && rampOverflow_.exchange(false);
  }

  // Changes waiting; exact on the consumer's thread, an estimate elsewhere. Any thread.
  virtual std::size_t size() const = 0;
  bool empty() const { return size() == 0; }
  // Changes refused because the queue was full. Any thread.
  std::uint64_t overflows() const { return overflows_.load(std::memory_order_relaxed); }

  // Whether a ramp entry is still its input's newest request (a later one was queued after
  // another change). Consumer.
  static bool isNewestRequest(const PatchInput& input, const EngineCommand& ramp);

 protected:
  virtual bool push(const HandOverEntry& entry) = 0;
  virtual bool pop(HandOverEntry& entry) = 0;

 private:
  bool pushInOrder(const HandOverEntry& entry);  // producers_ held

  std::mutex producers_;        // serialises the producers only
  std::uint32_t posted_ = 0;    // changes queued so far: the next one's position (producers_)
  std::atomic<bool> rampOverflow_{false};
  std::atomic<std::uint64_t> overflows_{0};
};

// A hand-over holding at most Capacity changes (a power of two).
template <std::size_t Capacity>
class HandOverQueue final : public HandOver {
 public:
  std::size_t size() const override { return queue_.size(); }
  static constexpr std::size_t capacity() { return Capacity; }

 protected:
  bool push(const HandOverEntry& entry) override { return queue_.push(entry); }
  bool pop(HandOverEntry& entry) override { return queue_.pop(entry); }

 private:
  SpscQueue<HandOverEntry, Capacity> queue_;
};
