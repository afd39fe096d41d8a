#include "editor/quorvane_window.h"

#include <atomic>
#include <utility>

#include "editor/quorvane_vstview.h"
#include "gui/cauguicanvas.h"
#include "platform/gui.h"

namespace {
// Editors open in this process (all instances of the library).
std::atomic<int> gOpenWindows{0};
}  // namespace

Quorvane_Window::Quorvane_Window(Quorvane_VSTEdit& plugin, const char* windowClass)
    : ParameterEditor(&plugin), plugin_(plugin), windowClass_(windowClass ? windowClass : kEffectClass) {}

Quorvane_Window::~Quorvane_Window() {
  close();
  deleteClosedViews(true);
}

int Quorvane_Window::openWindowCount() { return gOpenWindows.load(std::memory_order_relaxed); }

bool Quorvane_Window::getRect(ERect** rect) {
  static ERect r{0, 0, kHeight, kWidth};
  if (!rect) return false;
  *rect = &r;
  return true;
}

bool Quorvane_Window::open(void* parentWindow) {
  close();
  platform::WindowOptions options;
  options.className = windowClass_;
  options.width = kWidth;
  options.height = kHeight;
  window_ = platform::Window::create(parentWindow, options);
  if (!window_) return false;
  counted_ = true;
  gOpenWindows.fetch_add(1, std::memory_order_relaxed);
  AEffEditor::open(parentWindow);
  // The view loads every control from the plug-in; changes marked before are older.
  takeChangedParameters([](int) {});
  int width = 0, height = 0;
  // Building shows a box when an image cannot be loaded; a close from inside it comes once
  // the view stands.
  opening_ = true;
  view_ = std::make_unique<Quorvane_VSTView>(plugin_, window_.get(), &width, &height);
  opening_ = false;
  if (std::exchange(closedWhileOpening_, false)) {
    close();
    return false;
  }
  window_->takeFocus();
  return true;
}

void Quorvane_Window::close() {
  if (opening_) {
    closedWhileOpening_ = true;
    return;
  }
  if (view_) {
    view_->close();
    // Closed from inside an event or a box of the view: the code handling it returns through
    // the view and the window, which therefore stay (the window no longer in the host's).
    if (view_->canvas()->inUse()) {
      window_->destroyNative();
      closed_.push_back({std::move(window_), std::move(view_)});
    }
  }
  view_.reset();
  window_.reset();
  deleteClosedViews(false);
  if (counted_) {
    counted_ = false;
    gOpenWindows.fetch_sub(1, std::memory_order_relaxed);
  }
  AEffEditor::close();
}

void Quorvane_Window::idle() {
  deleteClosedViews(false);
  if (!view_) return;
  drainChanges();
  view_->idle();
}

void Quorvane_Window::deleteClosedViews(bool all) {
  std::erase_if(closed_, [all](const Closed& c) { return all || !c.view->canvas()->inUse(); });
}

void Quorvane_Window::drainChanges() {
  takeChangedParameters([this](int index) { view_->hostValue(index, plugin_.getParameter(index)); });
}
