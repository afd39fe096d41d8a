// Windows implementation of the GUI services: DIB sections and memory device contexts,
// GDI pens, brushes, fonts, regions and DrawText, AlphaBlend from msimg32 bound by name at
// run time, the editor's child window, pop-up menus, the EDIT control and the common file
// dialogs.
#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "platform/gui.h"
#include "platform/textfile.h"

namespace platform {
namespace {

// The one place where a toolkit colour 0xRRGGBB becomes a COLORREF (0x00BBGGRR).
COLORREF toColorRef(Colour c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

RECT toRECT(const Rect& r) { return {r.x, r.y, r.x + r.w, r.y + r.h}; }

// This library's module (the plug-in DLL, or the program itself in the tools).
HINSTANCE thisModule() {
  // Found once, from the address of this function, so it names the module holding this code and
  // not the process's executable; the unchanged-refcount flag adds no reference, so nothing has to
  // be released.
  static HINSTANCE module = [] {
    HMODULE m = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&thisModule), &m);
    return m;
  }();
  return module;
}

// The GDI and USER objects this code holds, counted by the code itself: Wine answers
// GetGuiResources with 0, so leak checks under Wine read these.
long gOwnGdi = 0;
long gOwnUser = 0;
// Wraps a create call: a non-null handle is counted and passed through, and a failed create (null)
// is not counted.
template <class H>
H madeGdi(H h) {
  if (h) ++gOwnGdi;
  return h;
}
// The count drops only when the delete succeeds, so an object that could not be deleted stays
// counted.
void deleteGdi(HGDIOBJ h) {
  if (h && DeleteObject(h)) --gOwnGdi;
}
void deleteDC(HDC dc) {
  if (dc && DeleteDC(dc)) --gOwnGdi;
}
template <class H>
H madeUser(H h) {
  if (h) ++gOwnUser;
  return h;
}
// Windows and edit boxes count as USER objects; like the GDI helpers, a failed destroy leaves the
// count unchanged.
void destroyWindow(HWND hwnd) {
  if (hwnd && DestroyWindow(hwnd)) --gOwnUser;
}

// Window properties through which a host in the same process reads what this library's
// windows know: the function giving this library's own object counts, and the calls a
// window received from a thread other than its own.
constexpr const char* kObjectCountsProp = "QuorvaneObjectCounts";
constexpr const char* kForeignCallsProp = "QuorvaneForeignCalls";
// Matches OwnCountsFn; each window stores its address in a property, so a host calling through it
// reads this library's counters rather than its own copy's.
void ownCounts(long& gdi, long& user) {
  gdi = gOwnGdi;
  user = gOwnUser;
}
using OwnCountsFn = void (*)(long&, long&);
// The count is kept in the property's pointer-sized value itself: an absent property reads as 0,
// so the first foreign call stores 1, the next 2.
void countForeignCall(HWND hwnd) {
  if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) return;
  const auto n = reinterpret_cast<uintptr_t>(GetPropA(hwnd, kForeignCallsProp));
  SetPropA(hwnd, kForeignCallsProp, reinterpret_cast<HANDLE>(n + 1));
}

// AlphaBlend, bound once by name: a system without msimg32 draws no images.
using AlphaBlendFn = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
// The library is never freed, so the pointer stays valid for the process; null when msimg32 or its
// export is missing, and blend then draws nothing.
AlphaBlendFn alphaBlend() {
  static AlphaBlendFn fn = [] {
    HMODULE lib = LoadLibraryA("msimg32.dll");
    return lib ? reinterpret_cast<AlphaBlendFn>(reinterpret_cast<void*>(GetProcAddress(lib, "AlphaBlend")))
               : nullptr;
  }();
  return fn;
}

