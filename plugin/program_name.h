// The name the host reads as the program name, at most kVstMaxProgNameLen - 1 characters. One
// thread at a time writes it (whoever applies a patch: the holder of the patch lock, or the
// audio thread applying a program change, which holds the patch state then) and any thread
// reads it whole, and neither takes a lock: the text lies in atomic words between two counts
// of a sequence word; a reader that meets a write in progress reads again. The writer never
// waits and never allocates.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>

#include "vst/aeffect.h"

class ProgramName {
 public:
  static constexpr std::size_t kMaxChars = kVstMaxProgNameLen - 1;

  // The writer (one at a time, see above). A longer name is cut to kMaxChars characters.
  // Every access is sequentially consistent: a reader that took any word of a write sees the
  // sequence word moved by it, so it never keeps a mix of two names.
  void store(std::string_view name) {
    char text[kBytes] = {};
    std::memcpy(text, name.data(), name.size() < kMaxChars ? name.size() : kMaxChars);
    sequence_.fetch_add(1);  // odd: a write in progress
    for (std::size_t w = 0; w < kWords; ++w) {
      std::uint64_t word;
      std::memcpy(&word, text + w * sizeof word, sizeof word);
      words_[w].store(word);
    }
    sequence_.fetch_add(1);
  }

  // Any thread: the name and a terminating zero into out (kVstMaxProgNameLen bytes at most).
  void load(char* out) const {
    char text[kBytes];
    for (;;) {
      const std::uint32_t before = sequence_.load();
      for (std::size_t w = 0; w < kWords; ++w) {
        const std::uint64_t word = words_[w].load();
        std::memcpy(text + w * sizeof word, &word, sizeof word);
      }
      if ((before & 1) == 0 && sequence_.load() == before) break;
      std::this_thread::yield();  // a write in progress: a few stores, at most a block away
    }
    text[kMaxChars] = '\0';
    std::memcpy(out, text, std::strlen(text) + 1);
  }

 private:
  static constexpr std::size_t kWords = (kMaxChars + 1 + 7) / 8;
  static constexpr std::size_t kBytes = kWords * 8;

  std::atomic<std::uint32_t> sequence_{0};
  std::array<std::atomic<std::uint64_t>, kWords> words_{};
};
