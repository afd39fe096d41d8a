// `qhost edit`: opens the plug-in's editor the way a DAW does while an audio thread calls
// processReplacing at real-time pace. The GUI thread asks effEditGetRect, opens the editor
// in a window of the host's, sends effEditIdle from the host window's timer about every
// 15 ms (on Windows a WM_TIMER, so also from inside every modal loop the editor starts) and
// plays the event script on the editor's window, timed on the audio played; at the end it
// takes the screenshot and closes the editor before the plug-in. It prints the editor
// rectangle, every automation the editor caused, the begin/end-edit counts, the median and
// maximum time of an idle call, the paints per second and what each close, unload and exit
// line of the script did; a line that could not be carried out as written fails the run. A
// watchdog ends the run with a failure when an idle call or a block does not return.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define QHOST_LEAK_CHECK 1
#endif

#include "buffers.h"
#include "commands.h"
#include "edit_script.h"
#include "events.h"
#include "host.h"
#include "plugin.h"
#include "platform/headless_gui.h"
#include "platform/host_frame.h"
#include "platform/textfile.h"

namespace qhost {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kIdlePeriod = std::chrono::milliseconds(15);

int fail(const std::string& message) {
  std::fprintf(stderr, "error: %s\n", message.c_str());
  return 1;
}

// The host's window the editor opens in (a top-level window on Windows, the headless host
// window on Linux), the way input and paints reach the editor's window inside it, and the
// screenshot of what the screen shows there.
class EditorHost {
 public:
  explicit EditorHost(const ERect& rect)
      : frame_(platform::HostFrame::create("qhost edit", rect.right - rect.left, rect.bottom - rect.top, {100, 100})) {}
  bool valid() const { return frame_ != nullptr; }
  void* parent() { return frame_->parentHandle(); }
  // Whether an editor window is in the frame (known headless only; Windows answers true).
  bool attached() const {
#if defined(_WIN32)
    return true;
#else
    return static_cast<platform::headless::HostWindow*>(frame_->parentHandle())->child != nullptr;
#endif
  }
  // False when the event cannot be given on this platform.
  bool play(const ScriptEvent& e) {
    using Kind = platform::FrameInput::Kind;
    static constexpr Kind kKinds[] = {Kind::MouseDown, Kind::MouseMove, Kind::MouseUp, Kind::Key,
                                      Kind::Text,      Kind::MenuAnswer, Kind::MessageAnswer};
    platform::FrameInput in;
    in.kind = kKinds[static_cast<int>(e.kind)];
    in.point = {static_cast<int16_t>(e.x), static_cast<int16_t>(e.y)};
    in.modifiers = {e.shift, e.control, e.alt};
    in.code = e.code;
    in.text = e.text;
    return frame_->sendInput(in);
  }
  // Whether an event is being delivered to the editor now (a timer tick then runs inside a
  // modal loop the editor started for it).
  bool deliveringInput() const { return frame_->deliveringInput(); }
  // What that modal loop shows (a question and its text, a file dialog and its title...).
  std::string modalLoopShown() const { return frame_->modalLoopShown(); }
  // What the system does after the editor invalidated part of its window (and the timer).
  void pump() { frame_->pump(); }
  void setTimer(int periodMs, void (*tick)(void*), void* context) { frame_->setTimer(periodMs, tick, context); }
  long paints() const { return frame_->paintsDelivered(); }
  int messagesAnswered() const { return frame_->messagesAnswered(); }
  bool screenshot(const std::string& path) const {
    const std::unique_ptr<platform::Bitmap> shown = frame_->captureClient();
    if (!shown) return false;
#if defined(_WIN32)
    return platform::writeBmp(*shown, path);
#else
    return platform::headless::savePng(*shown, path);
#endif
  }

