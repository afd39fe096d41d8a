// Headless host frame for the tools: a headless::HostWindow whose timer runs and whose editor
// window is painted by the pump, and read back as the screen.
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Either the clang feature test above or the gcc macros below can set this, and either one makes
// processMemoryInUse read the sanitizer runtime's count instead of mallinfo2.
#define QV_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SANITIZER_ALLOCATOR 1
#endif
#if defined(QV_SANITIZER_ALLOCATOR)
// The sanitizer runtimes' own count (gcc ships no header that declares it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "platform/headless_gui.h"
#include "platform/host_frame.h"

namespace platform {
namespace {

// The editor's driver is reached through host_.child, which this class never assigns itself, so
// every query below returns an empty answer (null, 0, false or -1) while no child is attached.
class HeadlessHostFrame final : public HostFrame {
 public:
  explicit HeadlessHostFrame(Point origin) { host_.screenOrigin = origin; }
  // The handle is the HostWindow itself; code given it can attach the child driver and set the
  // modal-loop text that modalLoopShown reads back.
  void* parentHandle() override { return &host_; }
  // Each pump runs the timer callback first and then asks the child to paint; paints_ grows only
  // when paint reports true.
  void pump() override {
    if (host_.idle) host_.idle(host_.idleContext);
    if (host_.child && host_.child->paint()) ++paints_;
  }
  // The period is ignored, so the callback runs once per pump; a null tick also clears the
  // context.
  void setTimer(int, void (*tick)(void*), void* context) override {
    host_.idle = tick;
    host_.idleContext = tick ? context : nullptr;
  }
  long paintsDelivered() const override { return paints_; }
  int messagesAnswered() const override { return -1; }
  // delivering_ is true only while deliver runs, so code reached from the child can tell through
  // deliveringInput that it runs inside sendInput.
  bool sendInput(const FrameInput& in) override {
    headless::WindowDriver* w = host_.child;
    if (!w) return false;
    delivering_ = true;
    const bool given = deliver(*w, in);
    delivering_ = false;
    return given;
  }
  bool deliveringInput() const override { return delivering_; }
  std::string modalLoopShown() const override { return host_.modalLoop ? host_.modalLoop : ""; }
  // The frame counts as one window plus one per edit box of the editor.
  int childWindowCount() override { return host_.child ? 1 + host_.child->editBoxCount() : 0; }
  long foreignThreadCalls() override { return host_.child ? host_.child->foreignThreadCalls() : 0; }
  bool editorObjectCounts(GuiHandleCounts& counts) override {
    if (!host_.child) return false;
    counts = {};
    counts.ownUser = host_.child->libraryObjectCount();
    return true;
  }
  // Copies row by row, width*4 bytes each, so a screen 100 pixels wide moves 400 bytes a row.
  std::unique_ptr<Bitmap> captureClient() override {
    if (!host_.child) return nullptr;
    const Bitmap& screen = host_.child->screen();
    auto copy = Bitmap::create(screen.width(), screen.height());
    if (!copy) return nullptr;
    for (int y = 0; y < screen.height(); ++y)
      std::copy(screen.row(y), screen.row(y) + screen.width() * 4, copy->row(y));
    return copy;
  }

 private:
  // Every kind but Text counts as taken; Text returns what typeText reports, and a MessageAnswer
  // treats any nonzero code as yes.
  static bool deliver(headless::WindowDriver& w, const FrameInput& in) {
    switch (in.kind) {
      case FrameInput::Kind::MouseDown: w.mouseDown(in.point, in.modifiers); return true;
      case FrameInput::Kind::MouseMove: w.mouseMove(in.point, in.modifiers); return true;
      case FrameInput::Kind::MouseUp: w.mouseUp(in.point, in.modifiers); return true;
      case FrameInput::Kind::Key: w.key(in.code, in.modifiers); return true;
      case FrameInput::Kind::Text: return w.typeText(in.text);
      case FrameInput::Kind::MenuAnswer: w.queueMenuAnswer(in.code); return true;
      case FrameInput::Kind::MessageAnswer: w.queueMessageAnswer(in.code != 0); return true;
    }
    return false;
  }

  headless::HostWindow host_;
  long paints_ = 0;
  bool delivering_ = false;
};

}  // namespace

// Only the origin is kept; the name and size are ignored.
std::unique_ptr<HostFrame> HostFrame::create(const std::string&, int, int, Point origin) {
  return std::make_unique<HeadlessHostFrame>(origin);
}

// Counts the headless library's open windows, edit boxes and menus, summed across every frame.
GuiHandleCounts guiHandleCounts() {
  GuiHandleCounts counts;
  counts.ownUser = headless::openWindowCount() + headless::openEditBoxCount() + headless::openMenuCount();
  return counts;
}

long long processMemoryInUse() {
#if defined(QV_SANITIZER_ALLOCATOR)
  // The sanitizer's allocator serves every malloc; the blocks freed that it keeps back for a
  // while do not count here.
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  // uordblks counts bytes in use in the heap arenas and hblkhd bytes in separately mapped blocks;
  // together they give the live allocation.
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

// Ends the process at once, without atexit handlers or flushing stdio buffers.
[[noreturn]] void exitNow(int status) { std::_Exit(status); }

}  // namespace platform
