/*
 * Runs the shared stereo reverb one sample at a time on a single preallocated block of delay
 * lines. The setters store scaled knob values and call update(), which derives the wet gains and
 * the combs' feedback and damping, switching to a frozen set when the mode is at least 0.5. layOut
 * carves the block into sixteen comb lines and eight all-pass lines, scaling the 44.1 kHz tunings
 * to the rate. processReverb feeds the mono send through all sixteen combs four lanes at a time,
 * sums each channel's eight outputs, then runs four all-pass stages with both channels in one SIMD
 * operation.
 */
#include "engine/kernels/reverb.h"

#include <emmintrin.h>

#include <algorithm>

#include "engine/sanitize_lanes.h"

namespace qv {
namespace {

constexpr float kScaleRoom = 0.28f;
constexpr float kOffsetRoom = 0.7f;
constexpr float kScaleDamp = 0.4f;
constexpr float kScaleWet = 3.0f;
constexpr float kScaleDry = 2.0f;
constexpr float kFrozen = 0.5f;
constexpr float kSendScale = 0.0001f;
constexpr float kOutputScale = 300.0f;

// Multiplies in 64 bits so tuning times rate cannot overflow, then truncates and keeps at least 1
// sample: comb 1116 at 48000 Hz gives 53568000 / 44100 = 1214; any tuning at rate 1 gives 1.
std::int32_t scaledSize(std::int32_t tuning, int rate) {
    const std::int64_t size = static_cast<std::int64_t>(tuning) * rate / ReverbModel::kTuningRate;
    return static_cast<std::int32_t>(std::max<std::int64_t>(size, 1));
}

} // namespace

const std::int32_t ReverbModel::kCombTuning[kCombCount] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
const std::int32_t ReverbModel::kAllPassTuning[kAllPassCount] = {556, 441, 341, 225};

// The block is sized and zeroed here, once; the setters then run in order so every derived value
// exists before mute(). setWet(1/3) gives wet 1.
ReverbModel::ReverbModel() : block(kBlockFloats, 0.0f) {
    layOut(kTuningRate);
    for (float& feedback : allPasses.feedback) feedback = 0.5f;
    setWet(1.0f / kScaleWet);
    setRoomSize(0.5f);
    setDamp(0.5f);
    setDry(0.0f);
    setWidth(1.0f);
    setMode(0.0f);
    mute();
}

void ReverbModel::layOut(int rate) {
    float* const combLines = block.data();
    // The all-pass lines start right after the sixteen comb lines, at float 160000.
    float* const allPassLines = combLines + static_cast<std::size_t>(CombBank::kLanes) * kCombCapacity;
    for (int i = 0; i < kCombCount; ++i) {
        const int pair[2] = {leftComb(i), rightComb(i)};
        for (int side = 0; side < 2; ++side) {
            const int lane = pair[side];
            combs.buffer[lane] = combLines + static_cast<std::size_t>(lane) * kCombCapacity;
            // Side 1 is the right channel, 23 samples longer: the last comb is 1617 left and 1640
            // right at 44100 Hz. The cap keeps a line inside its 10000-float slot.
            combs.size[lane] = std::min(scaledSize(kCombTuning[i] + side * kStereoSpread, rate), kCombCapacity);
            combs.index[lane] = 0;
        }
    }
    for (int i = 0; i < kAllPassCount; ++i) {
        const int pair[2] = {leftAllPass(i), rightAllPass(i)};
        for (int side = 0; side < 2; ++side) {
            const int lane = pair[side];
            allPasses.buffer[lane] = allPassLines + static_cast<std::size_t>(lane) * kAllPassCapacity;
            allPasses.size[lane] = std::min(scaledSize(kAllPassTuning[i] + side * kStereoSpread, rate), kAllPassCapacity);
            allPasses.index[lane] = 0;
        }
    }
}

void ReverbModel::setRoomSize(float value) {
    // Knob 0.5 gives feedback 0.84; knob 1 gives 0.98.
    roomSize = value * kScaleRoom + kOffsetRoom;
    update();
}

void ReverbModel::setDamp(float value) {
    damp = value * kScaleDamp;
    update();
}

void ReverbModel::setWet(float value) {
    wet = value * kScaleWet;
    update();
}

void ReverbModel::setDry(float value) {
    dry = value * kScaleDry;
    update();
}

void ReverbModel::setWidth(float value) {
    width = value;
    update();
}

void ReverbModel::setMode(float value) {
    mode = value;
    update();
}

void ReverbModel::update() {
    wet1 = wet * (width * 0.5f + 0.5f);
    wet2 = wet * (1.0f - width) * 0.5f;
    // Frozen: feedback 1 with no damping, so the combs recirculate their contents without loss.
    if (mode >= kFrozen) {
        roomSize1 = 1.0f;
        damp1 = 0.0f;
        gain = 0.0f;
    } else {
        roomSize1 = roomSize;
        damp1 = damp;
        gain = 0.015f;
    }
    damp2 = 1.0f - damp1;
}

void ReverbModel::mute() {
    // A frozen reverb keeps its lines, so its tail survives a mute.
    if (mode >= kFrozen) return;
    std::fill(block.begin(), block.end(), 0.0f);
    for (int lane = 0; lane < CombBank::kLanes; ++lane) {
        combs.index[lane] = 0;
        combs.filterStore[lane] = 0.0f;
    }
    for (std::int32_t& index : allPasses.index) index = 0;
}

void ReverbModel::setSampleRate(int rate) {
    // layOut resets the indexes but not the line contents; mute clears the block, except when
    // frozen.
    mute();
    layOut(rate);
    mute();
    update();
}

namespace {

// The next read position of four lines: one past the last, back to 0 at the line's size.
void advanceIndexes(std::int32_t* index, const std::int32_t* size) {
    // The compare yields all ones where size is still above the incremented index, so the AND
    // keeps it there and zeroes it elsewhere: size 1116, index 1115 becomes 0.
    const __m128i next = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(index)), _mm_set1_epi32(1));
    const __m128i inside = _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(size)), next);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(index), _mm_and_si128(next, inside));
}