// Sets an existing region to the union of a Region's rectangles.
void fillRegion(HRGN target, HRGN scratch, const Region& region) {
  // The target is emptied first so no earlier clip survives; each rectangle is set into scratch
  // and OR'd in, and an empty Region gives an empty region.
  SetRectRgn(target, 0, 0, 0, 0);
  for (const Rect& r : region.rects()) {
    SetRectRgn(scratch, r.x, r.y, r.x + r.w, r.y + r.h);
    CombineRgn(target, target, scratch, RGN_OR);
  }
}

// Width 0 lets GDI choose the width matching the height; the font is counted, and null on failure.
HFONT makeFont(const Font& font) {
  return madeGdi(CreateFontA(font.height, 0, 0, 0, font.weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_STRING_PRECIS,
                     CLIP_STROKE_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, font.face.c_str()));
}

// --- bitmap and surface ----------------------------------------------------------------

class DibBitmap final : public Bitmap {
 public:
  // Owns the DIB section; bits points into its memory, which goes away with the handle in the
  // destructor.
  DibBitmap(HBITMAP handle, std::uint8_t* bits, int width, int height)
      : handle_(handle), bits_(bits), width_(width), height_(height) {}
  ~DibBitmap() override { deleteGdi(handle_); }
  int width() const override { return width_; }
  int height() const override { return height_; }
  // Rows are top-down (Bitmap::create gives a negative height) and 4 bytes a pixel, with no
  // padding at 32 bits: width 100, y 3 gives offset 1200.
  std::uint8_t* row(int y) override {
    GdiFlush();  // drawing still queued by GDI lands first
    return bits_ + static_cast<std::size_t>(y) * width_ * 4;
  }
  HBITMAP handle() const { return handle_; }
  // The memory context that holds the bitmap while a surface draws on it (a bitmap can be
  // selected into one context only).
  HDC selectedIn = nullptr;

 private:
  HBITMAP handle_;
  std::uint8_t* bits_;
  int width_, height_;
};

// A context from which a bitmap can be read: the surface's own, or a temporary one.
class SourceContext {
 public:
  // Every Bitmap here comes from Bitmap::create, so it is a DibBitmap. When a surface already
  // holds the bitmap, its context is reused, since a second SelectObject of the same bitmap would
  // fail.
  SourceContext(const Bitmap& b, HDC compatible) : bitmap_(const_cast<DibBitmap&>(static_cast<const DibBitmap&>(b))) {
    if (bitmap_.selectedIn) {
      dc_ = bitmap_.selectedIn;
      return;
    }
    // owned_ is set even when the context could not be made; the destructor checks dc_ as well.
    dc_ = madeGdi(CreateCompatibleDC(compatible));
    if (dc_) old_ = SelectObject(dc_, bitmap_.handle());
    owned_ = true;
  }
  ~SourceContext() {
    if (!owned_ || !dc_) return;
    // The original bitmap is selected back, so the source bitmap is no longer held by the context
    // when it is deleted.
    SelectObject(dc_, old_);
    deleteDC(dc_);
  }
  HDC dc() const { return dc_; }

 private:
  DibBitmap& bitmap_;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
  bool owned_ = false;
};

// Owns the memory context from Surface::create and keeps the target selected in it, marked in
// selectedIn, for its whole life. Pens and brushes are made per call, fonts are cached by face,
// height and weight until destruction, and the clip and scratch regions are reused.
class GdiSurface final : public Surface {
 public:
  GdiSurface(DibBitmap& target, HDC dc) : target_(target), dc_(dc) {
    old_ = SelectObject(dc_, target_.handle());
    target_.selectedIn = dc_;
    // Text is drawn without filling the background behind the glyphs.
    SetBkMode(dc_, TRANSPARENT);
    clip_ = madeGdi(CreateRectRgn(0, 0, 0, 0));
    scratch_ = madeGdi(CreateRectRgn(0, 0, 0, 0));
  }
  // The clip is cleared and the bitmap deselected before the context is deleted; the cached fonts
  // go last, when no context holds them.
  ~GdiSurface() override {
    SelectClipRgn(dc_, nullptr);
    SelectObject(dc_, old_);
    target_.selectedIn = nullptr;
    deleteDC(dc_);
    deleteGdi(clip_);
    deleteGdi(scratch_);
    for (auto& [key, font] : fonts_) deleteGdi(font);
  }
  Bitmap& target() override { return target_; }

