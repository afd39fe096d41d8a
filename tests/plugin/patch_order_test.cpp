// A patch sounds the same however it arrives: the same chunk loaded while the audio runs and
// while the host has the plug-in suspended, after the same earlier patch, renders the same
// samples. The cases are the rules in which a switch and a cord act on one connection
// together: the VCOs' keyboard-CV rows, the envelope gate's sources and the mixer inserts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "params/param_convert.h"
#include "plugin_patch_test_util.h"

namespace plugintest {
namespace {

struct Cord {
  constexpr Cord(const char (&in)[5], const char (&out)[5]) : input(fourCharCode(in)), output(fourCharCode(out)) {}
  std::uint32_t input;   // the jack the cord is plugged into
  std::uint32_t output;  // the jack it comes from
};

struct Sound {
  std::vector<std::pair<int, float>> params;
  std::vector<Cord> cords;
  std::vector<int> unlisted;  // parameters the patch does not list at all
};

int jackParam(std::uint32_t code) { return paramOfJackIndex(jackIndexOfCode(static_cast<int32_t>(code))); }

// The reset patch with the sound's parameters and cords (stored on both of their jacks).
std::string patchText(Quorvane_VST& plugin, const Sound& sound) {
  plugin.changePatch(kChangeResetPatch, false);
  Patch p;
  p.readText(chunkText(plugin));
  for (const auto& [index, plain] : sound.params) {
    const auto key = static_cast<uint32_t>(ParamKeyTable[index]);
    if (ParamTypeTable[index] == kStoreInteger)
      p.setParam(kPatchParamInteger, key, static_cast<int32_t>(plain), 0.0, 0);
    else
      p.setParam(kPatchParamReal, key, 0, plain, 0);
  }
  for (const Cord& c : sound.cords) {
    const int in = jackParam(c.input), out = jackParam(c.output);
    EXPECT_TRUE(isCordParam(in) && isCordParam(out)) << c.input << " " << c.output;
    p.setParam(kPatchParamCord, static_cast<uint32_t>(ParamKeyTable[in]), 0, 0.0, c.output);
    p.setParam(kPatchParamCord, static_cast<uint32_t>(ParamKeyTable[out]), 0, 0.0, c.input);
  }
  for (const int index : sound.unlisted)
    std::erase_if(p.params, [index](const PatchParam& e) { return e.key == static_cast<uint32_t>(ParamKeyTable[index]); });
  return p.writeText();
}

// One voice, the filter open into the amplifier, which the AR envelope opens on the
// keyboard's gate; only the amplifier into the mixer, so no key, no sound; no reverb. Each
// case adds its oscillator levels, switches and cords.
const std::vector<std::pair<int, float>> kVoice = {
    {81, 0.0f}, {23, 0.7f},  {25, 0.2f},  {41, 1.0f}, {38, 1.0f}, {37, 0.003f}, {39, 0.05f}, {43, 1.0f},
    {46, 0.0f}, {47, 1.0f},  {48, 0.0f},  {49, 0.0f}, {5, 0.1f},  {10, 0.12f},  {17, 0.15f},
};

Sound with(std::vector<std::pair<int, float>> params, std::vector<Cord> cords) {
  Sound s{kVoice, std::move(cords), {}};
  s.params.insert(s.params.end(), params.begin(), params.end());
  return s;
}

struct OrderCase {
  const char* name;
  Sound before;  // the patch the instance holds first
  Sound after;   // the patch loaded in the middle of the stream, or while suspended
};

const OrderCase kCases[] = {
    // A cord into a VCO's keyboard-CV jack passes the keyboard at full gain while the VCO's
    // keyboard switch is off.
    {"VCO 1 keyboard off, cord into its keyboard CV", with({{27, 1.0f}, {58, 1.0f}}, {}),
     with({{27, 1.0f}, {58, 0.0f}}, {{"plg5", "kbcv"}})},
    {"VCO 2 keyboard off, cord into its keyboard CV", with({{28, 1.0f}, {59, 1.0f}}, {}),
     with({{28, 1.0f}, {59, 0.0f}}, {{"plg8", "kbcv"}})},
    {"VCO 3 keyboard off, cord into its keyboard CV", with({{29, 1.0f}, {60, 1.0f}}, {}),
     with({{29, 1.0f}, {60, 0.0f}}, {{"pl13", "kbcv"}})},
    {"VCO 1 keyboard off, the cord taken away", with({{27, 1.0f}, {58, 1.0f}}, {{"plg5", "ucv1"}}),
     with({{27, 1.0f}, {58, 0.0f}}, {})},
    // The envelope gate: on the keyboard with a cord into the keyboard gate's jack, on the
    // clock with a cord in place of the clock.
    {"envelope gate on the keyboard, cord into pl24", with({{27, 1.0f}, {38, 0.0f}}, {}),
     with({{27, 1.0f}, {38, 1.0f}}, {{"pl24", "lfo2"}})},
    {"envelope gate on the clock, cord into pl26", with({{27, 1.0f}, {38, 1.0f}}, {}),
     with({{27, 1.0f}, {38, 0.0f}}, {{"pl26", "lfo2"}})},
    // A cord at an insert jack takes the signal out of the mixer; the level stays on the insert.
    {"mixer VCF level, cord at insert 1", with({{27, 1.0f}, {46, 0.0f}}, {{"pl71", "pl70"}}),
     with({{27, 1.0f}, {46, 0.8f}}, {{"pl71", "pl69"}})},
    {"mixer VCA level, cord at insert 2", with({{27, 1.0f}, {47, 0.0f}}, {}),
     with({{27, 1.0f}, {47, 0.6f}}, {{"pl75", "pl70"}})},
};

// Both outputs of `blocks` blocks, appended to out.
void render(Instance& in, int blocks, std::vector<float>* out = nullptr) {
  std::vector<float> left(256), right(256);
  float* outputs[] = {left.data(), right.data()};
  for (int b = 0; b < blocks; ++b) {
    in.effect()->processReplacing(in.effect(), nullptr, outputs, 256);
    if (out == nullptr) continue;
    out->insert(out->end(), left.begin(), left.end());
    out->insert(out->end(), right.begin(), right.end());
  }
}

// Blocks of silence, then two keys two octaves apart in turn: both outputs of every block.
std::vector<float> play(Instance& in, int blocks) {
  std::vector<float> out;
  render(in, blocks, &out);
  for (const unsigned char key : {48, 72}) {
    sendMidi(in.effect(), {{0x90, key, 100}});
    render(in, 30, &out);
    sendMidi(in.effect(), {{0x80, key, 0}});
    render(in, 10, &out);
  }
  return out;
}

TEST(PatchOrder, LoadedWhileRunningSoundsAsLoadedWhileSuspended) {
  for (const OrderCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Instance running, suspended;
    const std::string before = patchText(running.plugin(), c.before);
    const std::string after = patchText(running.plugin(), c.after);
    for (Instance* in : {&running, &suspended}) {
      loadChunk(in->plugin(), before);
      in->dispatch(effMainsChanged, 0, 1);
      play(*in, 4);
    }
    loadChunk(running.plugin(), after);  // in the middle of the stream
    suspended.dispatch(effMainsChanged, 0, 0);
    loadChunk(suspended.plugin(), after);
    suspended.dispatch(effMainsChanged, 0, 1);
    const std::vector<float> a = play(running, 20), b = play(suspended, 20);
    std::size_t same = 0;
    while (same < a.size() && a[same] == b[same]) ++same;
    EXPECT_EQ(same, a.size()) << "the renders part at sample " << same;
    EXPECT_EQ(chunkText(running.plugin()), chunkText(suspended.plugin()));
  }
}

// A patch that does not list the reverb's levels starts with the reverb off, whatever the
// patch before it had: loaded after a patch with the reverb fully up (no key played yet, so
// both instances have been silent alike), it renders as after one with the reverb off,
// loaded while the audio runs or while suspended.
TEST(PatchOrder, APatchWithoutReverbLevelsSoundsTheSameAfterAnyReverb) {
  const Sound wet = with({{27, 1.0f}, {48, 1.0f}, {49, 1.0f}}, {});
  const Sound dry = with({{27, 1.0f}}, {});
  Sound unlisted = dry;
  std::erase_if(unlisted.params, [](const std::pair<int, float>& p) { return p.first == 48 || p.first == 49; });
  unlisted.unlisted = {48, 49};
  for (const bool whileSuspended : {false, true}) {
    SCOPED_TRACE(whileSuspended ? "loaded while suspended" : "loaded while running");
    Instance afterWet, afterDry;
    const std::string next = patchText(afterWet.plugin(), unlisted);
    ASSERT_EQ(next.find("mxrl"), std::string::npos);
    const std::pair<Instance*, const Sound*> histories[] = {{&afterWet, &wet}, {&afterDry, &dry}};
    for (const auto& [in, before] : histories) {
      loadChunk(in->plugin(), patchText(in->plugin(), *before));
      in->dispatch(effMainsChanged, 0, 1);
      render(*in, 8);
      if (whileSuspended) in->dispatch(effMainsChanged, 0, 0);
      loadChunk(in->plugin(), next);
      if (whileSuspended) in->dispatch(effMainsChanged, 0, 1);
    }
    const std::vector<float> a = play(afterWet, 20), b = play(afterDry, 20);
    std::size_t same = 0;
    while (same < a.size() && a[same] == b[same]) ++same;
    EXPECT_EQ(same, a.size()) << "the renders part at sample " << same;
  }
}

}  // namespace
}  // namespace plugintest