 private:
  std::unique_ptr<platform::HostFrame> frame_;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The script's clock. It runs on the audio the audio thread has played since the opening,
// not on the wall clock, so an audio thread that falls behind holds the script back with it.
// An event that reaches the audio later than its time (the GUI thread, or the system that
// delivers its input, ran late) holds every later event back by as much: the audio keeps the
// script's intervals, and what follows an event sounds as long after it as the script says,
// however busy the machine.
class ScriptClock {
 public:
  ScriptClock(double rate, int64_t origin) : rate_(rate), origin_(origin) {}
  // The script's time while the audio thread's next block begins at frame `next`.
  double at(int64_t next) const { return static_cast<double>(next - origin_ - heldBack_) / rate_; }
  // The event of script time `time` has been delivered, and the audio takes it up from the
  // block that begins at frame `next` on.
  void delivered(double time, int64_t next) {
    heldBack_ = std::max(heldBack_, next - frame(time));
    steps_.push_back({time, heldBack_});
  }
  // The frame at which script time `time` plays: held back by the events at or before it.
  int64_t frameAt(double time) const {
    int64_t held = 0;
    for (const auto& [eventTime, frames] : steps_)
      if (eventTime <= time) held = frames;
    return frame(time) + held;
  }
  double heldBackSeconds() const { return static_cast<double>(heldBack_) / rate_; }

 private:
  int64_t frame(double time) const { return origin_ + std::llround(time * rate_); }

  double rate_;
  int64_t origin_;
  int64_t heldBack_ = 0;
  std::vector<std::pair<double, int64_t>> steps_;  // script time of an event, frames held back after it
};

// The left output kept by the audio thread in storage sized before it starts, and after the
// run its level per window of a fixed length of script time: RMS, rising zero crossings per
// second and the pitch found by autocorrelation.
class Levels {
 public:
  Levels(double step, double seconds, double rate)
      : step_(step), rate_(rate), window_(step > 0 ? std::max<int64_t>(1, std::llround(step * rate)) : 0) {
    if (step > 0) samples_.resize(static_cast<size_t>(std::ceil(seconds * rate)));
  }
  void add(int64_t pos, const float* left, int32_t n) {
    for (int32_t i = 0; i < n && static_cast<size_t>(pos + i) < samples_.size(); ++i)
      samples_[static_cast<size_t>(pos + i)] = left[i];
    kept_.store(std::max<int64_t>(kept_.load(std::memory_order_relaxed), pos + n), std::memory_order_release);
  }
  // "level T: rms R crossings C pitch P" for every whole window the audio thread filled, the
  // window of script time T taken from the frame at which the script played it.
  void print(const ScriptClock& clock) const {
    const int64_t kept = std::min<int64_t>(kept_.load(std::memory_order_acquire), static_cast<int64_t>(samples_.size()));
    for (int k = 0; window_ > 0; ++k) {
      const double time = k * step_;
      const int64_t start = clock.frameAt(time);
      if (start + window_ > kept) break;
      const float* x = samples_.data() + start;
      double squares = 0;
      long crossings = 0;
      for (int64_t i = 0; i < window_; ++i) {
        squares += static_cast<double>(x[i]) * x[i];
        crossings += i > 0 && x[i - 1] < 0.0f && x[i] >= 0.0f;
      }
      std::printf("level %.2f: rms %.6f crossings %.0f pitch %.1f\n", time,
                  std::sqrt(squares / static_cast<double>(window_)), static_cast<double>(crossings) / step_,
                  pitch(x, window_));
    }
  }