  // RECT's right and bottom are exclusive, so exactly w x h pixels are filled; the brush lives for
  // this call only.
  void fillRect(const Rect& r, Colour colour) override {
    if (r.isEmpty()) return;
    HBRUSH brush = madeGdi(CreateSolidBrush(toColorRef(colour)));
    const RECT rc = toRECT(r);
    FillRect(dc_, &rc, brush);
    deleteGdi(brush);
  }

  // Fewer than two points draw nothing; the pen is deselected before it is deleted.
  void drawPolyline(const Point* points, std::size_t count, int width, Colour colour) override {
    if (count < 2) return;
    // A solid pen wider than one pixel has round ends and joins.
    HPEN pen = madeGdi(CreatePen(PS_SOLID, width, toColorRef(colour)));
    HGDIOBJ old = SelectObject(dc_, pen);
    MoveToEx(dc_, points[0].x, points[0].y, nullptr);
    for (std::size_t i = 1; i < count; ++i) LineTo(dc_, points[i].x, points[i].y);
    SelectObject(dc_, old);
    deleteGdi(pen);
  }

  // The font stays in the cache and is only deselected here; format bits outside the known set are
  // dropped before DrawTextA sees them.
  void drawText(const std::string& s, const Rect& r, const Font& font, Colour colour,
                unsigned format) override {
    if (s.empty() || r.isEmpty()) return;
    HFONT hfont = fontFor(font);
    if (!hfont) return;
    HGDIOBJ old = SelectObject(dc_, hfont);
    SetTextColor(dc_, toColorRef(colour));
    RECT rc = toRECT(r);
    const unsigned known = text::kCenter | text::kRight | text::kVCenter | text::kWordBreak |
                           text::kSingleLine | text::kNoPrefix;
    DrawTextA(dc_, s.data(), static_cast<int>(s.size()), &rc, format & known);
    SelectObject(dc_, old);
  }

  // The source cannot also be the target. AC_SRC_ALPHA makes AlphaBlend use each source pixel's
  // alpha, with alpha scaling the whole image (255 keeps it as it is); from and to may differ in
  // size, which stretches.
  void blend(const Bitmap& source, const Rect& from, const Rect& to, std::uint8_t alpha) override {
    AlphaBlendFn fn = alphaBlend();
    if (!fn || from.isEmpty() || to.isEmpty() || &source == &target_) return;
    SourceContext src(source, dc_);
    if (!src.dc()) return;
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    fn(dc_, to.x, to.y, to.w, to.h, src.dc(), from.x, from.y, from.w, from.h, blend);
  }

  // SelectClipRgn takes a copy of clip_, so clip_ can be refilled on the next call; an empty
  // Region clips everything away.
  void setClip(const Region& region) override {
    fillRegion(clip_, scratch_, region);
    SelectClipRgn(dc_, clip_);
  }

  void clearClip() override { SelectClipRgn(dc_, nullptr); }

 private:
  // A font that failed to be made is not cached, so the next call tries again.
  HFONT fontFor(const Font& font) {
    const auto key = std::make_tuple(font.face, font.height, font.weight);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    HFONT made = makeFont(font);
    if (made) fonts_.emplace(key, made);
    return made;
  }

  DibBitmap& target_;
  HDC dc_;
  HGDIOBJ old_ = nullptr;
  HRGN clip_ = nullptr;
  HRGN scratch_ = nullptr;
  std::map<std::tuple<std::string, int, int>, HFONT> fonts_;
};

