// The coarse and fine knobs of a VCO and of the filter move one frequency gain together:
// both knobs set at the same moment on two threads (the host's automation and the editor, say)
// must both take effect. Run under the thread sanitizer this also shows the knobs are shared
// without a data race.
#include <gtest/gtest.h>

#include <barrier>
#include <functional>
#include <thread>

#include "engine/audio_thread.h"
#include "engine/kernels/vcf_module.h"
#include "engine/kernels/vco.h"
#include "engine/patch_voice.h"

namespace {

struct KnobPair {
  const char* name;
  std::function<void(float)> setCoarse, setFine;
  const PatchInput* frequency;  // the gain both knobs move
};

float coarseOfRound(int round) { return static_cast<float>(round % 9) * 0.5f + 1.0f; }
float fineOfRound(int round) { return static_cast<float>(round % 7) * 0.0625f - 0.25f; }

TEST(KnobPair, CoarseAndFineSetAtOnceOnTwoThreadsBothTakeEffect) {
  constexpr int kRounds = 20000;
  PatchVoice voice(44100);
  voice.rampRate.store(normalRampRate(44100));
  auto& vco = *static_cast<qv::Vco*>(voice.newModule("VCO 1", ModuleType::Vco, 1)->dsp);
  auto& vcf = *static_cast<qv::VcfModule*>(voice.newModule("VCF 1", ModuleType::Vcf)->dsp);
  const KnobPair pairs[] = {
      {"VCO", [&](float v) { vco.setCoarse(v); }, [&](float v) { vco.setFine(v); }, vco.frequencyInput},
      {"VCF", [&](float v) { vcf.setCoarse(v); }, [&](float v) { vcf.setFine(v); }, vcf.frequencyInput},
  };
  for (const KnobPair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    std::barrier<> sync(3);  // each round: both knobs set at once, then the audio thread looks
    std::thread coarse([&] {
      for (int r = 0; r < kRounds; ++r) {
        sync.arrive_and_wait();
        pair.setCoarse(coarseOfRound(r));
        sync.arrive_and_wait();
      }
    });
    std::thread fine([&] {
      for (int r = 0; r < kRounds; ++r) {
        sync.arrive_and_wait();
        pair.setFine(fineOfRound(r));
        sync.arrive_and_wait();
      }
    });
    int lost = 0;
    for (int r = 0; r < kRounds; ++r) {
      sync.arrive_and_wait();
      sync.arrive_and_wait();
      AudioThreadScope audio;
      voice.applyCommands();
      if (pair.frequency->target != coarseOfRound(r) + fineOfRound(r)) ++lost;
    }
    coarse.join();
    fine.join();
    EXPECT_EQ(lost, 0) << "rounds in which one of the two knobs was lost";
  }
}

}  // namespace
