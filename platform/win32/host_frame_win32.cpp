// Windows host frame for the tools: a top-level window with the host's timer, the message
// pump, scripted answers of menus and message boxes, a capture of the screen over it and the
// process's GDI and USER object counts.
#include <windows.h>
#include <psapi.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/host_frame.h"

namespace platform {
namespace {

constexpr const char* kFrameClass = "QuorvaneHostFrame";

// Answers the next pop-up menu the way a user does at the keyboard, from another thread
// while the GUI thread is inside the menu's loop: once the menu is shown, Down as often as
// the answer counts (the answer is the item's place among the menu's items; the editor's
// patch and voices menus number their items so) and Enter, or Escape for 0.
DWORD WINAPI answerMenu(LPVOID parameter) {
  const int answer = static_cast<int>(reinterpret_cast<INT_PTR>(parameter));
  HWND menu = nullptr;
  for (int i = 0; i < 300; ++i, Sleep(10)) {
    menu = FindWindowA("#32768", nullptr);
    if (menu && IsWindowVisible(menu)) break;
    menu = nullptr;
  }
  if (!menu) return 0;
  Sleep(50);
  if (answer <= 0) {
    PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    return 0;
  }
  for (int k = 0; k < answer; ++k) PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
  return 0;
}

// The search for a dialog (class "#32770") of this process shown now, other than `skip`:
// `found` stays null when there is none.
struct DialogSearch {
  HWND skip = nullptr;
  HWND found = nullptr;
};

BOOL CALLBACK findDialog(HWND hwnd, LPARAM search) {
  auto* s = reinterpret_cast<DialogSearch*>(search);
  char name[16] = {};
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  if (hwnd == s->skip || process != GetCurrentProcessId() || !IsWindowVisible(hwnd)) return TRUE;
  if (GetClassNameA(hwnd, name, sizeof name) == 0 || std::strcmp(name, "#32770") != 0) return TRUE;
  s->found = hwnd;
  return FALSE;
}

// One scripted answer of a message box, pressed from another thread while the GUI thread is
// inside the box's loop. Answers wait for the one before them, so each takes the next box.
struct MessageAnswerJob {
  HANDLE previous = nullptr;                     // the thread of the answer before, or null
  const MessageAnswerJob* previousJob = nullptr;  // and its job (the box it pressed)
  bool ok = true;
  HWND pressed = nullptr;                        // the box this one pressed
  volatile LONG* answered = nullptr;             // counts the boxes pressed
  volatile LONG* stopping = nullptr;             // set when the frame goes
  volatile LONG* ticks = nullptr;                // counts the host's timer ticks
  volatile LONG* timing = nullptr;               // set while the host's timer runs
};

// Waits up to 10 s for a box other than the one the answer before pressed, and, while the
// host's timer runs, for a tick of it inside the box (what the host does from its timer, a
// close of the editor, comes before the answer, as while a user reads the box); then presses
// its OK or Cancel button (OK where the box has no Cancel) and waits until the box has gone.
DWORD WINAPI answerMessage(LPVOID parameter) {
  auto* job = static_cast<MessageAnswerJob*>(parameter);
  DialogSearch search;
  if (job->previous) {
    WaitForSingleObject(job->previous, INFINITE);
    search.skip = job->previousJob->pressed;
  }
  for (int i = 0; i < 1000 && !search.found && !*job->stopping; ++i) {
    if (search.skip && !IsWindow(search.skip)) search.skip = nullptr;
    EnumWindows(findDialog, reinterpret_cast<LPARAM>(&search));
    if (!search.found) Sleep(10);
  }
  if (!search.found) return 0;
  const LONG seen = *job->ticks;
  for (int i = 0; i < 1000 && *job->timing && *job->ticks == seen && !*job->stopping; ++i) Sleep(10);
  Sleep(50);  // as a user reads it
  int button = job->ok ? IDOK : IDCANCEL;
  if (!GetDlgItem(search.found, button)) button = IDOK;
  PostMessageA(search.found, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(search.found, button)));
  job->pressed = search.found;
  InterlockedIncrement(job->answered);
  for (int i = 0; i < 1000 && IsWindow(search.found) && !*job->stopping; ++i) Sleep(10);
  return 0;
}

// What a modal loop of the calling thread shows: its visible pop-up menu (class "#32768") or
// dialog (class "#32770"), a file dialog (one with the file name box, cmb13 or edt1) named by
// its title, a message box by its text (the static 0xFFFF), a question when it has Cancel.
BOOL CALLBACK nameShown(HWND hwnd, LPARAM shown) {
  auto& what = *reinterpret_cast<std::string*>(shown);
  char name[16] = {};
  if (!IsWindowVisible(hwnd) || GetClassNameA(hwnd, name, sizeof name) == 0) return TRUE;
  if (std::strcmp(name, "#32768") == 0) {
    what = "pop-up menu";
    return FALSE;
  }
  if (std::strcmp(name, "#32770") != 0) return TRUE;
  char text[1024] = {};
  constexpr int kFileNameCombo = 0x47C, kFileNameEdit = 0x480, kMessageText = 0xFFFF;
  if (GetDlgItem(hwnd, kFileNameCombo) || GetDlgItem(hwnd, kFileNameEdit)) {
    GetWindowTextA(hwnd, text, sizeof text);
    what = std::string("file dialog \"") + text + "\"";
  } else {
    if (HWND message = GetDlgItem(hwnd, kMessageText)) GetWindowTextA(message, text, sizeof text);
    what = std::string(GetDlgItem(hwnd, IDCANCEL) ? "question" : "message box") + " \"" + text + "\"";
  }
  return FALSE;
}

// What the windows of the editor's library tell through their properties (gui_win32.cpp).
constexpr const char* kObjectCountsProp = "QuorvaneObjectCounts";
constexpr const char* kForeignCallsProp = "QuorvaneForeignCalls";
using OwnCountsFn = void (*)(long&, long&);

struct ChildWindows {
  int count = 0;
  long foreignCalls = 0;
};

BOOL CALLBACK countChild(HWND hwnd, LPARAM sums) {
  auto* c = reinterpret_cast<ChildWindows*>(sums);
  ++c->count;
  c->foreignCalls += static_cast<long>(reinterpret_cast<uintptr_t>(GetPropA(hwnd, kForeignCallsProp)));
  return TRUE;
}

class WinHostFrame final : public HostFrame {
 public:
  explicit WinHostFrame(HWND hwnd) : hwnd_(hwnd) {
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~WinHostFrame() override {
    setTimer(0, nullptr, nullptr);
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
    pump();
    InterlockedExchange(&stopping_, 1);
    for (Answer& a : answers_) {
      WaitForSingleObject(a.thread, INFINITE);
      CloseHandle(a.thread);
    }
  }
  void* parentHandle() override { return hwnd_; }
  void pump() override {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_PAINT && msg.hwnd != hwnd_ && IsChild(hwnd_, msg.hwnd)) ++paints_;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  void setTimer(int periodMs, void (*tick)(void*), void* context) override {
    KillTimer(hwnd_, kTimerId);
    tick_ = tick;
    tickContext_ = context;
    InterlockedExchange(&timing_, tick ? 1 : 0);
    if (tick) SetTimer(hwnd_, kTimerId, static_cast<UINT>(periodMs > 0 ? periodMs : 1), nullptr);
  }
  long paintsDelivered() const override { return paints_; }
  int messagesAnswered() const override { return static_cast<int>(answered_); }
  // The host's timer message.
  void tick() {
    if (tick_) tick_(tickContext_);
    InterlockedIncrement(&ticks_);
  }
  bool sendInput(const FrameInput& in) override {
    HWND child = GetWindow(hwnd_, GW_CHILD);
    if (!child) return false;
    const LPARAM point = MAKELPARAM(static_cast<WORD>(in.point.x), static_cast<WORD>(in.point.y));
    WPARAM keys = (in.modifiers.shift ? MK_SHIFT : 0) | (in.modifiers.control ? MK_CONTROL : 0);
    // The editor handles the event before SendMessage returns.
    const auto send = [this](HWND to, UINT message, WPARAM wParam, LPARAM lParam) {
      delivering_ = true;
      SendMessageA(to, message, wParam, lParam);
      delivering_ = false;
    };
    switch (in.kind) {
      case FrameInput::Kind::MouseDown: {
        buttonHeld_ = true;
        HANDLE answering = menuAnswer_ < 0 ? nullptr
            : CreateThread(nullptr, 0, answerMenu, reinterpret_cast<LPVOID>(static_cast<INT_PTR>(menuAnswer_)), 0, nullptr);
        menuAnswer_ = -1;
        send(child, WM_LBUTTONDOWN, keys | MK_LBUTTON, point);
        if (answering) {
          WaitForSingleObject(answering, 5000);
          CloseHandle(answering);
        }
        break;
      }
      case FrameInput::Kind::MouseMove:
        send(child, WM_MOUSEMOVE, keys | (buttonHeld_ ? MK_LBUTTON : 0), point);
        break;
      case FrameInput::Kind::MouseUp:
        buttonHeld_ = false;
        send(child, WM_LBUTTONUP, keys, point);
        break;
      case FrameInput::Kind::Key: {
        HWND focus = GetFocus();
        send(focus ? focus : child, WM_KEYDOWN, static_cast<WPARAM>(in.code), 1);
        break;
      }
      case FrameInput::Kind::Text: {
        HWND focus = GetFocus();
        if (!focus || focus == child) return false;
        for (unsigned char c : in.text) send(focus, WM_CHAR, c, 1);
        break;
      }
      case FrameInput::Kind::MenuAnswer:
        // Taken by the menu the next press opens.
        menuAnswer_ = in.code;
        return true;
      case FrameInput::Kind::MessageAnswer:
        queueMessageAnswer(in.code != 0);
        return true;
    }
    pump();
    return !in.modifiers.alt;
  }
  bool deliveringInput() const override { return delivering_; }
  std::string modalLoopShown() const override {
    std::string shown;
    if (delivering_) EnumThreadWindows(GetCurrentThreadId(), nameShown, reinterpret_cast<LPARAM>(&shown));
    return shown;
  }
  int childWindowCount() override { return children().count; }
  long foreignThreadCalls() override { return children().foreignCalls; }
  bool editorObjectCounts(GuiHandleCounts& counts) override {
    HWND child = GetWindow(hwnd_, GW_CHILD);
    HANDLE prop = child ? GetPropA(child, kObjectCountsProp) : nullptr;
    if (!prop) return false;
    OwnCountsFn fn = nullptr;
    std::memcpy(&fn, &prop, sizeof fn);
    counts = {};
    fn(counts.ownGdi, counts.ownUser);
    return true;
  }
  std::unique_ptr<Bitmap> captureClient() override {
    RECT client;
    GetClientRect(hwnd_, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd_, &origin);
    const int w = client.right, h = client.bottom;
    auto bitmap = Bitmap::create(w, h);
    if (!bitmap) return nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP copy = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, copy);
    BitBlt(memory, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // rows from the top, as the bitmap keeps them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int rows = GetDIBits(memory, copy, 0, static_cast<UINT>(h), bitmap->row(0), &info, DIB_RGB_COLORS);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(copy);
    if (rows != h) return nullptr;
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = bitmap->row(y);
      for (int x = 0; x < w; ++x) row[x * 4 + 3] = 0xFF;
    }
    return bitmap;
  }