// --- window ------------------------------------------------------------------------------

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Per class name, the number of live windows that registered it; an entry exists only while its
// count is above zero.
std::map<std::string, int>& classCounts() {
  static std::map<std::string, int> counts;
  return counts;
}

// Cast through int16 so points left of or above the client area, seen during capture, come out
// negative: 0xFFF6 gives -10.
Point pointOf(LPARAM lParam) {
  return {static_cast<std::int16_t>(LOWORD(lParam)), static_cast<std::int16_t>(HIWORD(lParam))};
}

// buttonHeld is set by any of the three buttons; alt is not in wParam and stays unset here.
MouseEvent mouseEvent(WPARAM wParam, LPARAM lParam) {
  MouseEvent e;
  e.point = pointOf(lParam);
  e.buttonHeld = (wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) != 0;
  e.shift = (wParam & MK_SHIFT) != 0;
  e.control = (wParam & MK_CONTROL) != 0;
  return e;
}

// Registers only for the first window of a name, and counts every call: two windows give 2. A
// class that already exists is accepted; on any other failure the entry made by operator[] is
// erased, so no zero count remains.
bool registerClass(const std::string& name) {
  int& count = classCounts()[name];
  if (count == 0) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = thisModule();
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = name.c_str();
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      classCounts().erase(name);
      return false;
    }
  }
  ++count;
  return true;
}

// Called once for each successful registerClass; the class is unregistered when its last window
// goes.
void unregisterIfUnused(const std::string& name) {
  if (--classCounts()[name] == 0) {
    classCounts().erase(name);
    UnregisterClassA(name.c_str(), thisModule());
  }
}

// Its pointer is stored in GWLP_USERDATA so windowProc can route messages to it; as PaintTarget it
// receives the listener's copy calls during WM_PAINT.
class WinWindow final : public Window, private PaintTarget {
 public:
  WinWindow(HWND hwnd, std::string className) : hwnd_(hwnd), className_(std::move(className)) {
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // A function pointer cannot be cast to a HANDLE directly, so its bytes are copied; the
    // static_assert guarantees the sizes match.
    OwnCountsFn counts = ownCounts;
    HANDLE prop = nullptr;
    static_assert(sizeof prop == sizeof counts);
    std::memcpy(&prop, &counts, sizeof prop);
    SetPropA(hwnd_, kObjectCountsProp, prop);
  }
  ~WinWindow() override { destroyNative(); }

  // Properties and the user-data pointer are removed before DestroyWindow, so messages sent while
  // it runs reach DefWindowProc and not this object. hwnd_ becomes null so a second call returns
  // at once, and the class is released even when the window was already destroyed with its parent.
  void destroyNative() override {
    if (!hwnd_) return;
    if (IsWindow(hwnd_)) {
      RemovePropA(hwnd_, kObjectCountsProp);
      RemovePropA(hwnd_, kForeignCallsProp);
      SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
      destroyWindow(hwnd_);
    }
    // A null window would stand for the desktop or every window in the calls below.
    hwnd_ = nullptr;
    unregisterIfUnused(className_);
  }

  void setListener(WindowListener* listener) override { listener_ = listener; }
  void* nativeHandle() const override { return hwnd_; }
  // FALSE: no WM_ERASEBKGND for the area; the paint covers it.
  void invalidate(const Rect& r) override {
    if (!hwnd_) return;
    countForeignCall(hwnd_);
    const RECT rc = toRECT(r);
    InvalidateRect(hwnd_, &rc, FALSE);
  }
  // A foreign call is counted even when the region is empty; the temporary regions are deleted
  // once InvalidateRgn has used them.
  void invalidate(const Region& region) override {
    if (!hwnd_) return;
    countForeignCall(hwnd_);
    if (region.isEmpty()) return;
    HRGN rgn = madeGdi(CreateRectRgn(0, 0, 0, 0));
    HRGN scratch = madeGdi(CreateRectRgn(0, 0, 0, 0));
    fillRegion(rgn, scratch, region);
    InvalidateRgn(hwnd_, rgn, FALSE);
    deleteGdi(scratch);
    deleteGdi(rgn);
  }
  void captureMouse() override {
    if (hwnd_) SetCapture(hwnd_);
  }
  // releasing_ keeps the WM_CAPTURECHANGED that ReleaseCapture sends during the call from
  // reporting a lost capture.
  void releaseMouse() override {
    if (!hwnd_) return;
    releasing_ = true;
    ReleaseCapture();
    releasing_ = false;
  }
  void takeFocus() override {
    if (hwnd_) SetFocus(hwnd_);
  }
  Point clientToScreen(Point p) const override {
    POINT pt{p.x, p.y};
    if (hwnd_) ClientToScreen(hwnd_, &pt);
    return {static_cast<std::int16_t>(pt.x), static_cast<std::int16_t>(pt.y)};
  }

