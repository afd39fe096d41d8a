// A parameter burst as a busy host makes one: while one thread processes blocks with notes
// held, another sets every parameter as fast as it can. The blocks must keep their cost and
// real-time pace, and once the burst ends the plug-in must hold the last values set, as an
// instance given them directly does.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <thread>

#include "thread_usage.h"
#include "validate.h"

namespace qhost {
namespace {

constexpr double kRate = 44100;
constexpr int32_t kBlock = 256;
constexpr double kBudget = kBlock / kRate;  // the real-time length of one block
// What the blocks' cost and pace are held against: a block's real-time length, times the
// slowdown of a sanitizer's build, which runs the plug-in several times slower than it ships
// (its quiet blocks alone come near a block's length). The shipped builds' validation holds
// the real-time length itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kHeldBudget = 4.0 * kBudget;
#else
constexpr double kHeldBudget = kBudget;
#endif
// A burst block may cost this many times a quiet block (99th percentiles), plus the floor
// for plug-ins whose quiet block costs next to nothing: a block that takes up every
// parameter once costs a few times a quiet one; one that follows another thread's pace
// costs thousands of times.
constexpr double kFactor = 6.0, kFloor = 100e-6;

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The blocks of one phase. A block's cost is the processor time the audio thread spent in
// it where the system tells it (otherwise its wall time), so the time a busy machine gave
// other programs meanwhile is not counted as the plug-in's; its share of the pace is that
// cost, or its wall time when the thread waited in it of its own accord (on a lock, in a
// sleep: the plug-in's doing).
struct BlockTimes {
  std::vector<double> cost;  // per block
  double wall = 0;           // all blocks together
  double pace = 0;           // all blocks' shares of the pace