 private:
  ChildWindows children() const {
    ChildWindows c;
    EnumChildWindows(hwnd_, countChild, reinterpret_cast<LPARAM>(&c));
    return c;
  }

  // Starts the thread that answers the next box not yet answered.
  void queueMessageAnswer(bool ok) {
    auto job = std::make_unique<MessageAnswerJob>();
    job->ok = ok;
    job->answered = &answered_;
    job->stopping = &stopping_;
    job->ticks = &ticks_;
    job->timing = &timing_;
    if (!answers_.empty()) {
      job->previous = answers_.back().thread;
      job->previousJob = answers_.back().job.get();
    }
    HANDLE thread = CreateThread(nullptr, 0, answerMessage, job.get(), 0, nullptr);
    if (thread) answers_.push_back({thread, std::move(job)});
  }

  static constexpr UINT_PTR kTimerId = 1;
  struct Answer {
    HANDLE thread;
    std::unique_ptr<MessageAnswerJob> job;
  };
  HWND hwnd_;
  bool buttonHeld_ = false;
  int menuAnswer_ = -1;  // none
  void (*tick_)(void*) = nullptr;
  void* tickContext_ = nullptr;
  long paints_ = 0;
  volatile LONG answered_ = 0;
  volatile LONG stopping_ = 0;
  volatile LONG ticks_ = 0;
  volatile LONG timing_ = 0;
  bool delivering_ = false;
  std::vector<Answer> answers_;
};

LRESULT CALLBACK frameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) return 0;  // the tool closes it
  if (message == WM_TIMER) {
    if (auto* frame = reinterpret_cast<WinHostFrame*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA))) frame->tick();
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