 private:
  // The first autocorrelation peak past the first dip that comes near the highest one, over
  // the window's second half; 0 when none (lags down to 30 Hz).
  double pitch(const float* x, int64_t n) const {
    const int64_t maxLag = std::min<int64_t>(static_cast<int64_t>(rate_ / 30.0), n / 2 - 1), from = n / 2 - maxLag;
    if (maxLag < 4 || from < 0) return 0.0;
    std::vector<double> corr(static_cast<size_t>(maxLag + 1));
    for (int64_t lag = 0; lag <= maxLag; ++lag)
      for (int64_t i = from; i < from + n / 2 - maxLag; ++i) corr[static_cast<size_t>(lag)] += static_cast<double>(x[i]) * x[i + lag];
    size_t start = 1;
    while (start < corr.size() && corr[start] > 0) ++start;
    if (start + 2 >= corr.size()) return 0.0;
    const double highest = *std::max_element(corr.begin() + static_cast<long>(start), corr.end());
    if (!(highest > 0.0)) return 0.0;  // silence
    for (size_t lag = start + 1; lag + 1 < corr.size(); ++lag)
      if (corr[lag] >= 0.9 * highest && corr[lag] >= corr[lag - 1] && corr[lag] >= corr[lag + 1])
        return rate_ / static_cast<double>(lag);
    return 0.0;
  }

  double step_, rate_;
  int64_t window_;
  std::vector<float> samples_;
  std::atomic<int64_t> kept_{0};
};

class AudioThread;
// The audio thread of the run while it renders, for the process's exit.
std::atomic<const AudioThread*> gRendering{nullptr};

// Calls processReplacing block by block, each block no earlier than its time, with the
// scheduled MIDI, until told to stop.
class AudioThread {
 public:
  AudioThread(const Plugin& plugin, const RenderOptions& options, double rate, Levels& levels)
      : plugin_(plugin), rate_(rate), block_(options.block),
        schedule_(buildSchedule(options, rate, std::max<int64_t>(1, std::llround(options.seconds * rate)))),
        levels_(levels), start_(Clock::now()), thread_([this] { run(); }) {
    gRendering.store(this);
  }
  ~AudioThread() { stop(); }
  void stop() {
    gRendering.store(nullptr);
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  long blocks() const { return blocks_.load(); }
  // MIDI bytes the script sends: the next block to begin takes them up at its first frame.
  void send(const unsigned char bytes[3]) {
    ScheduledEvent e;
    std::memcpy(e.bytes, bytes, 3);
    const std::lock_guard<std::mutex> lock(sentMutex_);
    sent_.push_back(e);
  }
  // The first frame of the next block to begin: what is handed over to the plug-in now is
  // taken up by that block at the latest.
  int64_t next() const { return next_.load(); }
  // When the last block was done (or the thread started).
  Clock::rep lastBlockDone() const { return lastBlockDone_.load(); }

 private:
  void run() {
    AEffect* e = plugin_.effect();
    const bool replacing = (e->flags & effFlagsCanReplacing) && e->processReplacing;
    Buffers buffers(e->numInputs, e->numOutputs, block_);
    EventBlock events(schedule_.size() + kSentPerBlock);
    std::vector<ScheduledEvent> taken;
    taken.reserve(kSentPerBlock);
    HostState& host = hostState();
    size_t next = 0;
    const Clock::time_point start = start_;
    for (int64_t pos = 0; !stop_.load(); pos += block_) {
      std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(static_cast<double>(pos) / rate_)));
      host.samplePos = static_cast<double>(pos);
      next_.store(pos + block_);
      {
        const std::lock_guard<std::mutex> lock(sentMutex_);
        taken.swap(sent_);
      }
      if (VstEvents* block = events.fill(schedule_, next, pos, block_, taken))
        plugin_.dispatch(effProcessEvents, 0, 0, block);
      taken.clear();
      for (auto& c : buffers.out) std::fill(c.begin(), c.end(), 0.0f);
      if (replacing)
        e->processReplacing(e, buffers.inPointers.data(), buffers.outPointers.data(), block_);
      else
        e->process(e, buffers.inPointers.data(), buffers.outPointers.data(), block_);
      if (!buffers.out.empty()) levels_.add(pos, buffers.out[0].data(), block_);
      blocks_.fetch_add(1);
      lastBlockDone_.store(Clock::now().time_since_epoch().count());
    }
  }

