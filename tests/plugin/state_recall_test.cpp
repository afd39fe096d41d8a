// The host's chunk holds what plays. Seeded random sequences of what a host, a musician and
// the editor do to an instance (patch loads, records that leave parameters out, program
// changes and bank selects with and without idle calls, parameters and cords from the host
// and from the editor, suspend and resume) end with the instance's chunk restored into a
// fresh instance: every parameter reads the same in both, and both play the same chord and
// its tail alike, within 0.5 dB in every 100 ms window and octave band.
//
// Running state that no chunk holds may differ between the two, the sound's settings may
// not. So the sounds of the sequences keep the LFO, the clock, the noise generator, sample
// and hold and the envelope follower out of the signal, and no cord closes a loop; and
// before the chord both instances start their running state again alike (oscillators,
// filters, ring modulator, reverb, the engine's random generator, the LFO's and the clock's
// cycles, the control sums the modules took up): what differs then is what the chunk
// carries.
//
// QV_STATE_RECALL_SEED=N runs sequence N alone; QV_STATE_RECALL_COUNT=N runs N sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/kernels/amp_modules.h"
#include "engine/kernels/kernel_object.h"
#include "engine/kernels/reverb_module.h"
#include "engine/kernels/shared_sources.h"
#include "engine/kernels/vcf_module.h"
#include "engine/kernels/vco.h"
#include "library/patch_library.h"
#include "params/param_convert.h"
#include "params/param_ids.h"
#include "platform/textfile.h"
#include "plugin/editor_interface.h"
#include "plugin/param_routing.h"
#include "plugin_patch_test_util.h"
#include "tests/plugin/data_folder_fixture.h"
#include "tools/mbgen/minblep_gen.h"

namespace plugintest {
namespace {

constexpr float kRate = 22050.0f;
constexpr int kBlock = 256;
constexpr int kSequences = 240;

// Deterministic on every platform: raw 32-bit draws of the standard engine.
class Dice {
 public:
  explicit Dice(uint32_t seed) : engine_(seed) {}
  int below(int n) { return static_cast<int>(engine_() % static_cast<uint32_t>(n)); }
  float unit() { return static_cast<float>(engine_() >> 8) / 16777216.0f; }
  bool percent(int p) { return below(100) < p; }

