// The value sanitiser and the gain flush on a table of values; their four-lane forms against
// them, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/sanitize.h"
#include "engine/sanitize_lanes.h"

// The table pins both rules: sanitizeValue gives 0 for any zero, subnormal, infinite or NaN input
// and for anything beyond ±1000, while flushNonNormal zeroes only the zero, subnormal, infinite
// and NaN inputs and passes every normal finite value, the float maximum included.
TEST(Sanitize, ModuleValues) {
  const float inf = std::numeric_limits<float>::infinity();
  // A thousand times the smallest subnormal is still below the smallest normal, so this is a
  // subnormal with several mantissa bits set.
  const float denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
  struct Case {
    float in;
    float value;  // sanitizeValue
    float gain;   // flushNonNormal
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f},          {-0.0f, 0.0f, 0.0f},          {denormal, 0.0f, 0.0f},
      {-denormal, 0.0f, 0.0f},     {inf, 0.0f, 0.0f},            {-inf, 0.0f, 0.0f},
      {std::nanf(""), 0.0f, 0.0f}, {1000.5f, 0.0f, 1000.5f},     {-1001.0f, 0.0f, -1001.0f},
      {999.0f, 999.0f, 999.0f},    {1000.0f, 1000.0f, 1000.0f},  {-1000.0f, -1000.0f, -1000.0f},
      {std::numeric_limits<float>::min(), std::numeric_limits<float>::min(), std::numeric_limits<float>::min()},
      {-2.5f, -2.5f, -2.5f},
      // The edges of the ranges, one step either side.
      {std::nextafter(std::numeric_limits<float>::min(), 0.0f), 0.0f, 0.0f},
      {std::nextafter(1000.0f, 2000.0f), 0.0f, std::nextafter(1000.0f, 2000.0f)},
      {std::nextafter(-1000.0f, -2000.0f), 0.0f, std::nextafter(-1000.0f, -2000.0f)},
      {std::numeric_limits<float>::max(), 0.0f, std::numeric_limits<float>::max()},
      {-std::nanf(""), 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const float v = sanitizeValue(c.in);
    const float g = flushNonNormal(c.in);
    EXPECT_EQ(v, c.value) << c.in;
    EXPECT_EQ(g, c.gain) << c.in;
    // EXPECT_EQ treats -0 and +0 as equal, so the sign of a zero result is checked here, for the
    // sanitiser only.
    EXPECT_FALSE(std::signbit(v) && v == 0.0f) << "negative zero from " << c.in;
    EXPECT_TRUE(std::isfinite(v));
  }
}

namespace {

// Every exponent with its lowest, highest and a middle mantissa, both signs, the edges of
// the normal range and of the value limit (1000) one step either side, and a stride
// through all bit patterns, in whole groups of eight.
std::vector<std::uint32_t> lanePatterns() {
  std::vector<std::uint32_t> patterns;
  for (std::uint32_t sign : {0u, 0x80000000u}) {
    for (std::uint32_t exponent = 0; exponent < 256; ++exponent) {
      for (std::uint32_t mantissa : {0u, 1u, 0x400000u, 0x7fffffu}) patterns.push_back(sign | exponent << 23 | mantissa);
    }
  }
  // Each edge is added again with its sign bit set, 20 patterns in all.
  for (std::uint32_t edge : {0x007fffffu, 0x00800000u, 0x00800001u, 0x4479ffffu, 0x447a0000u, 0x447a0001u,
                             0x7f7fffffu, 0x7f800000u, 0x7f800001u, 0x7fffffffu}) {
    patterns.push_back(edge);
    patterns.push_back(edge | 0x80000000u);
  }
  // A 64-bit counter lets the loop end, since a 32-bit one would wrap past 0xffffffff and never
  // exceed it; this adds 65552 patterns.
  for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 65521u) patterns.push_back(static_cast<std::uint32_t>(bits));
  while (patterns.size() % 8 != 0) patterns.push_back(0x3f800000u);
  return patterns;
}

using EightLanes = float __attribute__((vector_size(32)));

// The eight-lane flush as the filter compiled for AVX2 runs it.
__attribute__((target("avx2"))) void flushEight(const float* in, float* out) {
  // The target attribute lets this function use AVX2 instructions in a file not built for them;
  // memcpy moves the data because the caller's arrays carry no vector alignment.
  EightLanes v;
  std::memcpy(&v, in, sizeof v);
  flushNonNormalIn(v);
  std::memcpy(out, &v, sizeof v);
}

}  // namespace

// Every lane is compared by bit pattern, so a negative zero or a changed NaN payload counts as a
// mismatch.
TEST(Sanitize, FourLaneFormsMatchTheOneValueForms) {
  const std::vector<std::uint32_t> patterns = lanePatterns();
  for (std::size_t i = 0; i < patterns.size(); i += 4) {
    // _mm_load_ps and _mm_store_ps need 16-byte aligned addresses.
    alignas(16) float in[4];
    alignas(16) float out[4];
    for (int lane = 0; lane < 4; ++lane) in[lane] = std::bit_cast<float>(patterns[i + lane]);
    alignas(16) float sanitised[4];
    _mm_store_ps(out, flushNonNormalLanes(_mm_load_ps(in)));
    __m128 lanes = _mm_load_ps(in);
    // Unlike flushNonNormalLanes, which returns its result, sanitizeValueIn rewrites the register
    // it is given.
    sanitizeValueIn(lanes);
    _mm_store_ps(sanitised, lanes);
    for (int lane = 0; lane < 4; ++lane) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(out[lane]), std::bit_cast<std::uint32_t>(flushNonNormal(in[lane])))
          << std::hex << patterns[i + lane] << " in lane " << lane;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(sanitised[lane]), std::bit_cast<std::uint32_t>(sanitizeValue(in[lane])))
          << std::hex << patterns[i + lane] << " in lane " << lane;
    }
  }
}

TEST(Sanitize, EightLaneFlushMatchesTheOneValueForm) {
  // Fills in the processor feature data that __builtin_cpu_supports reads.
  __builtin_cpu_init();
  // A processor without AVX2 cannot execute flushEight, so the test is skipped there.
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "this processor has no AVX2";
  const std::vector<std::uint32_t> patterns = lanePatterns();
  for (std::size_t i = 0; i < patterns.size(); i += 8) {
    float in[8];
    float out[8];
    for (int lane = 0; lane < 8; ++lane) in[lane] = std::bit_cast<float>(patterns[i + lane]);
    flushEight(in, out);
    for (int lane = 0; lane < 8; ++lane) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(out[lane]), std::bit_cast<std::uint32_t>(flushNonNormal(in[lane])))
          << std::hex << patterns[i + lane] << " in lane " << lane;
    }
  }
}