  // hwnd is the window the message came for, kept by the caller: the listener may destroy
  // the native window while it handles the message.
  LRESULT handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Until setListener is given a listener, every message gets default handling.
    if (!listener_) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
      // Moves and size changes are handled here and never reach DefWindowProc.
      case WM_MOVE:
      case WM_SIZE:
        return 0;
      case WM_SETFOCUS:
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        break;
      case WM_SETCURSOR:
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return 1;
      case WM_ERASEBKGND:
        return 0;
      // beforePaint runs before BeginPaint, so anything it invalidates joins this paint. rcPaint
      // {10,20,110,70} reaches onPaint as {10,20,100,50}. paintDC_ is set only between BeginPaint
      // and EndPaint, so copy does nothing outside a paint.
      case WM_PAINT: {
        listener_->beforePaint();
        PAINTSTRUCT ps;
        paintDC_ = BeginPaint(hwnd, &ps);
        if (paintDC_) {
          const RECT& p = ps.rcPaint;
          listener_->onPaint(*this, {p.left, p.top, p.right - p.left, p.bottom - p.top});
        }
        EndPaint(hwnd, &ps);
        paintDC_ = nullptr;
        return 0;
      }
      // The modifiers are read from the keyboard state now, not the state when the key was queued;
      // DefWindowProc still runs after.
      case WM_KEYDOWN:
        listener_->onKeyDown(static_cast<int>(wParam), keyboardModifiers());
        break;
      case WM_MOUSEMOVE:
        listener_->onMouseMove(mouseEvent(wParam, lParam));
        return 0;
      case WM_LBUTTONDOWN:
        listener_->onMouseDown(mouseEvent(wParam, lParam));
        return 0;
      case WM_LBUTTONUP:
        listener_->onMouseUp(mouseEvent(wParam, lParam));
        return 0;
      // lParam names the window gaining the capture. Losses caused by releaseMouse, or by this
      // window taking it again, are not reported.
      case WM_CAPTURECHANGED:
        if (!releasing_ && reinterpret_cast<HWND>(lParam) != hwnd) listener_->onCaptureLost();
        return 0;
      default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }

 private:
  // Copies the rectangle at the same coordinates in the bitmap and the window, so the bitmap is
  // laid out like the client area.
  void copy(const Bitmap& from, const Rect& r) override {
    if (!paintDC_) return;
    SourceContext src(from, paintDC_);
    if (src.dc()) BitBlt(paintDC_, r.x, r.y, r.w, r.h, src.dc(), r.x, r.y, SRCCOPY);
  }

  HWND hwnd_;
  std::string className_;
  WindowListener* listener_ = nullptr;
  HDC paintDC_ = nullptr;
  bool releasing_ = false;
};

// Messages that arrive before the constructor stores the pointer (creation) or after destroyNative
// clears it get default handling.
LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* window = reinterpret_cast<WinWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!window) return DefWindowProcA(hwnd, message, wParam, lParam);
  return window->handle(hwnd, message, wParam, lParam);
}

