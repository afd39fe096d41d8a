/*
 * Turns the notes, controllers and program changes of RenderOptions into 3-byte MIDI messages at
 * frame positions, then packs them block by block into one VstEvents record. buildSchedule builds
 * and sorts the whole list once. The caller keeps an index into it and calls EventBlock::fill for
 * each block in order, which moves the index on. fill reuses the same storage, so each record it
 * returns holds only until the next fill.
 */
#include "events.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace qhost {
namespace {

// Rounds to the nearest frame: 0.5 s at 44100 Hz is frame 22050.
int64_t frameAt(double seconds, double rate) {
  return static_cast<int64_t>(std::llround(seconds * rate));
}

void add(std::vector<ScheduledEvent>& out, int64_t frame, int order, int status, int data1,
         int data2) {
  ScheduledEvent e;
  e.frame = frame;
  e.order = order;
  e.bytes[0] = static_cast<unsigned char>(status);
  e.bytes[1] = static_cast<unsigned char>(data1 & 0x7f);
  e.bytes[2] = static_cast<unsigned char>(data2 & 0x7f);
  out.push_back(e);
}

}  // namespace

std::vector<ScheduledEvent> buildSchedule(const RenderOptions& options, double rate,
                                          int64_t totalFrames) {
  std::vector<ScheduledEvent> all;
  for (const NoteSpec& n : options.notes) {
    const int64_t on = frameAt(n.start, rate);
    // A note lasts at least one frame so that its off never comes before its on.
    const int64_t off = std::max(on + 1, frameAt(n.start + n.length, rate));
    // Note off has order 0 and note on has order 3. So when a note ends where the next begins, as
    // with 60:0:0.5 then 60:0.5:0.5, the off at 22050 sorts before the new on.
    add(all, on, 3, 0x90, n.key, n.velocity);
    add(all, off, 0, 0x80, n.key, 0);
  }
  for (const ControllerSpec& c : options.controllers)
    add(all, frameAt(c.time, rate), 1, 0xB0 | (c.channel - 1), c.controller, c.value);
  for (const ProgramSpec& p : options.programs) add(all, frameAt(p.time, rate), 2, 0xC0, p.program, 0);

  std::vector<ScheduledEvent> kept;
  for (const ScheduledEvent& e : all)
    if (e.frame < totalFrames) kept.push_back(e);
  std::stable_sort(kept.begin(), kept.end(), [](const ScheduledEvent& a, const ScheduledEvent& b) {
    return a.frame != b.frame ? a.frame < b.frame : a.order < b.order;
  });
  return kept;
}

EventBlock::EventBlock(size_t capacity)
    : midi_(std::max<size_t>(capacity, 1)),
      record_(offsetof(VstEvents, events) + std::max<size_t>(capacity, 2) * sizeof(VstEvent*)) {}

VstEvents* EventBlock::fill(const std::vector<ScheduledEvent>& schedule, size_t& next,
                            int64_t start, int32_t frames, const std::vector<ScheduledEvent>& first) {
  auto* record = reinterpret_cast<VstEvents*>(record_.data());
  VstEvent** slots = record->events;
  int32_t count = 0;
  const auto put = [&](const ScheduledEvent& s, int64_t frame) {
    VstMidiEvent& m = midi_[static_cast<size_t>(count)];
    m = VstMidiEvent{};
    m.type = kVstMidiType;
    m.byteSize = sizeof(VstMidiEvent);
    // Events before `start` go at offset 0, such as those carried over when an earlier block was
    // full. An event at frame 600 in a block starting at 512 gets offset 88.
    m.deltaFrames = static_cast<int32_t>(std::max<int64_t>(0, frame - start));
    std::memcpy(m.midiData, s.bytes, 3);
    slots[count++] = reinterpret_cast<VstEvent*>(&m);
  };
  for (const ScheduledEvent& s : first)
    if (static_cast<size_t>(count) < midi_.size()) put(s, start);
  while (next < schedule.size() && schedule[next].frame < start + frames &&
         static_cast<size_t>(count) < midi_.size()) {
    put(schedule[next], schedule[next].frame);
    ++next;
  }
  if (count == 0) return nullptr;
  record->numEvents = count;
  record->reserved = 0;
  return record;
}

}  // namespace qhost