 private:
  std::mt19937 engine_;
};

// Parameters a sequence sets to any value. None of them lets running state that no chunk
// holds reach the output.
constexpr int kFreeParams[] = {
    kParamRingMod1Level, kParamRingMod2Level, kParamVco1Coarse, kParamVco1Fine, kParamVco1AdsrCv,
    kParamVco2Coarse, kParamVco2Fine, kParamVco2PulseWidth, kParamVco2AdsrCv,
    kParamVco2Vco1Cv, kParamVco3Coarse, kParamVco3Fine, kParamVco3PulseWidth, kParamVco3AdsrCv,
    kParamVco3Vco2Cv, kParamVcfCoarse, kParamVcfFine, kParamVcfResonance, kParamVcfRingModLevel,
    kParamVcfVco1Level, kParamVcfVco2Level, kParamVcfVco3Level, kParamVcfAdsrCv, kParamVcfVco2Cv,
    kParamAdsrAttack, kParamAdsrDecay, kParamAdsrSustain, kParamAdsrRelease, kParamArAttack,
    kParamArRelease, kParamVcaInitialGain, kParamVcaVcfLevel, kParamVcaRingModLevel, kParamVcaArCv,
    kParamVcaAdsrCv, kParamMixerPan, kParamMixerVcfLevel, kParamMixerVcaLevel, kParamReverbLeftLevel,
    kParamReverbRightLevel, kParamNoiseColour, kParamNoiseLevel, kParamVco1Keyboard, kParamVco2Keyboard,
    kParamVco3Keyboard, kParamRingModMode, kParamKeyboardTrigger, kParamOctave, kParamLfoRate,
    kParamVibratoDelay, kParamPortamentoSpeed, kParamPortamentoSwitch, kParamPreampGain, kParamPitchBend,
    kParamVcfKeyboard, kParamClockOffset, kParamLfoOffset, kParamMasterVolume, kParamIntervalLatch,
    kParamVoices, kParamClockSync, kParamClockPulses, kParamLfoSync, kParamLfoPulses,
};

// Parameters that keep one value in every sound: the keyboard gates the envelopes, held keys
// are not repeated by the LFO, neither vibrato, noise, sample and hold nor the follower
// reaches the output, and VCO 2 does not modulate VCO 1 (which modulates VCO 2).
constexpr std::pair<int, float> kFixedParams[] = {
    {kParamEnvelopeGateSource, 1.0f}, {kParamKeyboardRepeat, 1.0f},  {kParamVibratoDepth, 0.01f},
    {kParamEnvelopeFollowerLevel, 0.0f}, {kParamVco1SampleHoldCv, 0.01f}, {kParamVco2SampleHoldCv, 0.01f},
    {kParamVco3NoiseCv, 0.01f}, {kParamVcfNoiseLevel, 0.0f}, {kParamSampleHoldLevel, 0.0f},
    {kParamVco2PwModulation, 0.0f}, {kParamVco1Vco2Cv, 0.01f},
};

// Cords run from an output into an input of a module further down the signal path, so that
// no cord closes a loop: a loop's last-sample value is running state that no chunk holds.
// The stage of each jack: keyboard and envelopes, VCO 1, 2, 3, ring modulator, filter,
// amplifier, reverb, output.
struct Jack {
  int param;
  int stage;
};
constexpr Jack kCordInputs[] = {
    {kParamCordVco1KeyboardCv, 1}, {kParamCordVco1AdsrCv, 1}, {kParamCordVco1Vco2Cv, 1},
    {kParamCordVco2KeyboardCv, 2}, {kParamCordVco2AdsrCv, 2}, {kParamCordVco2Vco1Cv, 2},
    {kParamCordVco2Pwm, 2},        {kParamCordVco3KeyboardCv, 3}, {kParamCordVco3AdsrCv, 3},
    {kParamCordVco3Vco2Cv, 3},     {kParamCordRingModIn1, 4},   {kParamCordRingModIn2, 4},
    {kParamCordVcfRingMod, 5},     {kParamCordVcfVco1, 5},      {kParamCordVcfVco2, 5},
    {kParamCordVcfVco3, 5},        {kParamCordVcfKeyboardCv, 5}, {kParamCordVcfAdsrCv, 5},
    {kParamCordVcfVco2Cv, 5},      {kParamCordVcaVcf, 6},       {kParamCordVcaRingMod, 6},
    {kParamCordVcaAdsrCv, 6},      {kParamCordVcaArCv, 6},      {kParamCordMixerVcf, 7},
    {kParamCordMixerVca, 7},       {kParamCordReverbIn, 8},     {kParamCordLeftDirectIn, 9},
    {kParamCordRightDirectIn, 9},
};
constexpr Jack kCordOutputs[] = {
    {kParamCordKeyboardCvOut, 0},  {kParamCordArOut, 0},           {kParamCordAdsrOut, 0},
    {kParamCordVco1SquareOut, 1},  {kParamCordVco1SawtoothOut, 1}, {kParamCordVco1SineOut, 1},
    {kParamCordVco2SineOut, 2},    {kParamCordVco2TriangleOut, 2}, {kParamCordVco2PulseOut, 2},
    {kParamCordVco2SawtoothOut, 2}, {kParamCordVco3PulseOut, 3},   {kParamCordVco3SawtoothOut, 3},
    {kParamCordVco3SineOut, 3},    {kParamCordRingModOut, 4},      {kParamCordVcfOut, 5},
    {kParamCordVcaOut, 6},
};

template <typename T, std::size_t N>
T pick(Dice& dice, const T (&from)[N]) {
  return from[dice.below(static_cast<int>(N))];
}

// A cord down the signal path: its input's parameter and the jack index of its output.
std::pair<int, int> randomCord(Dice& dice) {
  const Jack in = pick(dice, kCordInputs);
  Jack out = pick(dice, kCordOutputs);
  while (out.stage >= in.stage) out = pick(dice, kCordOutputs);
  return {in.param, jackIndexOfParam(out.param)};
}

// A value of a free parameter, normalised. Times stay short and the voice count low, so that
// the chord sounds within the render and the renders stay quick.
float randomNormalised(int index, Dice& dice) {
  switch (index) {
    case kParamAdsrAttack:
    case kParamArAttack: return dice.unit() * 0.003f;
    case kParamAdsrDecay:
    case kParamAdsrRelease:
    case kParamArRelease: return dice.unit() * 0.012f;
    case kParamVoices: return static_cast<float>(dice.below(3)) / 8.0f;
    case kParamClockPulses:
    case kParamLfoPulses: return dice.unit() * 0.001f;
    case kParamPortamentoSpeed: return dice.unit() * 0.1f;
    default: return dice.unit();
  }
}

uint32_t keyOf(int index) { return static_cast<uint32_t>(ParamKeyTable[index]); }

void setPlain(Patch& p, int index, float plain) {
  if (ParamTypeTable[index] == kStoreInteger)
    p.setParam(kPatchParamInteger, keyOf(index), static_cast<int32_t>(std::lround(plain)), 0.0, 0);
  else
    p.setParam(kPatchParamReal, keyOf(index), 0, plain, 0);
}

void setCord(Patch& p, int input, int outputJack) {
  p.setParam(kPatchParamCord, keyOf(input), 0, 0.0, static_cast<uint32_t>(JackCodeTable[outputJack]));
}

// The record every sound starts from: the shipped reset patch with the fixed values, and a
// sawtooth through the open filter and the envelope-driven amplifier into the mixer.
Patch baseRecord() {
  std::string text;
  EXPECT_TRUE(platform::readTextFile(QV_SOURCE_DIR "/resources/library/kreset.kvx", text));
  Patch p;
  p.readText(text);
  for (const auto& [index, plain] : kFixedParams) setPlain(p, index, plain);
  for (const auto& [index, plain] : std::initializer_list<std::pair<int, float>>{
           {kParamVcfVco1Level, 0.8f}, {kParamVcfCoarse, 0.6f}, {kParamVcaVcfLevel, 0.9f},
           {kParamVcaAdsrCv, 1.0f}, {kParamMixerVcaLevel, 0.8f}, {kParamAdsrAttack, 0.01f},
           {kParamAdsrRelease, 0.3f}})
    setPlain(p, index, plain);
  return p;
}

// A record of its own: random values, a few cords, and (often) parameters left out, the
// reverb's levels and the settings start-up gives among them.
Patch randomRecord(Dice& dice, const std::string& name) {
  Patch p = baseRecord();
  p.name = name;
  for (int index : kFreeParams)
    if (dice.percent(50)) setPlain(p, index, plainFromNormalised(index, randomNormalised(index, dice)));
  for (int n = dice.below(3); n > 0; --n) {
    const auto [input, output] = randomCord(dice);
    setCord(p, input, output);
  }
  if (dice.percent(60)) {
    std::vector<int> omitted;
    for (int index : kFreeParams)
      if (dice.percent(25)) omitted.push_back(index);
    if (dice.percent(60)) omitted.insert(omitted.end(), {kParamReverbLeftLevel, kParamReverbRightLevel});
    if (dice.percent(30)) omitted.insert(omitted.end(), {kParamEnvelopeGateSource, kParamIntervalLatch, kParamVoices});
    for (int index : omitted) std::erase_if(p.params, [&](const PatchParam& e) { return e.key == keyOf(index); });
  }
  return p;
}

// The library of the tests: three groups, one of them with an empty first category.
struct Place {
  int group, category, patch;
};
constexpr Place kPlaces[] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 1, 0},
                             {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 0, 2}, {2, 1, 0}};