// --- pop-up menu -------------------------------------------------------------------------

class WinMenu final : public PopupMenu {
 public:
  // Owns the menu, counted by PopupMenu::create; the count drops only when DestroyMenu succeeds.
  explicit WinMenu(HMENU menu) : menu_(menu) {}
  ~WinMenu() override {
    if (DestroyMenu(menu_)) --gOwnUser;
  }
  void appendItem(int id, const std::string& text) override {
    AppendMenuA(menu_, MF_STRING, static_cast<UINT_PTR>(id), text.c_str());
  }
  void appendSeparator() override { AppendMenuA(menu_, MF_SEPARATOR, 0, nullptr); }
  // Items are deleted from the last position down, so each position is still valid when it is
  // used.
  void clear() override {
    for (int n = GetMenuItemCount(menu_); n > 0; --n) DeleteMenu(menu_, n - 1, MF_BYPOSITION);
  }
  int itemCount() const override { return std::max(GetMenuItemCount(menu_), 0); }
  // An id that is not in the menu clears the default instead of setting one.
  void setDefaultItem(int id) override {
    const bool exists = GetMenuState(menu_, static_cast<UINT>(id), MF_BYCOMMAND) != static_cast<UINT>(-1);
    SetMenuDefaultItem(menu_, exists ? static_cast<UINT>(id) : static_cast<UINT>(-1), FALSE);
  }
  void setChecked(int id, bool checked) override {
    CheckMenuItem(menu_, static_cast<UINT>(id), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
  }
  // GetMenuState answers -1 for an id not in the menu, which reads as unchecked.
  bool isChecked(int id) const override {
    const UINT state = GetMenuState(menu_, static_cast<UINT>(id), MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) && (state & MF_CHECKED);
  }
  // Runs a modal loop until the menu closes; TPM_RETURNCMD returns the chosen id, 0 when
  // dismissed, and TPM_NONOTIFY sends no command message to the owner.
  int track(Window& owner, Point screen) override {
    return static_cast<int>(TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_NONOTIFY, screen.x, screen.y, 0,
                                           static_cast<HWND>(owner.nativeHandle()), nullptr));
  }

 private:
  HMENU menu_;
};

// --- edit box ----------------------------------------------------------------------------

LRESULT CALLBACK editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The buffer holds one extra byte for the terminator and is cut to the count copied, so the text
// is empty on failure.
std::string windowText(HWND hwnd) {
  std::string s(static_cast<std::size_t>(std::max(GetWindowTextLengthA(hwnd), 0)) + 1, '\0');
  s.resize(static_cast<std::size_t>(std::max(GetWindowTextA(hwnd, s.data(), static_cast<int>(s.size())), 0)));
  return s;
}

