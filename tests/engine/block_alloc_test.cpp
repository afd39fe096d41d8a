// The block process never allocates: every operator new of this program is counted, and a
// fully wired engine runs blocks in every state while the count must not move.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/kernels/pan_control.h"
#include "engine/kernels/reverb.h"
#include "tests/engine/block_fixture.h"

namespace {
std::atomic<long> gNewCalls{0};

void* countedAllocate(std::size_t size, std::size_t alignment) {
  gNewCalls.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;
  void* p = nullptr;
  if (alignment <= alignof(std::max_align_t)) {
    p = std::malloc(size);
  } else {
    p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  }
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(std::size_t size) { return countedAllocate(size, 0); }
void* operator new[](std::size_t size) { return countedAllocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return countedAllocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return countedAllocate(size, static_cast<std::size_t>(a)); }
// The compiler pairs a `new` expression with its own allocator, and warns once one of these
// is inlined after it: both are replaced here, by malloc and free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

int touchLight(void* context, int sampleIndex) {
  if (sampleIndex == 3) static_cast<VoiceEngine*>(context)->lightMidi();
  return sampleIndex + 1;
}

}  // namespace

TEST(BlockAlloc, ProcessBlockAllocatesNothing) {
  BlockRig rig;
  rig.addAudioInputs();
  PatchVoice& first = rig.engine->voice(0);
  SharedModules& shared = rig.engine->shared();
  shared.pan = SharedModules::create("Pan Control 1", ModuleType::Pan, first);
  shared.reverb = SharedModules::create("Reverb 1", ModuleType::Reverb, first);
  auto* reverb = static_cast<qv::ReverbModule*>(shared.reverb->dsp);
  reverb->setLeftLevel(0.5f);
  reverb->setRightLevel(0.5f);
  for (int v = 0; v < kVoiceContextCount; ++v) {
    PatchVoice& voice = rig.engine->voice(v);
    voice.reverb1 = voice.wrapSharedModule(*shared.reverb, "Reverb 1", ModuleType::Reverb);
    BlockRig::connect(voice, voice.modules[1], voice.reverb1);
  }
  rig.engine->setMidiDispatch(&touchLight, rig.engine.get());
  rig.engine->setVoiceCount(8);
  rig.setSourceValue(1.0f);
  rig.start();
  std::vector<float> in1(512, 0.5f), in2(512, -0.25f), out1(512), out2(512);
  const double ppq = 2.5;
  auto* pan = static_cast<qv::PanControl*>(shared.pan->dsp);

  float heard = 0.0f;
  const long before = gNewCalls.load();
  for (int block = 0; block < 40; ++block) {
    if (block == 2) rig.engine->postPatchChange();
    if (block == 5) pan->setPan(0.3f);
    if (block == 6) rig.engine->requestCord(5, 6);
    if (block == 20) rig.engine->finishPatchChange();
    if (block == 30) rig.engine->setBypassed(true);
    rig.engine->processBlock(in1.data(), in2.data(), out1.data(), out2.data(), 512, block % 2 ? &ppq : nullptr);
    heard = std::max(heard, std::fabs(out1[100]));
  }
  EXPECT_EQ(gNewCalls.load() - before, 0);
  EXPECT_GT(heard, 0.0f);  // the blocks did render
  EXPECT_NE(reverb->lastLeft, 0.0f);  // and the reverb ran
}

// The reverb's lines are allocated once at their full length, one block of 16 combs of 10000
// floats and 8 all-passes of 5000: a change of rate, up or down, lays them out again in that
// block without allocating, so the audio thread never reads a line that was freed.
TEST(BlockAlloc, ReverbRateChangeAllocatesNothing) {
  constexpr int kCombFloats = 10000;
  constexpr int kAllPassFloats = 5000;
  qv::Reverb reverb(0.5f, 0.5f, 1.0f / 3.0f, 0.0f, 1.0f);
  const qv::ReverbModel& m = reverb.model;
  const float* const block = m.combs.buffer[0];
  const long before = gNewCalls.load();
  for (int rate : {96000, 8000, 192000, 384000, 48000, 44100}) {
    reverb.setSampleRate(rate);
    for (int lane = 0; lane < qv::CombBank::kLanes; ++lane)
      EXPECT_EQ(m.combs.buffer[lane], block + lane * kCombFloats) << rate;
    const float* const allPasses = block + qv::CombBank::kLanes * kCombFloats;
    for (int lane = 0; lane < qv::AllPassBank::kLanes; ++lane)
      EXPECT_EQ(m.allPasses.buffer[lane], allPasses + lane * kAllPassFloats) << rate;
  }
  EXPECT_EQ(gNewCalls.load() - before, 0);
}