constexpr int kSlots[] = {0, 1, 2, 3, 4, 5, 0, 1, 2, 7};

std::string libraryDump() {
  Dice dice(4242);
  const char* groups[] = {"Alpha", "Beta", "Gamma"};
  const std::vector<std::vector<std::string>> categories = {{"One", "Two"}, {"Three"}, {"Empty", "Four"}};
  std::string d = "Quorvane 3970 Version 1.0 Dump\nMulti Group: 3\n";
  for (int g = 0; g < 3; ++g) {
    d += std::string("Group Dump: ") + groups[g] + "\n";
    for (int c = 0; c < static_cast<int>(categories[g].size()); ++c) {
      const std::string& category = categories[g][static_cast<std::size_t>(c)];
      d += "Category Dump: " + category + "\n";
      for (std::size_t i = 0; i < std::size(kPlaces); ++i) {
        if (kPlaces[i].group != g || kPlaces[i].category != c) continue;
        const std::string name = "Sound " + std::to_string(i);
        Patch p = randomRecord(dice, name);
        p.programSlot = kSlots[i];
        d += "Start Patch: " + name + "\n" + p.writeText() + "\nEnd Patch: " + name + "\n";
      }
      d += "End Category Dump: " + category + "\n";
    }
    d += std::string("End Group Dump: ") + groups[g] + "\n";
  }
  return d + "End Multi Group:\n";
}