// Subclasses an EDIT control: its pointer goes in the control's user data and the original window
// procedure is kept in saved_ for every message it does not take.
class WinEditBox final : public EditBox {
 public:
  WinEditBox(HWND parent, HWND edit, HFONT font, EditBoxListener* listener)
      : parent_(parent), edit_(edit), font_(font), listener_(listener) {
    SetWindowLongPtrA(edit_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    saved_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editProc)));
  }
  // The original procedure is restored before destruction. When the box had the focus, the focus
  // returns to the parent so keys reach the window's listener again; the font is deleted only
  // after the control that used it is gone.
  ~WinEditBox() override {
    if (IsWindow(edit_)) {
      const bool focused = GetFocus() == edit_;
      SetWindowLongPtrA(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(saved_));
      SetWindowLongPtrA(edit_, GWLP_USERDATA, 0);
      destroyWindow(edit_);
      if (focused && IsWindow(parent_)) SetFocus(parent_);
    }
    deleteGdi(font_);
  }

  std::string text() const override { return fromTextMode(windowText(edit_)); }
  void setText(const std::string& s) override { SetWindowTextA(edit_, toTextMode(s).c_str()); }
  void selectAll() override { SendMessageA(edit_, EM_SETSEL, 0, -1); }
  void takeFocus() override { SetFocus(edit_); }

  // Key down and up of Tab, Enter and Escape never reach the control; the WM_CHAR they produce
  // still arrives and goes to the listener.
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_KEYDOWN:
      case WM_KEYUP:
        if (wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE) return 0;
        break;
      case WM_CHAR: {
        // The listener may destroy this box: return at once after telling it.
        const unsigned c = static_cast<unsigned char>(wParam);
        if (c == 27) return listener_->onEditEscape(), 0;
        if (c == 9) return listener_->onEditTab((GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0), 0;
        if (c == 13) return listener_->onEditEnter(), 0;
        // 26 (Ctrl+Z, the control's undo) and printable characters are checked; other control
        // characters reach the control unchecked.
        if (c == 26 || c >= 32) return checked(message, wParam, lParam);
        break;
      }
      case WM_PASTE:
        return checked(message, wParam, lParam);
      default:
        break;
    }
    return CallWindowProcA(saved_, edit_, message, wParam, lParam);
  }

 private:
  // Lets the control change its text, then asks the listener; a refused change puts the
  // whole previous text and selection back.
  LRESULT checked(UINT message, WPARAM wParam, LPARAM lParam) {
    const std::string before = windowText(edit_);
    DWORD start = 0, end = 0;
    SendMessageA(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const LRESULT result = CallWindowProcA(saved_, edit_, message, wParam, lParam);
    const std::string after = windowText(edit_);
    if (after != before && !listener_->acceptEditText(fromTextMode(after))) {
      SetWindowTextA(edit_, before.c_str());
      SendMessageA(edit_, EM_SETSEL, start, end);
    }
    return result;
  }

  HWND parent_;
  HWND edit_;
  HFONT font_;
  EditBoxListener* listener_;
  WNDPROC saved_ = nullptr;
};

// Until the constructor stores the box's pointer, and after the destructor clears it, messages get
// default handling.
LRESULT CALLBACK editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* box = reinterpret_cast<WinEditBox*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!box) return DefWindowProcA(hwnd, message, wParam, lParam);
  return box->handle(message, wParam, lParam);
}

// --- file dialogs --------------------------------------------------------------------------

bool fileDialog(bool save, void* owner, const FileDialogOptions& options, std::string& path) {
  // The filter is name, NUL, pattern, NUL; the string's own terminator supplies the second NUL
  // that ends the list.
  std::string filter = options.filterName;
  filter.push_back('\0');
  filter += options.filterPattern;
  filter.push_back('\0');
  // file gives the dialog its initial name and receives the chosen path; a longer initial name is
  // cut to MAX_PATH.
  char file[MAX_PATH] = {};
  char title[MAX_PATH] = {};
  lstrcpynA(file, options.initialName.c_str(), MAX_PATH);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = static_cast<HWND>(owner);
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrTitle = options.title.empty() ? nullptr : options.title.c_str();
  ofn.lpstrInitialDir = options.initialFolder.empty() ? nullptr : options.initialFolder.c_str();
  BOOL chosen;
  if (save) {
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = MAX_PATH;
    // The save dialog asks before overwriting, and adds defaultExtension when the typed name has
    // none.
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_SHOWHELP;
    ofn.lpstrDefExt = options.defaultExtension.empty() ? nullptr : options.defaultExtension.c_str();
    chosen = GetSaveFileNameA(&ofn);
  } else {
    // The open dialog accepts only an existing file in an existing folder.
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    chosen = GetOpenFileNameA(&ofn);
  }
  // On cancel or an error, path is left untouched.
  if (!chosen) return false;
  path = file;
  return true;
}

}  // namespace

namespace detail {
// The same counters ownCounts reads, for code linked with this library.
void ownGuiObjects(long& gdi, long& user) {
  gdi = gOwnGdi;
  user = gOwnUser;
}
}  // namespace detail

