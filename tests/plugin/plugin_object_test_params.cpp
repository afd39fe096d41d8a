// Host parameters through the plug-in object: normalised <-> plain per kind of parameter,
// cords, refusals, the texts the host reads, and the plug-in's own fields.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "plugin/param_routing.h"
#include "plugin_object_test_util.h"

namespace plugintest {
namespace {

// A quiet NaN is fed to every host and real setter below, and to cordEnds, to show that a NaN
// value is ignored or gives no peer jack.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Each row goes in through the host's setParameter. It is then checked against the stored plain
// value and against what getParameter reads back. The value read back differs from what was sent
// wherever the plug-in clamps, rounds or refuses a cord.
struct RoundTrip {
  const char* kind;
  int index;
  float normalised;  // what the host sends
  float plain;       // what the plug-in stores
  float back;        // what getParameter gives
};

// Ranges from the parameter table: 5 is 0..1, 35 0..10, 64 -2..2, 7 0.01..1.01 (log),
// 81 voices 0..8, 83 pulses 1..100000, 62 a switch, 100 a cord (jack 11).
const RoundTrip kRoundTrips[] = {
    {"continuous 0..1", 5, 0.5f, 0.5f, 0.5f},
    {"continuous 0..10", 35, 0.25f, 2.5f, 0.25f},
    {"continuous -2..2", 64, 0.75f, 1.0f, 0.75f},
    {"continuous from 0.01", 7, 0.5f, 0.51f, 0.5f},
    {"clamped above", 35, 1.7f, 10.0f, 1.0f},
    {"clamped below", 64, -3.0f, -2.0f, 0.0f},
    {"infinite", 35, kInf, 10.0f, 1.0f},
    {"voices at one half", 81, 0.5f, 4.0f, 0.5f},
    {"voices round down", 81, 0.56f, 4.0f, 0.5f},    // 4.48
    {"voices round up", 81, 0.57f, 5.0f, 0.625f},    // 4.56
    {"all voices", 81, 1.0f, 8.0f, 1.0f},
    {"26 pulses", 83, 25.0f / 99999.0f, 26.0f, 25.0f / 99999.0f},
    {"24 pulses", 83, 23.0f / 99999.0f, 24.0f, 23.0f / 99999.0f},
    {"most pulses", 83, 1.0f, 100000.0f, 1.0f},
    {"switch low", 62, 0.4f, 0.0f, 0.0f},
    {"switch at one half", 62, 0.5f, 1.0f, 1.0f},
    {"switch high", 62, 0.6f, 1.0f, 1.0f},
    {"cord", 100, 0.058f, 58.0f, 0.058f},
    {"cord to jack 89", 100, 0.089f, 89.0f, 0.089f},
    {"cord to its own jack", 100, 0.011f, 0.0f, 0.0f},
    {"cord beyond the jacks", 100, 0.090f, 0.0f, 0.0f},
    {"cord at one half", 100, 0.5f, 0.0f, 0.0f},
    {"cord at full scale", 100, 1.0f, 0.0f, 0.0f},
    {"no cord", 100, 0.0f, 0.0f, 0.0f},
};

// Rows run in order on one instance, so each row overwrites the last. Example: for voices, 0.57 x
// 8 = 4.56 rounds to 5, so getParameter gives 5 / 8 = 0.625.
TEST(PluginParams, NormalisedAndPlainRoundTripPerKind) {
  Instance in;
  AEffect* e = in.effect();
  for (const RoundTrip& r : kRoundTrips) {
    SCOPED_TRACE(r.kind);
    e->setParameter(e, r.index, r.normalised);
    // The tolerance scales with the plain value. The added 1e-7 still leaves a bound when the
    // plain value is 0.
    EXPECT_NEAR(in.plugin().paramValue(r.index), r.plain, 1e-6f * std::fabs(r.plain) + 1e-7f);
    EXPECT_NEAR(e->getParameter(e, r.index), r.back, 1e-6f);
  }
}

// The host sends a jack index in thousandths; every jack comes back as itself (0.058 x
// 1000 is 57.99999 in single precision), except the parameter's own jack: no cord.
TEST(PluginParams, EveryJackIndexComesBackFromTheHost) {
  Instance in;
  AEffect* e = in.effect();
  // These are cord parameters whose own jack is p - 89, so jacks 1, 44 and 88. The table above
  // gives parameter 100 jack 11 by the same rule.
  for (int p : {90, 133, 177}) {
    const int ownJack = p - 89;
    for (int j = 1; j <= 89; ++j) {
      e->setParameter(e, p, static_cast<float>(j) / 1000.0f);
      const float expected = j == ownJack ? 0.0f : static_cast<float>(j);
      EXPECT_EQ(in.plugin().paramValue(p), expected) << "param " << p << " jack " << j;
    }
  }
}

TEST(PluginParams, WhatNamesNoParameterChangesNothing) {
  Instance in;
  AEffect* e = in.effect();
  std::vector<float> before;
  // The snapshot takes in index 0 and record 178. It shows that neither the refused indexes nor
  // the host's setParameter on 178 change anything.
  for (int i = 0; i <= 178; ++i) before.push_back(in.plugin().paramValue(i));
  for (float v : {0.0f, 0.5f, 1.0f}) {
    for (int index : {0, 179, -1, 1000}) in.plugin().setParameter(index, v);
    e->setParameter(e, kParamCordMultiple4, v);  // beyond the host's 178 parameters
  }
  // NaN is tried through both the host path and setParameterReal on every parameter; both must
  // leave the stored values as they were.
  for (int i = 1; i <= 178; ++i) e->setParameter(e, i, kNaN);
  for (int i = 1; i <= 178; ++i) in.plugin().setParameterReal(i, kNaN);
  for (int i = 0; i <= 178; ++i) EXPECT_EQ(in.plugin().paramValue(i), before[i]) << i;
  EXPECT_EQ(in.plugin().getParameter(0), 0.0f);
  EXPECT_EQ(in.plugin().getParameter(179), 0.0f);
  EXPECT_EQ(in.text(effGetParamName, 0), "");
  EXPECT_EQ(in.text(effGetParamLabel, 0), "");
  EXPECT_EQ(in.text(effGetParamDisplay, 0), "");
}

// One half everywhere is a harmless setting: values stay in range, texts stay in bounds.
TEST(PluginParams, OneHalfEverywhereIsHarmless) {
  Instance in;
  AEffect* e = in.effect();
  // Indexes 0 through 177 are all the host addresses. Index 0 takes the setting like any other and
  // must stay in range too.
  for (int i = 0; i < 178; ++i) e->setParameter(e, i, 0.5f);
  for (int i = 0; i < 178; ++i) {
    SCOPED_TRACE(i);
    const float n = e->getParameter(e, i);
    EXPECT_TRUE(n >= 0.0f && n <= 1.0f);
    for (int32_t opcode : {effGetParamLabel, effGetParamDisplay}) {
      // The buffer is pre-filled with 'X' so that any write past the text shows up. Byte 9
      // untouched means no more than nine bytes were written.
      char buffer[64];
      std::memset(buffer, 'X', sizeof buffer);
      in.dispatch(opcode, i, 0, buffer);
      EXPECT_LE(std::strlen(buffer), 8u);
      EXPECT_EQ(buffer[9], 'X');  // at most 8 characters and the zero were written
    }
  }
}

// Each plain value is set directly with setParameterReal, then name, label and display are read
// through the dispatcher as a host reads them.
struct TextCase {
  int index;
  float plain;
  const char* name;
  const char* label;
  const char* display;
};

// Every expected display is exactly eight characters, the bound checked above. So -1.5 shows as
// -1.50000 and 100000 as 100000.0, while names may run longer.
const TextCase kTexts[] = {
    {5, 0.5f, "VCO1 Coarse Freq", "Volts", "0.500000"},
    {1, 1.0f, "Master Bypass", "state", "1.000000"},
    {64, -1.5f, "Octave Control", "rpt mode", "-1.50000"},
    {73, 0.25f, "MIDI Internal Clock Beat Offset", "percent", "0.250000"},
    {83, 100000.0f, "MIDI Internal Clock Pulses", "ticks", "100000.0"},
    {38, 0.0f, "AR SH Gate", "", "0.000000"},
    {61, 1.0f, "Ring Modulator Audio-DC Switch", "Audio/DC", "1.000000"},
    {177, 12.0f, "Multiple 3 Plug", "Plug", "12.00000"},
};

TEST(PluginParams, NamesLabelsAndDisplaysForTheHost) {
  Instance in;
  for (const TextCase& t : kTexts) {
    SCOPED_TRACE(t.index);
    in.plugin().setParameterReal(t.index, t.plain);
    EXPECT_EQ(in.text(effGetParamName, t.index), t.name);
    EXPECT_EQ(in.text(effGetParamLabel, t.index), t.label);
    EXPECT_EQ(in.text(effGetParamDisplay, t.index), t.display);
  }
}

// Record 178 can be stored and named by calling the plug-in directly. The dispatcher still answers
// with an empty name for it.
TEST(PluginParams, TheLastRecordIsReachableFromThePanelOnly) {
  Instance in;
  in.plugin().setParameterReal(kParamCordMultiple4, 5.0f);
  EXPECT_EQ(in.plugin().paramValue(kParamCordMultiple4), 5.0f);
  char name[64];
  in.plugin().getParameterName(178, name);
  EXPECT_STREQ(name, "Multiple 4 Plug");
  EXPECT_EQ(in.text(effGetParamName, 178), "");  // the host addresses 0..177
}

// A name, label or display asked for an index the host does not address (178 and above,
// or below 0) is an empty text written into the host's buffer, never what the buffer held.
TEST(PluginParams, TextsOfIndexesTheHostDoesNotAddressAreEmpty) {
  Instance in;
  for (int32_t opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
    for (int32_t index : {178, 179, 1000, -1}) {
      SCOPED_TRACE(testing::Message() << "opcode " << opcode << ", index " << index);
      char buffer[64];
      std::memset(buffer, 'X', sizeof buffer);
      in.dispatch(opcode, index, 0, buffer);
      // A zero in the first byte with the second still 'X' means exactly one byte, the terminator,
      // was written.
      EXPECT_EQ(buffer[0], '\0');
      EXPECT_EQ(buffer[1], 'X');  // the empty text and nothing more
    }
  }
}

// The read function pulls one field out of the plug-in after the plain value has been set. That
// field is either a settings atomic or an engine accessor, both turned into float for the
// comparison.
struct FieldCase {
  const char* what;
  int index;
  float plain;
  std::function<float(Quorvane_VST&)> read;
  float expected;
};

// Each macro builds a capture-free lambda over the member named, so one table mixes settings and
// engine reads.
#define FIELD(f) [](Quorvane_VST& p) { return static_cast<float>(p.settings.f.load()); }
#define ENGINE(f) [](Quorvane_VST& p) { return static_cast<float>(p.engine().f()); }

// Stored fields need not equal the plain value. For repeat mode, 0.5, 1.5 and 2.0 become 2, 1 and
// 0, and 0 pulses are held at 1. Each clock or LFO scale is 24 divided by the pulses: 48 gives
// 0.5, a held 1 gives 24, and 12 gives 2.
const FieldCase kFields[] = {
    {"bypass off", 1, 0.0f, ENGINE(bypassed), 1},
    {"bypass on", 1, 1.0f, ENGINE(bypassed), 0},
    {"gate from the clock", 38, 0.0f, FIELD(keyboardGatesEnvelopes), 0},
    {"gate from the keyboard", 38, 1.0f, FIELD(keyboardGatesEnvelopes), 1},
    {"multiple trigger on", 62, 0.0f, FIELD(multipleTrigger), 1},
    {"multiple trigger off", 62, 1.0f, FIELD(multipleTrigger), 0},
    {"repeat always", 63, 0.5f, FIELD(keyboardRepeatMode), 2},
    {"repeat off", 63, 1.5f, FIELD(keyboardRepeatMode), 1},
    {"repeat while held", 63, 2.0f, FIELD(keyboardRepeatMode), 0},
    {"clock offset", 73, -0.25f, ENGINE(clockOffset), -0.25f},
    {"LFO offset", 74, 0.5f, ENGINE(lfoOffset), 0.5f},
    {"master volume", 75, 0.25f, FIELD(masterVolume), 0.25f},
    {"latch on", 76, 1.0f, FIELD(intervalLatch), 1},
    {"latch off", 76, 0.0f, FIELD(intervalLatch), 0},
    {"eight voices", 81, 8.0f, ENGINE(voiceCount), 8},
    {"no voices", 81, 0.0f, ENGINE(voiceCount), 0},
    {"clock sync", 82, 1.0f, ENGINE(clockSync), 1},
    {"48 clock pulses", 83, 48.0f, FIELD(clockPulses), 48},
    {"clock scale of 48", 83, 48.0f, ENGINE(clockScale), 0.5f},
    {"no clock pulses", 83, 0.0f, FIELD(clockPulses), 1},
    {"clock scale of none", 83, 0.0f, ENGINE(clockScale), 24.0f},
    {"LFO sync", 84, 1.0f, ENGINE(lfoSync), 1},
    {"12 LFO pulses", 85, 12.0f, FIELD(lfoPulses), 12},
    {"LFO scale of 12", 85, 12.0f, ENGINE(lfoScale), 2.0f},
    {"LFO scale of 100000", 85, 100000.0f, ENGINE(lfoScale), 24.0f / 100000.0f},
};

// Rows share one instance and run in order. Pairs such as "48 clock pulses" and "clock scale of
// 48" set the same value twice to read two fields.
TEST(PluginParams, ThePluginsOwnFields) {
  Instance in;
  for (const FieldCase& f : kFields) {
    SCOPED_TRACE(f.what);
    in.plugin().setParameterReal(f.index, f.plain);
    EXPECT_FLOAT_EQ(f.read(in.plugin()), f.expected);
  }
}

TEST(PluginParams, DefaultsReachTheOwnFields) {
  Instance in;
  // After a reset, 24 pulses give a clock scale of 24 / 24 = 1, by the same rule as the field
  // rows.
  in.plugin().changePatch(kChangeResetPatch, false);  // every parameter at its default
  const PluginSettings& s = in.plugin().settings;
  EXPECT_FALSE(in.plugin().engine().bypassed());
  EXPECT_EQ(s.clockPulses.load(), 24);
  EXPECT_EQ(in.plugin().engine().clockScale(), 1.0f);
  EXPECT_EQ(s.masterVolume.load(), 1.0f);
  EXPECT_EQ(s.keyboardRepeatMode.load(), 1);
}

// cordEnds maps a parameter index and plain jack number to the keys of the cord's own end and of
// the jack it reaches. The peer is 0 when the jack is its own, 0, beyond 89, negative or NaN.
TEST(PluginParams, CordEnds) {
  const int32_t pl11 = fourCharKey("pl11"), pl58 = fourCharKey("pl58");
  struct Case {
    int index;
    float plain;
    int32_t own, peer;
  } cases[] = {
      {100, 58.0f, pl11, pl58},
      {100, 11.0f, pl11, 0},
      {100, 0.0f, pl11, 0},
      {100, 90.0f, pl11, 0},
      {100, -3.0f, pl11, 0},
      {100, kNaN, pl11, 0},
      {178, 1.0f, fourCharKey("mlt4"), fourCharKey("plg1")},
      {90, 89.0f, fourCharKey("plg1"), fourCharKey("mlt4")},
      {89, 5.0f, 0, 0},
      {179, 5.0f, 0, 0},
  };
  // Rows for 178 and 90 are one cord seen from each end. Indexes 89 and 179 are not cords, so both
  // their keys are 0.
  for (const Case& c : cases) {
    const CordEnds ends = cordEnds(c.index, c.plain);
    EXPECT_EQ(ends.own, c.own) << c.index << " " << c.plain;
    EXPECT_EQ(ends.peer, c.peer) << c.index << " " << c.plain;
  }
}

}  // namespace
}  // namespace plugintest