  const Plugin& plugin_;
  double rate_;
  int32_t block_;
  // More script events than a block takes up at once (a script sends a few at a time).
  static constexpr size_t kSentPerBlock = 64;
  std::vector<ScheduledEvent> schedule_;
  std::mutex sentMutex_;
  std::vector<ScheduledEvent> sent_;
  Levels& levels_;
  Clock::time_point start_;
  std::atomic<bool> stop_{false};
  std::atomic<long> blocks_{0};
  std::atomic<int64_t> next_{0};
  std::atomic<Clock::rep> lastBlockDone_{start_.time_since_epoch().count()};
  std::thread thread_;
};

// Run by the process's exit after the plug-in library's own exit code (its static
// destructors), being registered before the library is loaded: as a host's exit takes its
// time while its audio thread renders on, the audio thread renders 20 more blocks if it still
// runs (10 s at most).
void renderOnAtExit() {
  constexpr long kBlocks = 20;
  const AudioThread* audio = gRendering.load();
  if (!audio) return;
  const long from = audio->blocks();
  const Clock::time_point until = Clock::now() + std::chrono::seconds(10);
  while (audio->blocks() < from + kBlocks && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Every effEditIdle of the run goes through here, from the host's loop and from the timer
// inside the editor's modal loops alike, and is timed. The watchdog reads when the call
// running now began.
class IdleClock {
 public:
  explicit IdleClock(const Plugin& plugin) : plugin_(plugin) {}
  void idle() {
    const Clock::time_point a = Clock::now();
    const Clock::rep outer = runningSince_.exchange(a.time_since_epoch().count());
    calls_.fetch_add(1);
    plugin_.dispatch(effEditIdle);
    const Clock::time_point b = Clock::now();
    runningSince_.store(outer);
    const double us = std::chrono::duration<double, std::micro>(b - a).count();
    times_.push_back(us);
    longest_.store(std::max(longest_.load(), us));
  }
  // When the idle call running now began (the innermost one), or 0 when none runs.
  Clock::rep runningSince() const { return runningSince_.load(); }
  long calls() const { return calls_.load(); }
  double longestUs() const { return longest_.load(); }
  const std::vector<double>& times() const { return times_; }  // GUI thread only

 private:
  const Plugin& plugin_;
  std::atomic<Clock::rep> runningSince_{0};
  std::atomic<long> calls_{0};
  std::atomic<double> longest_{0.0};
  std::vector<double> times_;
};

// Ends the run with a failure, from a thread of its own, when an idle call has not returned
// for 10 s, the audio thread has not finished a block for 10 s (the script waits for the
// audio) or the host's loop has not come round for 30 s (the GUI thread held in a box that
// nobody answers): a hang of the editor or of the plug-in's audio never blocks whoever runs
// qhost. Once an unload has stopped the audio it waits for the GUI thread alone, which the
// box the unload came inside may still hold.
class Watchdog {
 public:
  // Times in its message are counted from `origin` (the opening).
  Watchdog(const IdleClock& idle, const AudioThread& audio, Clock::time_point origin)
      : idle_(idle), audio_(audio), origin_(origin), loopPass_(Clock::now().time_since_epoch().count()),
        thread_([this] { run(); }) {}
  ~Watchdog() {
    stop_.store(true);
    thread_.join();
  }
  // The host's loop came round.
  void loopPassed() { loopPass_.store(Clock::now().time_since_epoch().count()); }
  // The script event the loop plays now.
  void played(const ScriptEvent& e) {
    lastEventTime_.store(e.time);
    lastEventKind_.store(static_cast<int>(e.kind));
  }
  // The host stopped the audio for an unload made inside a modal loop of the editor (`box`:
  // what it shows, `unload`: which line). GUI thread, once.
  void audioStoppedInside(const std::string& box, const std::string& unload) {
    heldIn_ = "the " + (box.empty() ? std::string("modal loop") : box) + " left open after the " + unload;
    audioStopped_.store(true, std::memory_order_release);
  }

 private:
  static constexpr auto kIdleLimit = std::chrono::seconds(10);
  static constexpr auto kBlockLimit = std::chrono::seconds(10);
  static constexpr auto kLoopLimit = std::chrono::seconds(30);

  void run() {
    while (!stop_.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const Clock::time_point now = Clock::now();
      const Clock::rep idleSince = idle_.runningSince();
      if (idleSince != 0 && now - at(idleSince) > kIdleLimit)
        hung("idle call " + std::to_string(idle_.calls()) + " has not returned", at(idleSince), now);
      const bool audioStopped = audioStopped_.load(std::memory_order_acquire);
      const Clock::time_point blockDone = at(audio_.lastBlockDone());
      if (!audioStopped && now - blockDone > kBlockLimit)
        hung("the audio thread has not finished block " + std::to_string(audio_.blocks() + 1), blockDone, now);
      if (now - at(loopPass_.load()) > kLoopLimit)
        hung("the host's loop has not come round (the GUI thread is held in " +
                 (audioStopped ? heldIn_ : std::string("the editor")) + ")",
             at(loopPass_.load()), now);
    }
  }
  static Clock::time_point at(Clock::rep ticks) { return Clock::time_point(Clock::duration(ticks)); }
  [[noreturn]] void hung(const std::string& what, Clock::time_point since, Clock::time_point now) const {
    static constexpr const char* kKinds[] = {"down", "move", "up",         "key",    "text", "menu",
                                             "answer", "close", "controller", "unload", "exit"};
    const int kind = lastEventKind_.load();
    char last[64] = "none";
    if (kind >= 0) std::snprintf(last, sizeof last, "%.2f %s", lastEventTime_.load(), kKinds[kind]);
    std::fflush(stdout);
    std::fprintf(stderr,
                 "error: %s for %.1f s (since %.2f s after the opening; last script event played: %s; %ld idle "
                 "calls, the longest that returned took %.1f us)\n",
                 what.c_str(), std::chrono::duration<double>(now - since).count(),
                 std::max(0.0, std::chrono::duration<double>(since - origin_).count()), last, idle_.calls(),
                 idle_.longestUs());
    std::fflush(stderr);
    platform::exitNow(1);
  }

  const IdleClock& idle_;
  const AudioThread& audio_;
  const Clock::time_point origin_;
  std::atomic<Clock::rep> loopPass_;
  std::atomic<double> lastEventTime_{0.0};
  std::atomic<int> lastEventKind_{-1};
  std::string heldIn_;  // written once before audioStopped_ is raised
  std::atomic<bool> audioStopped_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The host window's timer: it idles the editor and plays the script's close, unload and exit
// lines, as a DAW acts from its own timer (a control surface, a track change, closing the
// project, quitting) whatever the editor shows. A close line closes the editor at the first
// tick from then on that runs inside a modal loop of the editor; an unload line closes the
// project there instead: the audio stops, then the editor and the plug-in are closed
// (effEditClose, effClose), the library staying loaded until the run ends. An exit line ends
// the process with status 0 at the first tick from then on, inside a modal loop or not, with
// the audio thread still rendering and the plug-in open, as a host that quits without
// closing its plug-ins (status 1 when a line before it was not carried out). Each line is
// reported with what it did.
class HostTimer {
 public:
  // A close, unload or exit line and what it did: where it was carried out ("inside a modal
  // loop: WHAT IT SHOWS", or "outside any modal loop" for an exit), else why it was not.
  // Both empty while it waits.
  struct Line {
    ScriptEvent::Kind kind;
    double time;
    std::string where, whyNot;
    bool carriedOut() const { return !where.empty(); }
    bool waiting() const { return where.empty() && whyNot.empty(); }
    // "close at 0.65".
    std::string name() const {
      char text[48];
      std::snprintf(text, sizeof text, "%s at %.2f", word(), time);
      return text;
    }
    // "scriptClose 0.65: inside a modal loop: ..." or "scriptClose 0.65: not carried out: ...".
    std::string report() const {
      std::string key = word();
      key[0] = static_cast<char>(key[0] - 'a' + 'A');
      char text[48];
      std::snprintf(text, sizeof text, " %.2f: ", time);
      return "script" + key + text + (carriedOut() ? where : "not carried out: " + whyNot);
    }
    const char* word() const {
      return kind == ScriptEvent::Kind::Close ? "close" : kind == ScriptEvent::Kind::Unload ? "unload" : "exit";
    }
  };

  HostTimer(IdleClock& idle, const EditorHost& window, Plugin& plugin, AudioThread& audio, Watchdog& watchdog)
      : idle_(idle), window_(window), plugin_(plugin), audio_(audio), watchdog_(watchdog) {}
  static void tick(void* timer) { static_cast<HostTimer*>(timer)->run(); }
  // Whether the timer plays a script line of that kind.
  static bool plays(ScriptEvent::Kind kind) {
    return kind == ScriptEvent::Kind::Close || kind == ScriptEvent::Kind::Unload || kind == ScriptEvent::Kind::Exit;
  }
  // The line has come; it waits for the timer, unless the editor has been closed already.
  void arm(const ScriptEvent& e) {
    lines_.push_back({e.kind, e.time, "", ""});
    if (!closedBy_.empty()) refuseWaitingCloses();
  }
  // The line is never played: the script stopped at an unload before it.
  void notPlayed(const ScriptEvent& e) {
    lines_.push_back({e.kind, e.time, "", "nothing of the script is played after the " + closedBy_});
  }
  // The run has ended: the lines still waiting were not carried out.
  void finish() {
    for (Line& line : lines_)
      if (line.waiting())
        line.whyNot = line.kind == ScriptEvent::Kind::Exit
                          ? "no tick of the host's timer came after it"
                          : "no tick of the host's timer came inside a modal loop of the editor after it";
  }
  // Prints each line's report, and an error for each line not carried out; 1 when there is
  // one, else 0.
  int print() const {
    int status = 0;
    for (const Line& line : lines_) {
      std::printf("%s\n", line.report().c_str());
      if (!line.carriedOut()) status = fail("the " + line.name() + " was not carried out: " + line.whyNot);
    }
    return status;
  }
  bool editorClosed() const { return !closedBy_.empty(); }
  bool unloaded() const { return unloaded_; }

 private:
  // A close or unload line still waiting has no editor left to close.
  void refuseWaitingCloses() {
    for (Line& line : lines_)
      if (line.kind != ScriptEvent::Kind::Exit && line.waiting())
        line.whyNot = "the editor had been closed by the " + closedBy_;
  }
  // What the modal loop this tick runs inside shows, on one line.
  std::string shown() const {
    std::string what = window_.modalLoopShown();
    std::replace(what.begin(), what.end(), '\n', ' ');
    std::erase(what, '\r');
    return what;
  }

  void run() {
    const bool inside = window_.deliveringInput();
    for (Line& line : lines_) {
      if (!line.waiting()) continue;
      if (line.kind != ScriptEvent::Kind::Exit && !inside) continue;
      const std::string what = inside ? shown() : "";
      line.where = !inside ? "outside any modal loop" : what.empty() ? "inside a modal loop" : "inside a modal loop: " + what;
      if (line.kind == ScriptEvent::Kind::Exit) {
        for (Line& other : lines_)
          if (other.waiting()) other.whyNot = "the " + line.name() + " came first";
        const int status = print();
        std::fflush(stdout);
        std::exit(status);
      }
      if (line.kind == ScriptEvent::Kind::Unload) {
        audio_.stop();
        watchdog_.audioStoppedInside(what, line.name());
        plugin_.dispatch(effStopProcess);
        plugin_.dispatch(effMainsChanged, 0, 0);
      }
      plugin_.dispatch(effEditClose);
      if (line.kind == ScriptEvent::Kind::Unload) {
        plugin_.closeEffect();
        unloaded_ = true;
      }
      closedBy_ = line.name();
      refuseWaitingCloses();
    }
    idle_.idle();
  }

  IdleClock& idle_;
  const EditorHost& window_;
  Plugin& plugin_;
  AudioThread& audio_;
  Watchdog& watchdog_;
  std::vector<Line> lines_;
  std::string closedBy_;  // the line that closed the editor ("close at 0.65"), once one has
  bool unloaded_ = false;
};

}  // namespace

int runEdit(const EditOptions& options) {
  std::vector<ScriptEvent> script;
  if (!options.events.empty()) {
    std::string text, error;
    if (!platform::readTextFile(options.events, text)) return fail("cannot read " + options.events);
    if (!parseScript(text, script, error)) return fail(options.events + ": " + error);
  }

  const RenderOptions& audio = options.audio;
  HostState& host = hostState();
  host.sampleRate = audio.rate;
  host.blockSize = audio.block;
  Plugin plugin;
  std::string error;
  std::atexit(renderOnAtExit);
  if (!startPlugin(plugin, audio, audio.rate, error)) return fail(error);
  if (!(plugin.effect()->flags & effFlagsHasEditor)) return fail("the effect declares no editor");

  ERect* rect = nullptr;
  if (plugin.dispatch(effEditGetRect, 0, 0, &rect) == 0 || !rect) return fail("the effect gave no editor rectangle");
  std::printf("editorRect: left %d top %d right %d bottom %d\n", rect->left, rect->top, rect->right, rect->bottom);

  // Open and close first, as often as asked, in one host window: each time the editor's
  // window must go with it.
  int windowsLeft = 0;
  if (options.cycles > 0) {
    EditorHost cycle(*rect);
    if (!cycle.valid()) return fail("cannot make the host's window");
    for (int i = 0; i < options.cycles; ++i) {
      plugin.dispatch(effEditOpen, 0, 0, cycle.parent());
      plugin.dispatch(effEditIdle);
      cycle.pump();
      plugin.dispatch(effEditClose);
      cycle.pump();
      if (cycle.attached()) ++windowsLeft;
    }
  }
  if (options.cycles > 0) std::printf("cycles: %d\n", options.cycles);
#if !defined(_WIN32)
  if (options.cycles > 0) std::printf("editorWindowsLeft: %d\n", windowsLeft);
#endif

  const double end = std::max(audio.seconds, script.empty() ? 0.0 : script.back().time);
  host.playing = true;
  // Room for a slow opening and for a script that a busy machine held back.
  Levels levels(options.levelStep, end + 30.0, audio.rate);
  AudioThread audioThread(plugin, audio, audio.rate, levels);
  host.recordingThread = std::this_thread::get_id();
  host.recordAutomations = true;
  const long begun = host.beginEditCalls, ended = host.endEditCalls;

  EditorHost window(*rect);
  if (!window.valid()) return fail("cannot make the host's window");
  IdleClock idle(plugin);
  const Clock::time_point opening = Clock::now();
  auto watchdog = std::make_unique<Watchdog>(idle, audioThread, opening);
  if (plugin.dispatch(effEditOpen, 0, 0, window.parent()) == 0 || !window.attached()) {
    host.recordAutomations = false;
    plugin.dispatch(effEditClose);
    return fail("the editor did not open a window in the host's window");
  }
  size_t nextEvent = 0;
  int unplayed = 0;
  const Clock::time_point t0 = Clock::now();
  ScriptClock clock(audio.rate, audioThread.next());
  // Opening as the user waits for it: the open call, the first idle and its paint. From then
  // on the host window's timer idles the editor.
  idle.idle();
  window.pump();
  const double openSeconds = std::chrono::duration<double>(Clock::now() - opening).count();
  const long paintsBefore = window.paints();
  HostTimer timer(idle, window, plugin, audioThread, *watchdog);
  window.setTimer(static_cast<int>(kIdlePeriod.count()), &HostTimer::tick, &timer);
  for (long tick = 1;; ++tick) {
    watchdog->loopPassed();
    for (; nextEvent < script.size() && script[nextEvent].time <= clock.at(audioThread.next()); ++nextEvent) {
      watchdog->played(script[nextEvent]);
      if (HostTimer::plays(script[nextEvent].kind))
        timer.arm(script[nextEvent]);
      else if (script[nextEvent].kind == ScriptEvent::Kind::Controller)
        audioThread.send(script[nextEvent].midi);
      else if (!window.play(script[nextEvent]))
        ++unplayed;
      clock.delivered(script[nextEvent].time, audioThread.next());
    }
    window.pump();
    if (timer.unloaded()) break;  // no audio, no editor: the rest of the script has nothing to play on
    if (clock.at(audioThread.next()) >= end && nextEvent >= script.size()) break;
    std::this_thread::sleep_until(t0 + tick * kIdlePeriod);
  }
  const double ranSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  window.setTimer(0, nullptr, nullptr);
  for (; nextEvent < script.size(); ++nextEvent)
    if (HostTimer::plays(script[nextEvent].kind)) timer.notPlayed(script[nextEvent]);
  timer.finish();
  const long paints = window.paints() - paintsBefore;

  int status = 0;
  if (!options.screenshot.empty()) {
    if (window.screenshot(options.screenshot))
      std::printf("screenshot: %s\n", options.screenshot.c_str());
    else
      status = fail("cannot write the screenshot " + options.screenshot);
  }
  if (!timer.editorClosed()) plugin.dispatch(effEditClose);
  watchdog.reset();  // it also watched the screenshot and the close
  host.recordAutomations = false;
  audioThread.stop();
  host.playing = false;
  plugin.dispatch(effStopProcess);
  plugin.dispatch(effMainsChanged, 0, 0);
  for (const int index : options.reportParams)
    if (plugin.effect() && index < plugin.effect()->numParams)
      std::printf("param.%d: %.6f\n", index, plugin.effect()->getParameter(plugin.effect(), index));
#if defined(QHOST_LEAK_CHECK)
  // The editors opened are closed: what they allocated must be gone. Checked while the
  // library is loaded, so what it keeps for its lifetime (font and drawing caches) is still
  // reachable and not taken for a leak when it unloads.
  std::fflush(stdout);
  __lsan_do_leak_check();
#endif
  plugin.close();

  for (const auto& [index, value] : host.automations) std::printf("automate: %d %.6f\n", index, value);
  std::printf("automateCalls: %zu\n", host.automations.size());
  std::printf("beginEdit: %ld\nendEdit: %ld\n", host.beginEditCalls - begun, host.endEditCalls - ended);
  std::printf("audioBlocks: %ld\n", audioThread.blocks());
  std::printf("idleCalls: %zu\n", idle.times().size());
  std::printf("openMs: %.1f\n", openSeconds * 1000.0);
  std::printf("idleMedianUs: %.1f\n", median(idle.times()));
  std::printf("idleMaxUs: %.1f\n", idle.longestUs());
  std::printf("paintsPerSecond: %.1f\n", ranSeconds > 0.0 ? static_cast<double>(paints) / ranSeconds : 0.0);
  if (window.messagesAnswered() >= 0) std::printf("messagesAnswered: %d\n", window.messagesAnswered());
  if (unplayed > 0) std::printf("eventsNotPlayed: %d\n", unplayed);
  // A script whose close, unload or exit was not made as written tests nothing it names.
  if (timer.print() != 0) status = 1;
  std::printf("scriptHeldBackMs: %.1f\n", clock.heldBackSeconds() * 1000.0);
  levels.print(clock);
  return status;
}

}  // namespace qhost