// --- the instances ---------------------------------------------------------------------

void process(Instance& in, int blocks, std::vector<float>* left = nullptr, std::vector<float>* right = nullptr) {
  std::vector<float> l(kBlock), r(kBlock);
  float* outputs[] = {l.data(), r.data()};
  for (int b = 0; b < blocks; ++b) {
    in.effect()->processReplacing(in.effect(), nullptr, outputs, kBlock);
    if (left) left->insert(left->end(), l.begin(), l.end());
    if (right) right->insert(right->end(), r.begin(), r.end());
  }
}

int blocksOf(double seconds) { return static_cast<int>(std::ceil(seconds * kRate / kBlock)); }

void openAsAHostDoes(Instance& in) {
  in.dispatch(effSetSampleRate, 0, 0, nullptr, kRate);
  in.dispatch(effSetBlockSize, 0, kBlock);
}

// Running state starts again, in both instances alike: the oscillators, the filters and the
// reverb as a patch change starts them, the ring modulator's DC blockers, the engine's random
// generator (the filters' dither), the LFO's and the clock's cycles, and every module takes
// its control sum up anew as it stands (which value a module last took up, within the
// engine's threshold, depends on how the sum got there). Nothing the chunk carries changes.
void startRunningStateAgain(Quorvane_VST& plugin) {
  for (int k = 0; k < kVoiceContextCount; ++k) {
    PatchVoice& voice = plugin.engine().voice(k);
    if (k == 0)
      if (auto* reverb = qv::kernelObject<qv::ReverbModule>(voice.reverb1)) reverb->mute();
    for (PatchModule* vco : {voice.vco1, voice.vco2, voice.vco3})
      if (qv::Vco* object = vcoObject(vco)) object->reset();
    if (auto* filter = qv::kernelObject<qv::VcfModule>(voice.vcf1)) {
      filter->reset();
      if (k == 0) qv::seedEngineRandom(*filter->random, 1);
    }
    if (auto* ring = qv::kernelObject<qv::RingModulatorModule>(voice.ringModulator)) {
      qv::RingModulator& core = ring->core;
      core.previousA = core.previousB = core.blockedA = core.blockedB = 0.0f;
    }
    for (int i = 0; i < voice.moduleCount; ++i) voice.lastControl[i] = 1e30f;
  }
  PatchVoice& first = plugin.engine().voice(0);
  if (auto* clock = qv::kernelObject<qv::ClockModule>(first.internalClock1)) clock->core.counter = 0;
  if (auto* lfo = qv::kernelObject<qv::LfoModule>(first.keyboardLfo)) {
    lfo->core.phase = 0.0f;
    lfo->core.timeSinceGate = 0.0f;
  }
  if (auto* noise = qv::kernelObject<qv::NoiseModule>(first.noiseGenerator)) noise->core.red = 0.0f;
}

// Both channels from the chord on: the values glide to rest, the running state starts
// again, the output's DC blocker settles, then a chord is held and released into its tail.
struct Heard {
  std::vector<float> left, right;
};
Heard playChord(Instance& in) {
  process(in, blocksOf(0.3));
  startRunningStateAgain(in.plugin());
  Heard h;
  process(in, blocksOf(1.0));
  sendMidi(in.effect(), {{0x90, 48, 100}, {0x90, 55, 90}, {0x90, 64, 110}});
  process(in, blocksOf(0.35), &h.left, &h.right);
  sendMidi(in.effect(), {{0x80, 48, 0}, {0x80, 55, 0}, {0x80, 64, 0}});
  process(in, blocksOf(0.65), &h.left, &h.right);
  return h;
}