  struct Block {
    double cost, wall, pace;
  };
  static Block time(Instance& instance) {
    const ThreadUsage u0 = threadUsage();
    const double w0 = wallSeconds();
    instance.process(kBlock);
    const double wall = wallSeconds() - w0;
    const ThreadUsage u1 = threadUsage();
    if (!u0.known || !u1.known) return {wall, wall, wall};
    const double cost = u1.seconds - u0.seconds;
    return {cost, wall, u1.waits == u0.waits ? cost : wall};
  }
  void add(const Block& block) {
    cost.push_back(block.cost);
    wall += block.wall;
    pace += block.pace;
  }
};

// Sets every parameter to a random value; small values too, which name the low steps of a
// plug-in's stepped parameters (a cord's jack, say).
void setRandomValues(AEffect* e, std::mt19937& random) {
  for (int32_t i = 0; i < e->numParams; ++i) {
    const uint32_t pick = random();
    e->setParameter(e, i, (pick & 1) ? static_cast<float>(pick % 1001) / 1000.0f : static_cast<float>(pick % 90) / 1000.0f);
  }
}

double percentile99(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

// One measurement: blocks at random settings made between them, then blocks under a burst.
struct Burst {
  BlockTimes quiet, loud;
  long passes = 0;    // the setter's passes over every parameter
  long unseen = 0;    // blocks run while the setter completed no pass (not counted)
  bool ended = true;  // false: the setter stopped completing passes (the bound was reached)

  double quiet99() const { return percentile99(quiet.cost); }
  double loud99() const { return percentile99(loud.cost); }
  bool costKept() const { return loud99() <= kFactor * quiet99() + kFloor && loud99() <= kHeldBudget; }
  bool paceKept() const { return loud.pace <= static_cast<double>(loud.cost.size()) * kHeldBudget; }
  void print() const {
    std::fprintf(stderr, "  params.burst: %zu blocks, 99th percentile %.1f us quiet, %.1f us while %ld passes set "
                 "every parameter (%ld blocks between passes not counted); %.3f s of blocks took %.3f s, %.3f s "
                 "of it the plug-in's\n",
                 loud.cost.size(), quiet99() * 1e6, loud99() * 1e6, passes, unseen,
                 static_cast<double>(loud.cost.size()) * kBudget, loud.wall, loud.pace);
  }
};

// How long the burst may go without a pass before the check gives up on it: far beyond
// any plug-in that can be automated at all, however busy the machine.
constexpr double kPassBound = 60.0;

// Quiet blocks, then `blocks` blocks under the burst: while a second thread sets every
// parameter as fast as it can, each block counts once the setter has completed a pass since
// the block before it ended (so it takes up or races new values). A busy machine may hold
// the setter off the processor for longer than many blocks last: the blocks that saw no
// pass are left out, and the audio thread gives up the processor after each, until the
// burst has reached enough blocks. The burst ends with the last values set.
Burst measure(Instance& instance, int blocks, const std::vector<float>& last, unsigned seed) {
  AEffect* e = instance.effect();
  Burst b;
  // Quiet blocks: the sound of random settings costs what it costs (more voices, say), and
  // every block under the burst plays settings of its own, so each quiet block plays random
  // settings of its own too, set between blocks and left to settle.
  std::mt19937 random(seed);
  for (int i = 0; i < blocks; ++i) {
    setRandomValues(e, random);
    instance.render(2 * kBlock);
    b.quiet.add(BlockTimes::time(instance));
  }

  std::atomic<bool> running{true};
  std::atomic<long> passes{0};
  std::thread setter([&] {
    std::mt19937 random(seed + 4);
    while (running.load(std::memory_order_relaxed)) {
      setRandomValues(e, random);
      passes.fetch_add(1, std::memory_order_relaxed);
    }
    for (int32_t i = 0; i < e->numParams; ++i) e->setParameter(e, i, last[static_cast<size_t>(i)]);
  });
  long seen = 0;
  double lastPass = wallSeconds();
  while (static_cast<int>(b.loud.cost.size()) < blocks) {
    const BlockTimes::Block block = BlockTimes::time(instance);
    const long now = passes.load(std::memory_order_relaxed);
    if (now > seen) {
      seen = now;
      lastPass = wallSeconds();
      b.loud.add(block);
      continue;
    }
    ++b.unseen;
    if (wallSeconds() - lastPass > kPassBound) {
      b.ended = false;
      break;
    }
    std::this_thread::yield();
  }
  running = false;
  setter.join();
  b.passes = passes.load();
  return b;
}

CheckResult parameterBurst(const ValidateContext& ctx) {
  Instance burst, reference;
  CheckResult result;
  if (!startOrFail(burst, ctx, kRate, kBlock, result) || !startOrFail(reference, ctx, kRate, kBlock, result))
    return result;
  AEffect* e = burst.effect();
  AEffect* r = reference.effect();
  if (e->numParams == 0) return CheckResult::skipped("the plug-in has no parameters");
  // The values the burst ends on: those a fresh instance starts with.
  std::vector<float> last(static_cast<size_t>(e->numParams));
  for (int32_t i = 0; i < e->numParams; ++i) last[static_cast<size_t>(i)] = r->getParameter(r, i);

  burst.inputLevel = 0.25f;
  const std::vector<MidiMessage> held =
      ctx.takesMidi ? std::vector<MidiMessage>{noteOn(0, 48, 100), noteOn(0, 55, 90)} : std::vector<MidiMessage>{};
  burst.process(kBlock, held);
  burst.render(static_cast<int64_t>(kRate / 4));
  const int blocks = ctx.scaled(200, 600, 2000);
  // A block the machine delays is told from one the plug-in makes slow by a second
  // measurement: the check fails when both miss.
  const Burst first = measure(burst, blocks, last, 7);
  first.print();
  std::optional<Burst> again;
  if (first.ended && !(first.costKept() && first.paceKept())) {
    again = measure(burst, blocks, last, 17);
    again->print();
  }
  const Burst& b = again ? *again : first;
  char why[300], before[160] = "";
  if (again)
    std::snprintf(before, sizeof before, "; the first measurement: %.1f us while parameters change, %.1f us without, "
                  "%.3f s of blocks", first.loud99() * 1e6, first.quiet99() * 1e6, first.loud.pace);
  if (!b.ended) {
    std::snprintf(why, sizeof why, "the parameters were set %ld times over, then not once more in %.0f s", b.passes,
                  kPassBound);
    return CheckResult::fail(why);
  }
  if (!b.costKept()) {
    std::snprintf(why, sizeof why, "99%% of the blocks cost up to %.1f us while parameters change, %.1f us "
                  "without (a block may take %.1f us%s)", b.loud99() * 1e6, b.quiet99() * 1e6, kHeldBudget * 1e6, before);
    return CheckResult::fail(why);
  }
  if (!b.paceKept()) {
    std::snprintf(why, sizeof why, "%zu blocks (%.3f s of sound) took %.3f s while parameters change (a block "
                  "may take %.1f us%s)", b.loud.cost.size(), static_cast<double>(b.loud.cost.size()) * kBudget,
                  b.loud.pace, kHeldBudget * 1e6, before);
    return CheckResult::fail(why);
  }
  // A fresh instance given the last values reads them back as the burst instance must.
  for (int32_t i = 0; i < e->numParams; ++i) r->setParameter(r, i, last[static_cast<size_t>(i)]);
  for (int32_t i = 0; i < e->numParams; ++i)
    if (e->getParameter(e, i) != r->getParameter(r, i)) {
      std::snprintf(why, sizeof why, "after the burst parameter %d reads %g, set last to %g", i,
                    static_cast<double>(e->getParameter(e, i)), static_cast<double>(r->getParameter(r, i)));
      return CheckResult::fail(why);
    }
  // Where programs are chunks, both instances hand out the same state.
  if (ctx.chunks) {
    const std::vector<unsigned char> afterBurst = getChunk(burst), given = getChunk(reference);
    if (afterBurst != given)
      return CheckResult::fail("after the burst the chunk differs from that of an instance given the last values");
  }
  return CheckResult::pass();
}

}  // namespace

std::vector<Check> burstChecks() { return {{"params.burst", parameterBurst}}; }

}  // namespace qhost