// One all-pass stage of both channels on the sums in lanes 0 (left) and 1 (right).
__m128 processAllPassStage(AllPassBank& a, int stage, __m128 x) {
    const int left = ReverbModel::leftAllPass(stage);
    const int right = ReverbModel::rightAllPass(stage);
    float* const lineLeft = a.buffer[left] + a.index[left];
    float* const lineRight = a.buffer[right] + a.index[right];
    const __m128 b = flushNonNormalLanes(_mm_unpacklo_ps(_mm_load_ss(lineLeft), _mm_load_ss(lineRight)));
    // The two lanes' feedback (left, right) in one load.
    const __m128 feedback = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a.feedback + left)));
    // Only lanes 0 and 1 are stored back; the upper lanes of x and of the result are never read.
    const __m128 written = _mm_add_ps(x, _mm_mul_ps(b, feedback));
    _mm_store_ss(lineLeft, written);
    _mm_store_ss(lineRight, _mm_shuffle_ps(written, written, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_sub_ps(b, x);
}

} // namespace

void processReverb(ReverbModel& model, float& left, float& right) {
    CombBank& c = model.combs;
    // Only left is read as the send, scaled by 0.0001 and broadcast to all four lanes.
    const __m128 in = _mm_set1_ps(left * kSendScale);
    const __m128 feedback = _mm_set1_ps(model.roomSize1);
    const __m128 damp1 = _mm_set1_ps(model.damp1);
    const __m128 damp2 = _mm_set1_ps(model.damp2);

    // The combs four lanes at a time: read the lines, the lanes' arithmetic, write the lines,
    // advance the indexes. out[0], out[1] hold left combs 0..7, out[2], out[3] right combs 0..7.
    __m128 out[CombBank::kLanes / 4];
    for (int q = 0; q < CombBank::kLanes / 4; ++q) {
        const int l = 4 * q;
        float* const line[4] = {c.buffer[l] + c.index[l], c.buffer[l + 1] + c.index[l + 1],
                                c.buffer[l + 2] + c.index[l + 2], c.buffer[l + 3] + c.index[l + 3]};
        out[q] = flushNonNormalLanes(_mm_setr_ps(*line[0], *line[1], *line[2], *line[3]));
        // The voices' work between two samples pushes the lines out of the nearest cache:
        // asking for each line's next cache line now hides the wait when it is reached.
        for (int k = 0; k < 4; ++k) _mm_prefetch(reinterpret_cast<const char*>(line[k] + 16), _MM_HINT_T0);
        // One-pole low-pass in the feedback path: store = out x damp2 + store x damp1. Damp 0.5
        // gives damp1 0.2 and damp2 0.8.
        const __m128 store = flushNonNormalLanes(
            _mm_add_ps(_mm_mul_ps(out[q], damp2), _mm_mul_ps(_mm_loadu_ps(c.filterStore + l), damp1)));
        _mm_storeu_ps(c.filterStore + l, store);
        alignas(16) float written[4];
        _mm_store_ps(written, _mm_add_ps(in, _mm_mul_ps(store, feedback)));
        for (int k = 0; k < 4; ++k) *line[k] = written[k];
        // The indexes move on only after the writes, so each line is read and written at the same
        // position within a sample.
        advanceIndexes(c.index + l, c.size + l);
    }

    // Each channel's eight outputs summed in comb order, left in lane 0 and right in lane 1.
    // The flushed outputs are never -0, so the sums start at the first comb's output.
    const __m128 pairs[4] = {_mm_unpacklo_ps(out[0], out[2]), _mm_unpackhi_ps(out[0], out[2]),
                             _mm_unpacklo_ps(out[1], out[3]), _mm_unpackhi_ps(out[1], out[3])};
    __m128 sum = pairs[0];
    sum = _mm_add_ps(sum, _mm_movehl_ps(pairs[0], pairs[0]));
    for (int p = 1; p < 4; ++p) {
        sum = _mm_add_ps(sum, pairs[p]);
        sum = _mm_add_ps(sum, _mm_movehl_ps(pairs[p], pairs[p]));
    }
    AllPassBank& a = model.allPasses;
    for (int i = 0; i < ReverbModel::kAllPassCount; ++i) sum = processAllPassStage(a, i, sum);
    // All four stages read and write at their current indexes first; every all-pass index then
    // advances once.
    for (int l = 0; l < AllPassBank::kLanes; l += 4) advanceIndexes(a.index + l, a.size + l);
    // Lane 0 carries left and lane 1 right; both are scaled by 300.
    const __m128 scaled = _mm_mul_ps(sum, _mm_set1_ps(kOutputScale));
    left = _mm_cvtss_f32(scaled);
    right = _mm_cvtss_f32(_mm_shuffle_ps(scaled, scaled, _MM_SHUFFLE(1, 1, 1, 1)));
}

// The model's constructor has already laid out at 44100 Hz and muted, so the re-layout happens
// only for another rate.
Reverb::Reverb(float room, float dampValue, float wetValue, float dryValue, float widthValue, int sampleRate) {
    model.setRoomSize(room);
    model.setDamp(dampValue);
    model.setWet(wetValue);
    model.setDry(dryValue);
    model.setWidth(widthValue);
    model.setMode(0.0f);
    if (sampleRate != ReverbModel::kTuningRate) model.setSampleRate(sampleRate);
}

float reverbLevelTarget(float knob) {
    // Knob 0.001 or below gives 0; knob 0.5 gives 0.499.
    const float level = knob - 0.001f;
    return level > 0.0f ? level : 0.0f;
}

} // namespace qv