// --- levels ------------------------------------------------------------------------------

constexpr double kBandEdges[] = {44.0, 88.0, 177.0, 354.0, 707.0, 1414.0, 2828.0, 5657.0, 11025.0};
constexpr int kBands = static_cast<int>(std::size(kBandEdges)) - 1;
// Levels below this (dB of a full-scale signal's power) count as silence.
constexpr double kFloorDb = -90.0;

// The level in dB of each octave band of each 100 ms window.
std::vector<std::array<double, kBands>> bandLevels(const std::vector<float>& s) {
  const std::size_t window = static_cast<std::size_t>(kRate / 10), size = 4096;
  std::vector<std::array<double, kBands>> out;
  for (std::size_t at = 0; at + window <= s.size(); at += window) {
    std::vector<std::complex<double>> a(size);
    for (std::size_t i = 0; i < window; ++i) a[i] = s[at + i];
    mbgen::fft(a, false);
    std::array<double, kBands> levels{};
    for (int b = 0; b < kBands; ++b) {
      double power = 0.0;
      for (std::size_t k = 1; k < size / 2; ++k) {
        const double f = static_cast<double>(k) * kRate / static_cast<double>(size);
        if (f >= kBandEdges[b] && f < kBandEdges[b + 1]) power += std::norm(a[k]);
      }
      levels[static_cast<std::size_t>(b)] = 10.0 * std::log10(power / static_cast<double>(window * window) + 1e-9);
    }
    out.push_back(levels);
  }
  return out;
}

// Empty when both play alike, else where they first differ.
std::string compareLevels(const Heard& played, const Heard& restored) {
  for (const bool left : {true, false}) {
    const auto p = bandLevels(left ? played.left : played.right), r = bandLevels(left ? restored.left : restored.right);
    for (std::size_t w = 0; w < p.size(); ++w)
      for (std::size_t band = 0; band < static_cast<std::size_t>(kBands); ++band) {
        const double x = p[w][band], y = r[w][band];
        if (std::max(x, y) < kFloorDb || std::fabs(x - y) <= 0.5) continue;
        std::ostringstream why;
        why << (left ? "left" : "right") << " channel, window " << w * 100 << " ms, band " << kBandEdges[band] << "-"
            << kBandEdges[band + 1] << " Hz: " << x << " dB played, " << y << " dB restored";
        return why.str();
      }
  }
  return "";
}

// --- the sequences -----------------------------------------------------------------------

