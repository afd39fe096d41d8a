// `qhost validate`: learns what the plug-in declares, runs every check in turn and prints
// one line per check as it finishes, then a count line. Exit status 1 on any failure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "commands.h"
#include "validate.h"

namespace qhost {
namespace {

// The name is copied because the opcode takes a non-const pointer; only a reply of exactly 1
// counts as yes, so 0 and -1 both read as no.
bool says(const Instance& instance, const char* feature) {
  std::string text = feature;
  return instance.dispatch(effCanDo, 0, 0, text.data()) == 1;
}

}  // namespace

int runValidate(const ValidateOptions& options) {
  std::vector<Check> checks;
  // Checks keep the fixed order of these groups, not the order of the names given; an empty list
  // keeps every check.
  for (auto group : {lifecycleChecks, infoChecks, processChecks, midiChecks, parameterChecks, stateChecks,
                     burstChecks, realtimeChecks, editorChecks})
    for (const Check& c : group())
      if (options.checks.empty() ||
          std::find(options.checks.begin(), options.checks.end(), c.name) != options.checks.end())
        checks.push_back(c);
  // Any requested name that matched no check stops the run with status 2, kept apart from 1, which
  // means a check failed.
  for (const std::string& name : options.checks)
    if (std::none_of(checks.begin(), checks.end(), [&](const Check& c) { return name == c.name; })) {
      std::fprintf(stderr, "error: validate has no check named %s\n", name.c_str());
      return 2;
    }

  ValidateContext ctx;
  ctx.path = options.plugin;
  ctx.level = options.level;
  {
    Instance probe;
    std::string error;
    // A plug-in that cannot even start counts as one failure, and no checks run.
    if (!probe.start(options.plugin, 44100, 512, error)) {
      std::printf("FAIL load: %s\n", error.c_str());
      return 1;
    }
    const int32_t flags = probe.effect()->flags;
    // An instance takes MIDI when it is flagged as a synth or answers yes to either event
    // capability.
    ctx.takesMidi = (flags & effFlagsIsSynth) || says(probe, "receiveVstEvents") || says(probe, "receiveVstMidiEvent");
    ctx.chunks = flags & effFlagsProgramChunks;
    ctx.editor = flags & effFlagsHasEditor;
  }

  int passed = 0, failed = 0, skipped = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const Check& check : checks) {
    const auto t0 = std::chrono::steady_clock::now();
    const CheckResult r = check.run(ctx);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A failure outranks a skip when a result carries both.
    if (!r.failure.empty()) {
      ++failed;
      std::printf("FAIL %s: %s\n", check.name, r.failure.c_str());
    } else if (!r.skip.empty()) {
      ++skipped;
      std::printf("SKIP %s: %s\n", check.name, r.skip.c_str());
    } else {
      ++passed;
      std::printf("PASS %s\n", check.name);
    }
    // Timings go to stderr so that stdout holds only the result lines, and the flush makes each
    // line appear as its check ends.
    std::fprintf(stderr, "  %s took %.2f s\n", check.name, seconds);
    std::fflush(stdout);
  }
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("checks at level %d: %d pass, %d fail, %d skip (%.1f s)\n", ctx.level, passed, failed, skipped, total);
  return failed > 0 ? 1 : 0;
}

}  // namespace qhost