std::unique_ptr<HostFrame> HostFrame::create(const std::string& title, int width, int height, Point origin) {
  HINSTANCE module = GetModuleHandleA(nullptr);
  static const bool registered = [module] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = frameProc;
    wc.hInstance = module;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kFrameClass;
    return RegisterClassA(&wc) != 0;
  }();
  if (!registered) return nullptr;
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_CLIPCHILDREN;
  RECT outer{origin.x, origin.y, origin.x + width, origin.y + height};
  AdjustWindowRect(&outer, style, FALSE);
  HWND hwnd = CreateWindowExA(0, kFrameClass, title.c_str(), style, outer.left, outer.top, outer.right - outer.left,
                              outer.bottom - outer.top, nullptr, nullptr, module, nullptr);
  if (!hwnd) return nullptr;
  auto frame = std::make_unique<WinHostFrame>(hwnd);
  frame->pump();
  return frame;
}

namespace detail {
void ownGuiObjects(long& gdi, long& user);  // gui_win32.cpp
}

GuiHandleCounts guiHandleCounts() {
  GuiHandleCounts counts;
  counts.systemGdi = static_cast<long>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
  counts.systemUser = static_cast<long>(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));
  detail::ownGuiObjects(counts.ownGdi, counts.ownUser);
  return counts;
}

[[noreturn]] void exitNow(int status) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));  // not reached
}

long long processMemoryInUse() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
    return 0;
  return static_cast<long long>(counters.PrivateUsage);
}

}  // namespace platform