class StateRecall : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    writeBytes("defaultLibrary", libraryDump());
    writeBytes("kreset.kvx", baseRecord().writeText());
  }

  // Runs sequence `seed` on a new instance; what went wrong, or empty.
  std::string runSequence(uint32_t seed) {
    Dice dice(seed);
    std::ostringstream did;
    Instance a;
    openAsAHostDoes(a);
    a.dispatch(effMainsChanged, 0, 1);
    bool running = true;
    EditorInterface editor(a.plugin());
    const int steps = 6 + dice.below(10);
    for (int step = 0; step < steps; ++step) {
      switch (dice.below(13)) {
        case 0:
        case 1: {
          const int index = pick(dice, kFreeParams);
          const float value = randomNormalised(index, dice);
          a.effect()->setParameter(a.effect(), index, value);
          did << "host " << index << "=" << value << "; ";
          break;
        }
        case 2: {
          const int index = pick(dice, kFreeParams);
          const float value = randomNormalised(index, dice);
          editor.beginEdit(index);
          editor.setParameter(index, value);
          editor.endEdit(index);
          did << "editor " << index << "=" << value << "; ";
          break;
        }
        case 3: {
          auto [input, output] = randomCord(dice);
          if (dice.percent(20)) output = 0;
          if (dice.percent(50))
            a.effect()->setParameter(a.effect(), input, static_cast<float>(output) / 1000.0f);
          else
            editor.setParameter(input, static_cast<float>(output) / 1000.0f);
          did << "cord " << input << "->" << output << "; ";
          break;
        }
        case 4: {
          const int program = dice.below(10);
          sendMidi(a.effect(), {{0xC0, static_cast<unsigned char>(program), 0}});
          did << "program " << program << "; ";
          break;
        }
        case 5: {
          const int bank = dice.below(4);
          if (dice.percent(50)) {
            const int program = dice.below(10);
            sendMidi(a.effect(), {{0xB0, 0, static_cast<unsigned char>(bank)}, {0xC0, static_cast<unsigned char>(program), 0}});
            did << "bank " << bank << " program " << program << "; ";
          } else {
            sendMidi(a.effect(), {{0xB0, 0, static_cast<unsigned char>(bank)}});
            did << "bank " << bank << "; ";
          }
          break;
        }
        case 6: {
          const Place at = pick(dice, kPlaces);
          {
            Quorvane_VST::PatchHold hold(a.plugin());
            hold.library()->selectGroup(at.group);
            hold.library()->selectCategory(at.category);
            hold.library()->selectPatch(at.patch);
          }
          a.plugin().changePatch(kChangeLibraryPatch, false);
          did << "load " << at.group << "/" << at.category << "/" << at.patch << "; ";
          break;
        }
        case 7: {
          loadChunk(a.plugin(), randomRecord(dice, "Chunk").writeText());
          did << "chunk; ";
          break;
        }
        case 8:
          a.plugin().changePatch(kChangeResetPatch, false);
          did << "reset; ";
          break;
        case 9:
        case 10: {
          const int blocks = 1 + dice.below(30);
          if (running) process(a, blocks);
          did << "blocks " << blocks << "; ";
          break;
        }
        case 11:
          a.dispatch(effEditIdle);
          did << "idle; ";
          break;
        case 12:
          running = !running;
          a.dispatch(effMainsChanged, 0, running ? 1 : 0);
          did << (running ? "resume; " : "suspend; ");
          break;
      }
    }
    // Whatever is under way ends: the program change's fade runs out and the sound comes back.
    if (!running) a.dispatch(effMainsChanged, 0, 1);
    process(a, 2);
    for (int b = 0; b < 400 && (a.plugin().engine().patchChangePending() || a.plugin().engine().fadeGain() < 1.0f); ++b)
      process(a, 1);
    if (dice.percent(50)) {
      a.dispatch(effEditIdle);
      did << "idle at the end";
    }
    const std::string chunk = chunkText(a.plugin());

    Instance b;
    openAsAHostDoes(b);
    loadChunk(b.plugin(), chunk);
    b.dispatch(effMainsChanged, 0, 1);
    const std::string sequence = "sequence " + std::to_string(seed) + " (" + did.str() + "): ";
    for (int i = 2; i <= kLastCordParam; ++i) {
      if (i >= kParamGroupList && i <= kParamMidiLight) continue;  // display values, not the sound
      const ParamDesc& d = ParamDescTable[i];
      const float played = a.plugin().paramValue(i), restored = b.plugin().paramValue(i);
      const float tolerance = 1e-5f * std::max(1.0f, d.maximum - d.minimum);
      if (std::fabs(played - restored) > tolerance) {
        std::ostringstream why;
        why << sequence << "parameter " << i << " (" << d.name << ") is " << played << " played, " << restored
            << " restored";
        return why.str();
      }
    }
    const Heard played = playChord(a), restored = playChord(b);
    const std::string differs = compareLevels(played, restored);
    return differs.empty() ? "" : sequence + differs;
  }
};

TEST_F(StateRecall, TheChunkOfAnyHistoryRestoresWhatPlays) {
  uint32_t first = 1, count = kSequences;
  if (const char* one = std::getenv("QV_STATE_RECALL_SEED")) {
    first = static_cast<uint32_t>(std::strtoul(one, nullptr, 10));
    count = 1;
  } else if (const char* n = std::getenv("QV_STATE_RECALL_COUNT")) {
    count = static_cast<uint32_t>(std::strtoul(n, nullptr, 10));
  }
  int failures = 0;
  for (uint32_t seed = first; seed < first + count && failures < 5; ++seed) {
    const std::string why = runSequence(seed);
    if (why.empty()) continue;
    ++failures;
    ADD_FAILURE() << why << "\n(run it alone with QV_STATE_RECALL_SEED=" << seed << ")";
  }
}

}  // namespace
}  // namespace plugintest
