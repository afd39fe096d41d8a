// Reverb kernel: filter sizes per sample rate, impulse arrival and response against a
// reference model, bounded and finite decay, mute, and the level target of the output knobs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/kernels/engine_random.h"
#include "engine/kernels/reverb.h"

namespace {

using qv::Reverb;
using qv::ReverbModel;

// Left comb lengths at 44100 Hz. The right channel adds 23 to each, and every length is scaled by
// fs / 44100 and truncated.
const int kLeftComb[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
// Left all-pass lengths, with the same right-channel offset of 23 and the same scaling.
const int kLeftAllPass[4] = {556, 441, 341, 225};

std::unique_ptr<Reverb> makeReverb(int fs) {
    // The rate is set after construction, so the tests go through setSampleRate. The 96 kHz test
    // also checks the constructor that takes the rate.
    auto reverb = std::make_unique<Reverb>(0.5f, 0.5f, 1.0f / 3.0f, 0.0f, 1.0f);
    reverb->setSampleRate(fs);
    return reverb;
}

// First samples at which each channel is non-zero after a unit send impulse.
void firstArrival(ReverbModel& model, int limit, int& left, int& right) {
    // -1 means not heard yet. The loop stops once both channels have sounded or the limit is
    // reached, so -1 is left for a channel that stays silent.
    left = right = -1;
    for (int i = 0; i < limit && (left < 0 || right < 0); ++i) {
        // processReverb takes the send in l and r and writes the outputs back into them. Only the
        // first left sample carries the impulse.
        float l = i == 0 ? 1.0f : 0.0f;
        float r = 0.0f;
        qv::processReverb(model, l, r);
        if (left < 0 && l != 0.0f) left = i;
        if (right < 0 && r != 0.0f) right = i;
    }
}

// Reference reverberator written from its equations in double precision: per channel eight
// combs (out = line[i]; store = out (1 - d) + store d; line[i] = x + store f) summed into
// four all-passes (b = line[i]; out = b - x; line[i] = x + b / 2), fed with send x 0.0001,
// outputs x 300; feedback f = 0.5 x 0.28 + 0.7, damping d = 0.5 x 0.4.
class ReferenceReverb {
 public:
    explicit ReferenceReverb(int fs) {
        for (int side = 0; side < 2; ++side) {
            // The length-times-rate product is taken in 64 bits and truncated by the division. For
            // example, 1116 * 96000 / 44100 = 2429.38 gives 2429.
            for (int i = 0; i < 8; ++i) combs_[side][i].assign(std::size_t(std::int64_t(kLeftComb[i] + 23 * side) * fs / 44100), 0.0);
            for (int i = 0; i < 4; ++i)
                allPasses_[side][i].assign(std::size_t(std::int64_t(kLeftAllPass[i] + 23 * side) * fs / 44100), 0.0);
        }
    }

    void step(double send, double& left, double& right) {
        // The send is scaled by 0.0001 on the way into all eight combs of each side.
        const double in = send * 0.0001;
        double out[2];
        for (int side = 0; side < 2; ++side) {
            double sum = 0.0;
            for (int i = 0; i < 8; ++i) {
                std::vector<double>& line = combs_[side][i];
                // Each comb reads its oldest sample y, damps it into store with d = 0.2, writes
                // the input plus store times f = 0.84, then advances its index with wraparound.
                const double y = line[combIndex_[side][i]];
                store_[side][i] = y * (1.0 - kDamp) + store_[side][i] * kDamp;
                line[combIndex_[side][i]] = in + store_[side][i] * kFeedback;
                combIndex_[side][i] = (combIndex_[side][i] + 1) % line.size();
                sum += y;
            }
            // The four all-passes run in series. Each one reads b, writes the input plus b/2, and
            // passes b minus the input on to the next.
            for (int i = 0; i < 4; ++i) {
                std::vector<double>& line = allPasses_[side][i];
                const double b = line[allPassIndex_[side][i]];
                line[allPassIndex_[side][i]] = sum + b * 0.5;
                allPassIndex_[side][i] = (allPassIndex_[side][i] + 1) % line.size();
                sum = b - sum;
            }
            out[side] = sum * 300.0;
        }
        left = out[0];
        right = out[1];
    }

 private:
    static constexpr double kFeedback = 0.5 * 0.28 + 0.7;
    static constexpr double kDamp = 0.5 * 0.4;
    std::vector<double> combs_[2][8];
    std::vector<double> allPasses_[2][4];
    // The damping store and both indexes start at zero, so every line first reads out the silence
    // it was filled with.
    double store_[2][8] = {};
    std::size_t combIndex_[2][8] = {};
    std::size_t allPassIndex_[2][4] = {};
};

class ReverbRate : public ::testing::TestWithParam<int> {};

TEST_P(ReverbRate, SizesScaleWithRateTruncated) {
    const int fs = GetParam();
    auto reverb = makeReverb(fs);
    for (int i = 0; i < 8; ++i) {
        // At 48000 Hz, left comb 0 is 1116 * 48000 / 44100 = 1214.69, truncated to 1214.
        EXPECT_EQ(reverb->model.combs.size[ReverbModel::leftComb(i)], static_cast<int>(std::floor(kLeftComb[i] * double(fs) / 44100.0)));
        EXPECT_EQ(reverb->model.combs.size[ReverbModel::rightComb(i)],
                  static_cast<int>(std::floor((kLeftComb[i] + 23) * double(fs) / 44100.0)));
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(reverb->model.allPasses.size[ReverbModel::leftAllPass(i)], static_cast<int>(std::floor(kLeftAllPass[i] * double(fs) / 44100.0)));
        EXPECT_EQ(reverb->model.allPasses.size[ReverbModel::rightAllPass(i)],
                  static_cast<int>(std::floor((kLeftAllPass[i] + 23) * double(fs) / 44100.0)));
    }
}

TEST_P(ReverbRate, ImpulseArrivesAfterTheShortestComb) {
    const int fs = GetParam();
    auto reverb = makeReverb(fs);
    int left = 0, right = 0;
    firstArrival(reverb->model, 4 * fs, left, right);
    // Every line starts empty, so no output appears until the shortest comb brings the impulse
    // back after its own length. That is 1116 on the left and 1139 (1116 + 23) on the right.
    EXPECT_EQ(left, static_cast<int>(std::floor(1116 * double(fs) / 44100.0)));
    EXPECT_EQ(right, static_cast<int>(std::floor(1139 * double(fs) / 44100.0)));
}

TEST_P(ReverbRate, ImpulseResponseMatchesTheReferenceModel) {
    const int fs = GetParam();
    auto reverb = makeReverb(fs);
    ReferenceReverb reference(fs);
    double peak = 0.0;
    // A quarter second is compared, with a send of 1000 at sample 0 only. The tolerance follows
    // the running peak of the reference, about 0.01% of the largest output so far.
    for (int i = 0; i < fs / 4; ++i) {
        const double send = i == 0 ? 1000.0 : 0.0;
        float l = static_cast<float>(send), r = 0.0f;
        qv::processReverb(reverb->model, l, r);
        double refLeft = 0.0, refRight = 0.0;
        reference.step(send, refLeft, refRight);
        peak = std::max(peak, std::fabs(refLeft));
        ASSERT_NEAR(l, refLeft, 1e-4 * peak + 1e-9) << "left, sample " << i;
        ASSERT_NEAR(r, refRight, 1e-4 * peak + 1e-9) << "right, sample " << i;
    }
    // A peak above 1 shows that the impulse arrived inside the compared window.
    EXPECT_GT(peak, 1.0);
}

TEST_P(ReverbRate, DecayIsFiniteBoundedAndDiesAway) {
    const int fs = GetParam();
    auto reverb = makeReverb(fs);
    qv::EngineRandom random;
    double early = 0.0, late = 0.0;
    float peak = 0.0f;
    const int noise = fs / 2;
    for (int i = 0; i < noise + 8 * fs; ++i) {
        // Half a second of scaled engine noise goes into the left send, followed by eight seconds
        // of silence.
        float l = i < noise ? (static_cast<float>(qv::nextEngineRandom(random)) / 16384.0f - 1.0f) * 10.0f : 0.0f;
        float r = 0.0f;
        qv::processReverb(reverb->model, l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << i;
        peak = std::max({peak, std::fabs(l), std::fabs(r)});
        const double e = double(l) * l + double(r) * r;
        // early sums the energy of the first half second after the noise, and late sums the last
        // second. Requiring late under early * 1e-9 asks for a fall of at least 90 dB.
        if (i >= noise && i < noise + fs / 2) early += e;
        if (i >= noise + 7 * fs) late += e;
    }
    EXPECT_LT(peak, 1000.0f);
    EXPECT_GT(early, 0.0);
    EXPECT_LT(late, early * 1e-9);
}

INSTANTIATE_TEST_SUITE_P(KernelReverb, ReverbRate, ::testing::Values(44100, 48000, 96000, 192000));

// Rates whose scaled lines would be longer than the lines are (above about 269 kHz for the
// combs, 380 kHz for the all-passes) keep those lines at their full length; the others
// scale as at any rate, and the reverb stays finite and dies away.
TEST(KernelReverb, RatesBeyondTheLinesKeepThemAtFullLength) {
    // At 384000 Hz, left comb 0 scales to 1116 * 384000 / 44100 = 9717, and right comb 7 scales to
    // 1640 * 384000 / 44100 = 14280. Each size must be the smaller of its scaled length and the
    // capacity.
    for (int fs : {384000, 768000, 3072000}) {
        SCOPED_TRACE(fs);
        auto reverb = makeReverb(fs);
        const ReverbModel& m = reverb->model;
        for (int i = 0; i < 8; ++i) {
            for (int side = 0; side < 2; ++side) {
                const int lane = side == 0 ? ReverbModel::leftComb(i) : ReverbModel::rightComb(i);
                const auto scaled = static_cast<std::int32_t>(std::int64_t(kLeftComb[i] + 23 * side) * fs / 44100);
                EXPECT_EQ(m.combs.size[lane], std::min(scaled, ReverbModel::kCombCapacity));
            }
        }
        for (int i = 0; i < 4; ++i) {
            for (int side = 0; side < 2; ++side) {
                const int lane = side == 0 ? ReverbModel::leftAllPass(i) : ReverbModel::rightAllPass(i);
                const auto scaled = static_cast<std::int32_t>(std::int64_t(kLeftAllPass[i] + 23 * side) * fs / 44100);
                EXPECT_EQ(m.allPasses.size[lane], std::min(scaled, ReverbModel::kAllPassCapacity));
            }
        }
        // middle takes the frames from fs/4 to 3fs/2. It only keeps the early and late peaks apart
        // and is not checked.
        float early = 0.0f, middle = 0.0f, late = 0.0f;  // peaks of the first 0.25 s and the last 0.5 s
        for (int i = 0; i < 2 * fs; ++i) {
            float l = i == 0 ? 1000.0f : 0.0f, r = 0.0f;
            qv::processReverb(reverb->model, l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << i;
            float& peak = i < fs / 4 ? early : (i > 3 * fs / 2 ? late : middle);
            peak = std::max({peak, std::fabs(l), std::fabs(r)});
        }
        EXPECT_GT(early, 1.0f);
        // The late peak must be under a thousandth of the early peak, a drop of 60 dB.
        EXPECT_LT(late, early * 1e-3f);
    }
}

TEST(KernelReverb, NinetySixKilohertzFirstCombIs2429) {
    auto reverb = makeReverb(96000);
    // 1116 * 96000 / 44100 = 2429.38, truncated to 2429. Passing the rate to the constructor must
    // give the same size.
    EXPECT_EQ(reverb->model.combs.size[ReverbModel::leftComb(0)], 2429);
    const auto direct = std::make_unique<Reverb>(0.5f, 0.5f, 1.0f / 3.0f, 0.0f, 1.0f, 96000);
    EXPECT_EQ(direct->model.combs.size[ReverbModel::leftComb(0)], 2429);
}

TEST(KernelReverb, EverySizeFitsItsBufferAndIsAtLeastOne) {
    // At 1 Hz every scaled length truncates to 0 and must be raised to 1. At 768000 Hz the lengths
    // must stay within capacity.
    for (int fs : {1, 100, 8000, 44100, 400000, 768000}) {
        auto reverb = makeReverb(fs);
        const ReverbModel& m = reverb->model;
        for (const std::int32_t size : m.combs.size) {
            EXPECT_GE(size, 1);
            EXPECT_LE(size, ReverbModel::kCombCapacity);
        }
        for (const std::int32_t size : m.allPasses.size) {
            EXPECT_GE(size, 1);
            EXPECT_LE(size, ReverbModel::kAllPassCapacity);
        }
        for (int i = 0; i < 2000; ++i) {
            float l = i == 0 ? 1000.0f : 0.0f, r = 0.0f;
            qv::processReverb(reverb->model, l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        }
    }
}

TEST(KernelReverb, RateChangeKeepsTheArrivalTimeInSeconds) {
    auto reverb = makeReverb(44100);
    reverb->setSampleRate(384000);
    reverb->setSampleRate(48000);
    int left = 0, right = 0;
    firstArrival(reverb->model, 48000, left, right);
    // After a detour through 384000 Hz, where lengths are capped, 48000 Hz must give the plain
    // scaled lengths again: floor(1116 * 48000 / 44100) = 1214 and floor(1139 * 48000 / 44100) =
    // 1239.
    EXPECT_EQ(left, 1214);
    EXPECT_EQ(right, 1239);
}

TEST(KernelReverb, MuteEmptiesEveryLine) {
    auto reverb = makeReverb(44100);
    for (int i = 0; i < 3000; ++i) {
        float l = 5.0f, r = 0.0f;
        qv::processReverb(reverb->model, l, r);
    }
    // After 3000 samples of 5 V send the lines hold signal. mute must clear them so that a full
    // second of silence reads back as exactly 0.
    reverb->mute();
    for (int i = 0; i < 44100; ++i) {
        float l = 0.0f, r = 0.0f;
        qv::processReverb(reverb->model, l, r);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(r, 0.0f);
    }
}

TEST(KernelReverb, NonFiniteSendIsReadBackAsZero) {
    auto reverb = makeReverb(44100);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        for (int i = 0; i < 44100; ++i) {
            // The bad value comes at sample 10, inside the first 100 samples of 1. The same reverb
            // is carried from the NaN run into the infinity run, and both must stay finite for a
            // second.
            float l = i == 10 ? bad : (i < 100 ? 1.0f : 0.0f), r = 0.0f;
            qv::processReverb(reverb->model, l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << i;
        }
    }
}

TEST(KernelReverb, OutputsAreLeftAndRightWithoutDryPath) {
    auto reverb = makeReverb(44100);
    float l = 7.0f, r = 3.0f;
    // On the first sample every line is still empty. A send of 7 and 3 must therefore give exactly
    // 0, because no dry signal passes through.
    qv::processReverb(reverb->model, l, r);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
}

struct LevelCase {
    float knob;
    float level;
};

class ReverbLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(ReverbLevel, KnobZeroIsOff) {
    // The cases fit the knob minus 0.001, floored at 0: 0.5 gives 0.499, 1 gives 0.999, and 0.0005
    // or 0.001 gives 0. NaN must also give 0.
    EXPECT_NEAR(qv::reverbLevelTarget(GetParam().knob), GetParam().level, 1e-7f);
    EXPECT_GE(qv::reverbLevelTarget(GetParam().knob), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(KernelReverb, ReverbLevel,
                         ::testing::Values(LevelCase{0.0f, 0.0f}, LevelCase{0.0005f, 0.0f}, LevelCase{0.001f, 0.0f},
                                           LevelCase{0.5f, 0.499f}, LevelCase{1.0f, 0.999f},
                                           LevelCase{std::numeric_limits<float>::quiet_NaN(), 0.0f}));

} // namespace
