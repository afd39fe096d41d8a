// VCA, ring modulator and envelope follower kernels.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/kernels/envelope_follower.h"
#include "engine/kernels/ring_modulator.h"
#include "engine/kernels/vca.h"
#include "tests/engine/kernel_signals.h"

namespace {

using qv::EnvelopeFollower;
using qv::RingModulator;
using qv::Vca;

// One parameter set: the gain passed to vcaProcess, and the volts given to the linear and the
// exponential CV setters before the first sample.
struct VcaCase {
    float gain;
    float linearVolts;
    float exponentialVolts;
};

class VcaResponse : public ::testing::TestWithParam<VcaCase> {};

TEST_P(VcaResponse, GainIsInitialPlusLinearPlusExponential) {
    const VcaCase c = GetParam();
    Vca vca;
    vcaLinearCv(vca, c.linearVolts);
    // Both CVs are set before processing, so each checked sample already uses the combined gain;
    // the expected factor is then applied to three inputs of different sign and size.
    vcaExpCv(vca, c.exponentialVolts);
    // Linear: 0.1 per volt. Exponential: (10^(v/10) - 1) / 9, saturating at 10 V.
    const double e = std::min(10.0, double(c.exponentialVolts)) / 10.0;
    // Worked case {0.5, -5, 3}: 0.5 - 0.5 + (10^0.3 - 1) / 9 = 0.995 / 9, about 0.1106. At 10 V
    // the exponential part is (10 - 1) / 9 = 1, and 20 V is cut to 10 V by the min, so it is 1 as
    // well. Nothing limits the low side: -40 V gives (10^-4 - 1) / 9, about -0.111.
    const double expected = c.gain + 0.1 * c.linearVolts + (std::pow(10.0, e) - 1.0) / 9.0;
    for (float x : {1.0f, -3.0f, 7.5f}) {
        // The tolerance grows with |x|, so the check is about 1e-4 relative for each input, with a
        // small absolute floor.
        EXPECT_NEAR(vcaProcess(vca, x, c.gain), expected * x, 1e-4 * std::fabs(x) + 1e-6);
    }
}

// Each term alone, the exponential clamp (20 V) and a large negative exponential voltage, then one
// case that mixes all three.
INSTANTIATE_TEST_SUITE_P(KernelVca, VcaResponse,
                         ::testing::Values(VcaCase{0.0f, 0.0f, 0.0f}, VcaCase{1.0f, 0.0f, 0.0f},
                                           VcaCase{0.0f, 10.0f, 0.0f}, VcaCase{0.0f, 2.5f, 0.0f},
                                           VcaCase{0.0f, 0.0f, 10.0f}, VcaCase{0.0f, 0.0f, 5.0f},
                                           VcaCase{0.0f, 0.0f, 20.0f}, VcaCase{0.0f, 0.0f, -40.0f},
                                           VcaCase{0.5f, -5.0f, 3.0f}));

TEST(KernelVca, ExponentialInputDoublesGainEveryThreeDecibelsOfControl) {
    // 10^(v/10): +3 V roughly doubles (10^0.3 = 1.995) the part above the -1/9 offset.
    Vca a, b;
    vcaExpCv(a, 4.0f);
    vcaExpCv(b, 7.0f);
    // Adding about 1/9 undoes the -1/9 offset in the expected gain, leaving 10^(v/10) / 9 for each
    // VCA. The ratio for 7 V over 4 V is then 10^0.3.
    EXPECT_NEAR((b.exponentialCv + 0.11111f) / (a.exponentialCv + 0.11111f), std::pow(10.0, 0.3), 1e-3);
}

TEST(KernelVca, NonFiniteInputGivesSilence) {
    Vca vca;
    // A non-zero linear CV makes sure a zero result comes from the bad input and not from a zero
    // gain.
    vcaLinearCv(vca, 10.0f);
    EXPECT_EQ(vcaProcess(vca, std::numeric_limits<float>::quiet_NaN(), 0.0f), 0.0f);
    EXPECT_EQ(vcaProcess(vca, std::numeric_limits<float>::infinity(), 0.0f), 0.0f);
}

// Two 5 V sines of hzA and hzB, on offsets dcA and dcB, are fed in for the given number of
// samples, and each output sample is returned.
std::vector<float> ringRun(int fs, int mode, double hzA, double hzB, double dcA, double dcB, int samples) {
    RingModulator ring(mode, fs);
    std::vector<float> out;
    for (int i = 0; i < samples; ++i) {
        ring.setInputA(static_cast<float>(dcA + 5.0 * std::sin(qvtest::kTwoPi * hzA * i / fs)));
        ring.setInputB(static_cast<float>(dcB + 5.0 * std::sin(qvtest::kTwoPi * hzB * i / fs)));
        out.push_back(ring.process());
    }
    return out;
}

TEST(KernelRingModulator, PlainModeIsTheProduct) {
    RingModulator ring(RingModulator::kModePlain, 44100);
    for (float a : {-10.0f, -2.5f, 0.0f, 3.0f, 10.0f}) {
        for (float b : {-7.0f, 0.5f, 4.0f}) {
            ring.setInputA(a);
            ring.setInputB(b);
            // Plain mode must give exactly a*b, with signs and zero included.
            EXPECT_FLOAT_EQ(ring.process(), a * b);
        }
    }
}

TEST(KernelRingModulator, BlockedModeRemovesOffsetsAndKeepsTheAcProduct) {
    for (int fs : {44100, 48000}) {
        const int n = 2 * fs;
        // The plain run has no offsets. The blocked run adds 4 V and -3 V, and it must still give
        // the same AC product. Since 25 sin a sin b = 12.5 (cos(a-b) - cos(a+b)), the product's
        // RMS is 12.5.
        const std::vector<float> plain = ringRun(fs, RingModulator::kModePlain, 220.0, 330.0, 0.0, 0.0, n);
        const std::vector<float> blocked = ringRun(fs, RingModulator::kModeDcBlocked, 220.0, 330.0, 4.0, -3.0, n);
        // 5 V x 5 V sines: product RMS 12.5 V.
        EXPECT_NEAR(qvtest::rms(plain, fs), 12.5, 0.05);
        EXPECT_NEAR(qvtest::rms(blocked, fs), 12.5, 0.2);
    }
}

TEST(KernelRingModulator, BlockedModeDecaysConstantInputsWithTenPerSecondPoles) {
    for (int fs : {44100, 48000, 96000}) {
        RingModulator ring(RingModulator::kModeDcBlocked, fs);
        float out = 0.0f;
        // The loop runs fs/10 + 1 steps, about 0.1 s, with constant 1 V on both inputs. Each
        // blocker is then near e^-1, so their product is near e^-2.
        for (int i = 0; i <= fs / 10; ++i) {
            ring.setInputA(1.0f);
            ring.setInputB(1.0f);
            out = ring.process();
        }
        // Each blocker decays as exp(-10 t): the product after 0.1 s is about e^-2.
        EXPECT_NEAR(out, std::exp(-2.0), 0.01) << fs;
        // After another second with no new input calls, each blocker at exp(-10 t) is near e^-11
        // at 1.1 s, and the product is near e^-22 (about 3e-10), far under 1e-6.
        for (int i = 0; i < fs; ++i) out = ring.process();
        EXPECT_LT(std::fabs(out), 1e-6f);
    }
}

TEST(KernelRingModulator, ModeChangeClearsBlockerState) {
    RingModulator ring(RingModulator::kModeDcBlocked, 44100);
    ring.setInputA(8.0f);
    ring.setInputB(8.0f);
    ring.process();
    // setMode is called with the mode already in use, and it must still zero the blocker state and
    // the stored input left by the 8 V samples.
    ring.setMode(RingModulator::kModeDcBlocked);
    EXPECT_EQ(ring.blockedA, 0.0f);
    EXPECT_EQ(ring.previousB, 0.0f);
    EXPECT_EQ(ring.inputA, 0.0f);
}

TEST(KernelEnvelopeFollower, TracksPeakAndReleasesWithTwoThousandSampleConstant) {
    EnvelopeFollower follower;
    std::vector<float> out;
    for (int i = 0; i < 44100; ++i)
        out.push_back(follower.process(static_cast<float>(3.0 * std::sin(qvtest::kTwoPi * 100.0 * i / 44100))));
    // From sample 441 (one period of 100 Hz) on, the level must not pass the 3 V peak, and it must
    // sag less than 0.4 V between peaks.
    for (std::size_t i = 441; i < out.size(); ++i) {
        ASSERT_LE(out[i], 3.0f);
        ASSERT_GT(out[i], 2.6f);
    }
    const float start = follower.process(0.0f);
    int n = 1;
    while (follower.process(0.0f) > start / std::exp(1.0f)) ++n;
    EXPECT_NEAR(n, 2000, 5);
}

// An input held on the follower, and the level its first sample must give.
struct ClampCase {
    float input;
    float expected;
};

class FollowerClamp : public ::testing::TestWithParam<ClampCase> {};

// An input beyond the 10 V scale sets the level to 1 V, not to 10 V; held there, the level
// stays at 1 V (each new sample is above it and is cut back again).
TEST_P(FollowerClamp, LevelAboveTenVoltsFallsToOneVolt) {
    EnvelopeFollower follower;
    // The first sample alone decides the level. Inputs up to 10 V are kept as they are, larger
    // magnitudes of either sign give 1, and non-finite inputs give 0.
    EXPECT_EQ(follower.process(GetParam().input), GetParam().expected);
    for (int i = 0; i < 100; ++i) {
        const float level = follower.process(GetParam().input);
        // Held for 100 more samples, the level never goes above 10 V and stays within 5% of the
        // first level. For the non-finite cases the floor is 0.
        ASSERT_LE(level, 10.0f);
        ASSERT_GE(level, GetParam().expected * 0.95f);
    }
}

INSTANTIATE_TEST_SUITE_P(KernelEnvelopeFollower, FollowerClamp,
                         ::testing::Values(ClampCase{5.0f, 5.0f}, ClampCase{10.0f, 10.0f},
                                           ClampCase{10.5f, 1.0f}, ClampCase{12.0f, 1.0f},
                                           ClampCase{-15.0f, 1.0f}, ClampCase{999.0f, 1.0f},
                                           ClampCase{std::numeric_limits<float>::infinity(), 0.0f},
                                           ClampCase{std::numeric_limits<float>::quiet_NaN(), 0.0f}));

} // namespace