// --- the interface -------------------------------------------------------------------------

std::unique_ptr<Bitmap> Bitmap::create(int width, int height) {
  // Non-positive sizes give null. A negative height makes the rows run top-down, 32 bits a pixel,
  // matching DibBitmap::row.
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP handle = madeGdi(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!handle || !bits) {
    deleteGdi(handle);
    return nullptr;
  }
  return std::make_unique<DibBitmap>(handle, static_cast<std::uint8_t*>(bits), width, height);
}

std::unique_ptr<Surface> Surface::create(Bitmap& target) {
  auto& dib = static_cast<DibBitmap&>(target);
  if (dib.selectedIn) return nullptr;  // one surface per bitmap at a time
  // A memory context compatible with the screen; GdiSurface owns it from here and deletes it.
  HDC dc = madeGdi(CreateCompatibleDC(nullptr));
  if (!dc) return nullptr;
  return std::make_unique<GdiSurface>(dib, dc);
}

// The high bit of GetAsyncKeyState means the key is down now, at the time of the call.
KeyModifiers keyboardModifiers() {
  KeyModifiers m;
  m.shift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
  m.control = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
  m.alt = (GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
  return m;
}

// The class is registered, or its count raised, first; a failed create undoes that, so the count
// matches the live windows. The window is a visible child at 0,0 of the given size.
std::unique_ptr<Window> Window::create(void* parent, const WindowOptions& options) {
  if (!registerClass(options.className)) return nullptr;
  HWND hwnd = madeUser(CreateWindowExA(WS_EX_LEFT, options.className.c_str(), options.title.c_str(), WS_CHILD | WS_VISIBLE,
                              0, 0, options.width, options.height, static_cast<HWND>(parent), nullptr,
                              thisModule(), nullptr));
  if (!hwnd) {
    unregisterIfUnused(options.className);
    return nullptr;
  }
  return std::make_unique<WinWindow>(hwnd, options.className);
}

std::unique_ptr<PopupMenu> PopupMenu::create() {
  HMENU menu = madeUser(CreatePopupMenu());
  if (!menu) return nullptr;
  return std::make_unique<WinMenu>(menu);
}

std::unique_ptr<EditBox> EditBox::create(Window& parent, const Rect& r, const std::string& text,
                                         const EditBoxOptions& options, EditBoxListener* listener) {
  // A null listener is refused, because the box calls its listener without checking.
  if (!listener) return nullptr;
  DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
  if (options.multiLine) style |= ES_MULTILINE;
  if (options.digitsOnly) style |= ES_NUMBER;
  HWND parentHwnd = static_cast<HWND>(parent.nativeHandle());
  // The text is stored with CR LF, as the control shows line breaks.
  HWND edit = madeUser(CreateWindowExA(0, "EDIT", toTextMode(text).c_str(), style, r.x, r.y, r.w, r.h, parentHwnd,
                              nullptr, thisModule(), nullptr));
  if (!edit) return nullptr;
  Font arial;
  HFONT font = makeFont(arial);
  SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // 3-pixel margins, all text selected, at most 1000 characters, then the box is made so the
  // control is subclassed before it takes the focus.
  SendMessageA(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(3, 3));
  SendMessageA(edit, EM_SETSEL, 0, -1);
  SendMessageA(edit, EM_LIMITTEXT, 1000, 0);
  auto box = std::make_unique<WinEditBox>(parentHwnd, edit, font, listener);
  SetFocus(edit);
  return box;
}

// Both run the common dialog modally and return true with the chosen path only when a file was
// chosen.
bool chooseFileToOpen(void* owner, const FileDialogOptions& options, std::string& path) {
  return fileDialog(false, owner, options, path);
}

bool chooseFileToSave(void* owner, const FileDialogOptions& options, std::string& path) {
  return fileDialog(true, owner, options, path);
}

}  // namespace platform
