// Linux stand-in for the GUI services: bitmaps are cairo image surfaces (the premultiplied
// 32-bit layout of a Windows DIB section), drawing is cairo without smoothing, text is
// Liberation Sans through FreeType, and windows, menus, edit boxes and file dialogs are
// fakes that record what happens and answer from scripts (headless_gui.h).
#include <cairo-ft.h>
#include <cairo.h>
#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/gui.h"
#include "platform/headless.h"
#include "platform/headless_gui.h"

#include "modal_loop.h"

namespace platform {
namespace {

// --- colours and fonts -----------------------------------------------------------------

void setColour(cairo_t* cr, Colour c) {
  // Colour holds red in bits 16-23, green in 8-15 and blue in 0-7. For example, 0xFF8000 becomes
  // (1.0, 0.502, 0.0).
  cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

// Arial and Helvetica are metric twins of Liberation Sans; every face maps to it, loaded
// from the file itself so the machine's font configuration plays no part.
constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
};

// This holds the single face with the two ratios drawText uses to turn a cell height in pixels
// into a cairo font size and a baseline offset.
struct FontFace {
  cairo_font_face_t* face = nullptr;
  double cellPerEm = 1.0;    // (Windows ascent + descent) / em
  double ascentPerEm = 1.0;  // Windows ascent / em
};

// The face is loaded once per process. If FreeType fails to start, or no listed file opens, face
// stays null and drawText draws nothing.
const FontFace& fontFace() {
  static const FontFace loaded = [] {
    FontFace f;
    // The FreeType library is kept in a static and not released here, because the cairo face built
    // from its face is used after this lambda returns.
    static FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return f;
    FT_Face face = nullptr;
    // The first listed file that opens is used, so the liberation2 path wins over the older one.
    for (const char* file : kFontFiles)
      if (FT_New_Face(library, file, 0, &face) == 0) break;
    if (!face) return f;
    const double em = face->units_per_EM;
    double ascent = face->ascender, descent = -face->descender;
    // The OS/2 table's Windows ascent and descent are preferred, matching the field comments
    // above. Without them, FreeType's ascender and negated descender are used.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->usWinAscent) {
      ascent = os2->usWinAscent;
      descent = os2->usWinDescent;
    }
    // Suppose an em of 2048 with ascent 1854 and descent 434. Then cellPerEm is 2288/2048, about
    // 1.117, and ascentPerEm is about 0.905.
    f.cellPerEm = (ascent + descent) / em;
    f.ascentPerEm = ascent / em;
    f.face = cairo_ft_font_face_create_for_ft_face(face, 0);
    return f;
  }();
  return loaded;
}

// A plug-in that draws keeps the drawing libraries loaded once it is unloaded: their caches
// (cairo's fonts, pixman's start-up tables, FreeType's faces) would otherwise be lost with
// them, and cairo may still hold faces made here. Called before the first drawing.
void keepDrawingLibrariesLoaded() {
  // This runs once. RTLD_NOLOAD only finds libraries that are already loaded, and RTLD_NODELETE
  // marks them so that neither the dlclose here nor a later unload of this module unmaps them.
  static const bool kept = [] {
    for (const char* name : {"libcairo.so.2", "libpixman-1.so.0", "libfreetype.so.6", "libfontconfig.so.1"})
      if (void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
    return true;
  }();
  (void)kept;
}

// --- bitmap and surface ----------------------------------------------------------------

class CairoBitmap final : public Bitmap {
 public:
  explicit CairoBitmap(cairo_surface_t* s) : surface_(s) {}
  ~CairoBitmap() override { cairo_surface_destroy(surface_); }
  int width() const override { return cairo_image_surface_get_width(surface_); }
  int height() const override { return cairo_image_surface_get_height(surface_); }
  // Flushing first puts any pending cairo drawing into memory before the caller reads or writes
  // the row.
  std::uint8_t* row(int y) override {
    cairo_surface_flush(surface_);
    // Written through this pointer: cairo must not trust any copy of its own.
    cairo_surface_mark_dirty(surface_);
    // Rows lie stride bytes apart, and stride may exceed width times 4.
    return cairo_image_surface_get_data(surface_) +
           static_cast<std::size_t>(y) * cairo_image_surface_get_stride(surface_);
  }
  cairo_surface_t* surface() const { return surface_; }

 private:
  cairo_surface_t* surface_;
};

// This assumes b came from Bitmap::create below, which returns a CairoBitmap.
cairo_surface_t* surfaceOf(const Bitmap& b) { return static_cast<const CairoBitmap&>(b).surface(); }

// '&' marks the next character as underlined unless the format says no prefix; "&&" is one '&'.
std::string withoutPrefixes(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // "&x" keeps x, "&&" keeps one "&", and a lone "&" at the end is dropped. For example, "&File
    // && Save&" becomes "File & Save".
    if (s[i] == '&' && i + 1 < s.size()) ++i;
    else if (s[i] == '&') continue;
    out.push_back(s[i]);
  }
  return out;
}

// Text reaches the surface as 8-bit characters, as the Windows build hands it to the system's
// ANSI drawing calls (names in patch and list files are written so); cairo takes UTF-8 and
// refuses anything else. Each byte is read as Windows-1252: 0x80-0x9F are its typographic
// characters, and the five bytes it leaves undefined become the control characters of the
// same value, as Windows converts them. Every byte is one character either way, so what is
// measured, wrapped and drawn stays the text the toolkit counts in bytes.
std::string utf8FromWindows1252(const std::string& s) {
  static constexpr char16_t k80To9F[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(s.size());
  for (const char byte : s) {
    const auto b = static_cast<unsigned char>(byte);
    // Only bytes 0x80-0x9F go through the table. Every other byte is its own code point.
    const char32_t c = (b >= 0x80 && b < 0xA0) ? k80To9F[b - 0x80] : b;
    // This is standard UTF-8. Code points below 0x800 take two bytes, so 0xE9 becomes C3 A9. Table
    // entries at or above 0x800 take three bytes, and nothing here reaches four.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

class CairoSurface final : public Surface {
 public:
  // Shapes and glyphs are drawn without antialiasing and with full hinting, so pixels come out
  // hard-edged and the same on every run.
  explicit CairoSurface(Bitmap& target) : target_(target), cr_(cairo_create(surfaceOf(target))) {
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    options_ = cairo_font_options_create();
    cairo_font_options_set_antialias(options_, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options_, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr_, options_);
  }
  ~CairoSurface() override {
    cairo_font_options_destroy(options_);
    cairo_destroy(cr_);
  }
  Bitmap& target() override { return target_; }

  // With integer coordinates and no antialiasing, the rectangle covers whole pixels exactly.
  void fillRect(const Rect& r, Colour colour) override {
    if (r.isEmpty()) return;
    setColour(cr_, colour);
    cairo_rectangle(cr_, r.x, r.y, r.w, r.h);
    cairo_fill(cr_);
  }

  void drawPolyline(const Point* points, std::size_t count, int width, Colour colour) override {
    if (count < 2) return;
    setColour(cr_, colour);
    // A width below 1 is drawn as 1.
    cairo_set_line_width(cr_, std::max(width, 1));
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    // A pen's line runs through pixel centres.
    cairo_move_to(cr_, points[0].x + 0.5, points[0].y + 0.5);
    for (std::size_t i = 1; i < count; ++i) cairo_line_to(cr_, points[i].x + 0.5, points[i].y + 0.5);
    cairo_stroke(cr_);
  }

  void drawText(const std::string& s, const Rect& r, const Font& font, Colour colour,
                unsigned format) override {
    const FontFace& face = fontFace();
    // Nothing is drawn without a loaded face, for empty text, for an empty box, or for a height of
    // zero or less.
    if (!face.face || s.empty() || r.isEmpty() || font.height <= 0) return;
    // Prefixes are stripped while the text is still one byte per character. The conversion comes
    // after, so "&" is matched as a plain byte.
    const std::string shown = utf8FromWindows1252((format & text::kNoPrefix) ? s : withoutPrefixes(s));
    const double cell = font.height;
    cairo_save(cr_);
    cairo_rectangle(cr_, r.x, r.y, r.w, r.h);
    cairo_clip(cr_);
    cairo_set_font_face(cr_, face.face);
    // Cairo's size is the em, so the cell height is divided by cellPerEm. With cellPerEm at 1.117,
    // a 16-pixel cell uses a size of about 14.3.
    cairo_set_font_size(cr_, cell / face.cellPerEm);
    setColour(cr_, colour);
    // The baseline sits a whole number of pixels below the line's top. For example, 16 × 0.905 /
    // 1.117 ≈ 12.96, which rounds to 13.
    const double ascent = std::round(cell * face.ascentPerEm / face.cellPerEm);
    std::vector<std::string> lines;
    if (format & text::kSingleLine) lines.push_back(singleLine(shown));
    else lines = wrapped(shown, (format & text::kWordBreak) ? r.w : -1);
    double top = r.y;
    // Vertical centring applies only to single-line text. For example, a box 20 high with a
    // 16-pixel cell starts 2 pixels down.
    if ((format & text::kSingleLine) && (format & text::kVCenter)) top = r.y + std::floor((r.h - cell) / 2);
    for (const std::string& line : lines) {
      const double w = advance(line);
      double x = r.x;
      if (format & text::kCenter) x = r.x + std::floor((r.w - w) / 2);
      else if (format & text::kRight) x = r.x + r.w - w;
      cairo_move_to(cr_, x, top + ascent);
      cairo_show_text(cr_, line.c_str());
      top += cell;
      // Drawing stops once the next line would start at or below the bottom of the box. The clip
      // cuts off any line that only partly fits.
      if (top >= r.y + r.h) break;
    }
    cairo_restore(cr_);
  }

  void blend(const Bitmap& source, const Rect& from, const Rect& to, std::uint8_t alpha) override {
    // Blending a bitmap onto itself, or with an empty rectangle, is skipped.
    if (from.isEmpty() || to.isEmpty() || &source == &target_) return;
    cairo_surface_t* src = surfaceOf(source);
    // This tells cairo the source memory may have changed, so it reads the pixels afresh.
    cairo_surface_mark_dirty(src);
    // The source pattern is made and freed here: a context in an error state answers
    // cairo_get_source with a new pattern that nobody frees.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(src);
    cairo_matrix_t origin;
    // A pattern matrix maps user space to the source. Translating by (from.x, from.y) makes user
    // point (0,0) read from's top-left pixel.
    cairo_matrix_init_translate(&origin, from.x, from.y);
    cairo_pattern_set_matrix(pattern, &origin);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
    cairo_save(cr_);
    cairo_rectangle(cr_, to.x, to.y, to.w, to.h);
    cairo_clip(cr_);
    cairo_translate(cr_, to.x, to.y);
    // The scale stretches from's size onto to's size. Ten source pixels onto twenty doubles each
    // pixel, and the nearest filter keeps the result blocky.
    cairo_scale(cr_, static_cast<double>(to.w) / from.w, static_cast<double>(to.h) / from.h);
    cairo_set_source(cr_, pattern);
    // Alpha 255 paints fully, and 128 paints at about half strength (0.502).
    cairo_paint_with_alpha(cr_, alpha / 255.0);
    cairo_restore(cr_);
    cairo_pattern_destroy(pattern);
  }

  void setClip(const Region& region) override {
    cairo_reset_clip(cr_);
    // An empty region clips to a zero-size rectangle, so nothing draws until clearClip or the next
    // setClip.
    if (region.isEmpty()) {
      cairo_rectangle(cr_, 0, 0, 0, 0);
    } else {
      // All rectangles form one path under the winding rule, so the clip is their union.
      for (const Rect& r : region.rects()) cairo_rectangle(cr_, r.x, r.y, r.w, r.h);
    }
    cairo_clip(cr_);
  }

  void clearClip() override { cairo_reset_clip(cr_); }

 private:
  double advance(const std::string& line) {
    cairo_text_extents_t e;
    cairo_text_extents(cr_, line.c_str(), &e);
    // The width is the pen advance, not the inked extent, so trailing spaces count toward it.
    return e.x_advance;
  }

  // One line: line breaks are not drawn.
  static std::string singleLine(const std::string& s) {
    std::string out;
    for (char c : s)
      if (c != '\r' && c != '\n') out.push_back(c);
    return out;
  }

  // Lines at line feeds (CR LF counts once) and, with a width, broken between words so that
  // each fits; a word wider than the width stands alone on its line.
  std::vector<std::string> wrapped(const std::string& s, int width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The <= comparison lets a trailing line feed produce a final empty line. For example, "a\n"
    // gives "a" and "".
    while (start <= s.size()) {
      std::size_t end = s.find('\n', start);
      if (end == std::string::npos) end = s.size();
      std::string para = s.substr(start, end - start);
      if (!para.empty() && para.back() == '\r') para.pop_back();
      if (width < 0) {
        lines.push_back(para);
      } else {
        std::string line;
        std::size_t i = 0;
        // The loop body runs at least once, so an empty paragraph still yields one empty line.
        // Runs of spaces yield empty words that are rejoined with single spaces, so the spaces are
        // kept.
        do {
          std::size_t j = para.find(' ', i);
          if (j == std::string::npos) j = para.size();
          const std::string word = para.substr(i, j - i);
          const std::string candidate = line.empty() ? word : line + " " + word;
          // Take a width of 50 where "aa bb" measures 60. Then "aa" is pushed and "bb" starts the
          // next line.
          if (!line.empty() && advance(candidate) > width) {
            lines.push_back(line);
            line = word;
          } else {
            line = candidate;
          }
          i = j + 1;
        } while (i <= para.size());
        lines.push_back(line);
      }
      start = end + 1;
    }
    return lines;
  }

  Bitmap& target_;
  cairo_t* cr_;
  cairo_font_options_t* options_;
};

// --- process state of the fakes ----------------------------------------------------------

class HeadlessWindow;
class HeadlessEditBox;

// This is the process-wide state behind every fake window, edit box, menu and dialog, reached
// through state().
struct State {
  KeyModifiers keys;                 // the keyboard state during an injected event
  const void* focus = nullptr;       // the window or edit box with the keyboard focus
  // Each entry counts the open windows of its class and is erased when the count reaches zero.
  // That is how isClassRegistered knows whether any window of the class is open.
  std::map<std::string, int> classes;  // registered window classes and their window counts
  std::vector<HeadlessWindow*> windows;
  std::vector<HeadlessEditBox*> editBoxes;
  int menus = 0;
  // Answers queued by headless::queueMenuAnswer and queueFileAnswer are used one per shown menu or
  // dialog, in queue order.
  std::deque<int> menuAnswers;
  std::deque<std::string> fileAnswers;
  std::vector<headless::ShownMenu> shownMenus;
  std::vector<headless::ShownFileDialog> shownFileDialogs;
};

State& state() {
  static State s;
  return s;
}

// Windows of this library alive on the calling thread: a thread without any never reads the
// window list, which belongs to the thread that made the windows.
thread_local int tWindowsOnThread = 0;

// Sets the keyboard state for the length of one injected event.
class HeldKeys {
 public:
  // The previous state is saved and restored, so a nested injected event sees its own modifiers
  // and the outer event's modifiers come back afterwards.
  explicit HeldKeys(const KeyModifiers& m) : saved_(state().keys) { state().keys = m; }
  ~HeldKeys() { state().keys = saved_; }

 private:
  KeyModifiers saved_;
};

// For example, {0,0,10,10} and {5,5,10,10} give {5,5,5,5}. Rectangles that only touch, or do not
// overlap, give an empty Rect.
Rect intersect(const Rect& a, const Rect& b) {
  const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
  if (right <= left || bottom <= top) return {};
  return {left, top, right - left, bottom - top};
}

// --- edit box ----------------------------------------------------------------------------

constexpr std::size_t kEditLimit = 1000;

// Characters the native field counts: a line feed is shown as CR LF, two characters.
std::size_t fieldLength(const std::string& s) {
  // For example, "a\nb" is 3 bytes but counts as 4.
  return s.size() + static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
}

class HeadlessEditBox final : public EditBox {
 public:
  HeadlessEditBox(HeadlessWindow* window, const std::string& text, const EditBoxOptions& options,
                  EditBoxListener* listener)
      : window_(window), text_(text), options_(options), listener_(listener) {
    // A new box registers itself, selects all its text and takes the keyboard focus.
    state().editBoxes.push_back(this);
    selectAll();
    takeFocus();
  }
  ~HeadlessEditBox() override;

  std::string text() const override { return text_; }
  void setText(const std::string& s) override {
    text_ = s;
    // Replacing the text leaves an empty selection at position 0.
    selStart_ = selEnd_ = 0;
  }
  void selectAll() override {
    selStart_ = 0;
    selEnd_ = text_.size();
  }
  void takeFocus() override { state().focus = this; }

  HeadlessWindow* window() const { return window_; }
  void orphan() { window_ = nullptr; }

  // One keystroke. The listener may destroy this box: nothing here touches it afterwards.
  void typeChar(char c) {
    // Tab, Enter and Escape go to the listener instead of the text, and 8 (backspace) erases. Each
    // of these returns at once.
    if (c == '\t') return listener_->onEditTab(state().keys.shift);
    if (c == '\r' || c == '\n') return listener_->onEditEnter();
    if (c == 27) return listener_->onEditEscape();
    if (c == 8) return erase();
    // In a digits-only box, any other character is dropped without a listener call.
    if (options_.digitsOnly && (c < '0' || c > '9')) return;
    replaceSelection(std::string(1, c));
  }

  bool specialKey(int vk) {
    // This returns true only for Tab, Enter, Escape and backspace. Any other virtual key is
    // ignored.
    if (vk == key::kTab) listener_->onEditTab(state().keys.shift);
    else if (vk == key::kEnter) listener_->onEditEnter();
    else if (vk == key::kEscape) listener_->onEditEscape();
    else if (vk == 8) erase();
    else return false;
    return true;
  }

  void paste(const std::string& s) {
    std::string clean;
    for (std::size_t i = 0; i < s.size(); ++i) {
      // CR LF becomes one LF and a lone CR becomes LF. In a multi-line box, "a\r\nb\rc" gives
      // "a\nb\nc". In a single-line box it gives "a".
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
      const char c = s[i] == '\r' ? '\n' : s[i];
      if (c == '\n' && !options_.multiLine) break;  // one line takes the first line only
      // In a digits-only box, a paste that contains any non-digit changes nothing at all.
      if (options_.digitsOnly && (c < '0' || c > '9')) return;
      clean.push_back(c);
    }
    replaceSelection(clean);
  }

 private:
  void erase() {
    // Backspace with no selection first selects the character before the caret, which
    // replaceSelection then removes. At position 0 with nothing selected, nothing happens.
    if (selStart_ == selEnd_ && selStart_ > 0) --selStart_;
    replaceSelection("");
  }

  void replaceSelection(std::string insert) {
    const std::string before = text_;
    // kept is the field length left once the selection is removed. The insert is trimmed from its
    // end until the total fits kEditLimit, with each LF counting as two. With kept at 998, "abc"
    // is cut to "ab".
    const std::size_t kept = fieldLength(text_) - fieldLength(text_.substr(selStart_, selEnd_ - selStart_));
    while (!insert.empty() && kept + fieldLength(insert) > kEditLimit) insert.pop_back();
    // With nothing to insert and nothing selected, the text stays as it is and the listener is not
    // asked.
    if (insert.empty() && selStart_ == selEnd_) return;
    const std::size_t caret = selStart_ + insert.size();
    text_ = text_.substr(0, selStart_) + insert + text_.substr(selEnd_);
    const std::size_t oldStart = selStart_, oldEnd = selEnd_;
    selStart_ = selEnd_ = caret;
    // The listener may refuse the new text. The text and selection then return to their earlier
    // values.
    if (!listener_->acceptEditText(text_)) {
      text_ = before;
      selStart_ = oldStart;
      selEnd_ = oldEnd;
    }
  }

  HeadlessWindow* window_;
  std::string text_;
  std::size_t selStart_ = 0, selEnd_ = 0;
  EditBoxOptions options_;
  EditBoxListener* listener_;
};

// A box matches only while it holds the focus and still belongs to window. Orphaned boxes have a
// null window, so they never match a live window.
HeadlessEditBox* focusedEditBox(const HeadlessWindow* window) {
  for (HeadlessEditBox* box : state().editBoxes)
    if (state().focus == box && box->window() == window) return box;
  return nullptr;
}

// --- window ------------------------------------------------------------------------------

class HeadlessWindow final : public Window, public headless::WindowDriver, private PaintTarget {
 public:
  HeadlessWindow(headless::HostWindow* host, const WindowOptions& options, std::unique_ptr<Bitmap> screen)
      : host_(host), className_(options.className), screen_(std::move(screen)) {
    // The class count, the window list and this thread's window count all rise together.
    // destroyNative lowers each of them.
    ++state().classes[className_];
    state().windows.push_back(this);
    ++tWindowsOnThread;
    const Rect all{0, 0, screen_->width(), screen_->height()};
    auto surface = Surface::create(*screen_);
    // A new window's screen starts black.
    surface->fillRect(all, 0x000000);
    if (host_) host_->child = this;
  }

  ~HeadlessWindow() override { destroyNative(); }

  // Window
  void destroyNative() override {
    // A second call returns at once, so the destructor after an explicit destroyNative does
    // nothing.
    if (destroyed_) return;
    destroyed_ = true;
    listener_ = nullptr;
    State& s = state();
    // This window's boxes lose their window, so focusedEditBox no longer finds them for it. Their
    // own destructor then hands the focus to null.
    for (HeadlessEditBox* box : s.editBoxes)
      if (box->window() == this) box->orphan();
    if (s.focus == this) s.focus = nullptr;
    s.windows.erase(std::find(s.windows.begin(), s.windows.end(), this));
    --tWindowsOnThread;
    if (--s.classes[className_] == 0) s.classes.erase(className_);
    // The host link is cleared only if it still points here, since a window created later for the
    // same host replaces it.
    if (host_ && host_->child == this) host_->child = nullptr;
  }
  void setListener(WindowListener* listener) override {
    if (!destroyed_) listener_ = listener;
  }
  void* nativeHandle() const override { return const_cast<HeadlessWindow*>(this); }
  void invalidate(const Rect& r) override {
    // Calls from other threads are counted in foreignCalls_ and otherwise ignored.
    if (!onOwnThread()) return;
    const Rect clipped = intersect(r, clientRect());
    // The rectangle is logged as given for invalidations(). Only its part inside the client area
    // becomes invalid.
    invalidations_.push_back(r);
    invalid_.add(clipped);
  }
  void invalidate(const Region& region) override {
    for (const Rect& r : region.rects()) invalidate(r);
  }
  void captureMouse() override {
    if (onOwnThread()) capture_ = true;
  }
  void releaseMouse() override {
    if (onOwnThread()) capture_ = false;
  }
  void takeFocus() override {
    if (!onOwnThread() || destroyed_) return;
    state().focus = this;
    cursor_ = headless::Cursor::Arrow;
  }
  headless::HostWindow* host() const { return host_; }
  bool destroyed() const { return destroyed_; }
  bool onThisThread() const { return std::this_thread::get_id() == thread_; }

  Point clientToScreen(Point p) const override {
    const Point origin = host_ ? host_->screenOrigin : Point{0, 0};
    // The host's screen origin offsets the point, and the sum is narrowed to 16-bit coordinates.
    return {static_cast<std::int16_t>(p.x + origin.x), static_cast<std::int16_t>(p.y + origin.y)};
  }

  // WindowDriver
  int width() const override { return screen_->width(); }
  int height() const override { return screen_->height(); }

  void mouseMove(Point p, const KeyModifiers& m) override {
    HeldKeys keys(m);
    cursor_ = headless::Cursor::Arrow;
    // Any injected move resets the cursor to Arrow before the listener can change it.
    if (listener_) listener_->onMouseMove(event(p, m));
  }
  void mouseDown(Point p, const KeyModifiers& m) override {
    HeldKeys keys(m);
    buttonDown_ = true;
    if (listener_) listener_->onMouseDown(event(p, m));
  }
  void mouseUp(Point p, const KeyModifiers& m) override {
    HeldKeys keys(m);
    buttonDown_ = false;
    // buttonDown_ is cleared before the event is built, so the up event reports no button held.
    const MouseEvent e = event(p, m);
    if (listener_) listener_->onMouseUp(e);
  }
  void key(int virtualKey, const KeyModifiers& m) override {
    HeldKeys keys(m);
    // A focused edit box of this window takes every key. The window's listener hears keys only
    // while the window itself has the focus.
    if (HeadlessEditBox* box = focusedEditBox(this)) {
      box->specialKey(virtualKey);
      return;
    }
    if (state().focus == this && listener_) listener_->onKeyDown(virtualKey, m);
  }
  bool typeText(const std::string& s) override {
    // This returns false only when no box of this window has the focus at the start. Characters
    // left after the box closes are dropped.
    if (!focusedEditBox(this)) return false;
    for (char c : s) {
      // A keystroke can close the box (Tab moves the focus): look it up for each one.
      HeadlessEditBox* box = focusedEditBox(this);
      if (!box) break;
      box->typeChar(c);
    }
    return true;
  }
  bool pasteText(const std::string& s) override {
    HeadlessEditBox* box = focusedEditBox(this);
    if (!box) return false;
    box->paste(s);
    return true;
  }
  bool focusedEditText(std::string& out) const override {
    const HeadlessEditBox* box = focusedEditBox(this);
    if (!box) return false;
    out = box->text();
    return true;
  }
  void stealCapture() override {
    // Without capture, nothing happens. Otherwise capture_ is already false by the time the
    // listener hears onCaptureLost.
    if (!capture_) return;
    capture_ = false;
    if (listener_) listener_->onCaptureLost();
  }

  bool paint() override {
    // If nothing is invalid, this returns false. beforePaint may invalidate more, and the bounds
    // are taken after it, so that extra area is included in the one paint call.
    if (invalid_.isEmpty()) return false;
    if (listener_) listener_->beforePaint();
    paintArea(invalid_.bounds());
    return true;
  }
  void paintAll() override {
    // Any earlier invalid area is replaced by the whole client area, which is then painted.
    invalid_.clear();
    invalid_.add(clientRect());
    paint();
  }

  std::vector<Rect> invalidations() const override { return invalidations_; }
  void clearInvalidations() override { invalidations_.clear(); }
  bool hasCapture() const override { return capture_; }
  bool hasFocus() const override { return state().focus == this; }
  headless::Cursor cursor() const override { return cursor_; }
  int editBoxCount() const override {
    int n = 0;
    for (HeadlessEditBox* box : state().editBoxes) n += box->window() == this;
    return n;
  }
  long foreignThreadCalls() const override { return foreignCalls_.load(std::memory_order_relaxed); }
  int libraryObjectCount() const override {
    // These counts cover every thread and every window in the process, not just this one.
    return headless::openWindowCount() + headless::openEditBoxCount() + headless::openMenuCount();
  }
  const Bitmap& screen() const override { return *screen_; }
  bool saveScreenshot(const std::string& pngPath) const override { return headless::savePng(*screen_, pngPath); }

  void queueMenuAnswer(int id) override { headless::queueMenuAnswer(id); }
  void queueFileAnswer(const std::string& path) override { headless::queueFileAnswer(path); }
  void queueMessageAnswer(bool ok) override {
    headless::queueMessageAnswer(ok ? MessageAnswer::Ok : MessageAnswer::Cancel);
  }
  std::vector<headless::ShownMenu> shownMenus() const override { return headless::shownMenus(); }
  std::vector<headless::ShownFileDialog> shownFileDialogs() const override {
    return headless::shownFileDialogs();
  }

 private:
  Rect clientRect() const { return {0, 0, screen_->width(), screen_->height()}; }
  // False, counted, for a call from another thread: the window's state is its thread's.
  bool onOwnThread() {
    if (std::this_thread::get_id() == thread_) return true;
    foreignCalls_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }

  MouseEvent event(Point p, const KeyModifiers& m) const {
    MouseEvent e;
    e.point = p;
    e.buttonHeld = buttonDown_;
    e.shift = m.shift;
    e.control = m.control;
    return e;
  }

  // The paint event: what the listener copies lands on the invalid area only.
  void paintArea(const Rect& dirty) {
    // The whole invalid region, not just its bounds, becomes the copy clip. invalid_ is emptied
    // before onPaint, so invalidations made while painting stay for the next paint.
    paintClip_ = invalid_;
    invalid_.clear();
    if (listener_) listener_->onPaint(*this, dirty);
    paintClip_.clear();
  }

  // PaintTarget: copies the bytes as the screen shows them (opaque).
  void copy(const Bitmap& from, const Rect& r) override {
    for (const Rect& c : paintClip_.rects()) {
      // Each piece is limited to one invalid rectangle, to the source bitmap and to the screen.
      const Rect part = intersect(intersect(r, c), intersect({0, 0, from.width(), from.height()}, clientRect()));
      for (int y = part.y; y < part.y + part.h; ++y) {
        // Rows are reached through row(), which flushes the surface and marks it dirty. Each pixel
        // is 4 bytes.
        const std::uint8_t* src = from.row(y) + static_cast<std::size_t>(part.x) * 4;
        std::uint8_t* dst = screen_->row(y) + static_cast<std::size_t>(part.x) * 4;
        std::memcpy(dst, src, static_cast<std::size_t>(part.w) * 4);
        for (int x = 0; x < part.w; ++x) dst[x * 4 + 3] = 0xFF;
      }
    }
  }

  headless::HostWindow* host_;
  std::string className_;
  std::unique_ptr<Bitmap> screen_;
  WindowListener* listener_ = nullptr;
  Region invalid_;
  Region paintClip_;
  std::vector<Rect> invalidations_;
  bool capture_ = false;
  bool buttonDown_ = false;
  bool destroyed_ = false;
  headless::Cursor cursor_ = headless::Cursor::None;
  // This is fixed at construction. onOwnThread and onThisThread compare against it.
  const std::thread::id thread_ = std::this_thread::get_id();
  std::atomic<long> foreignCalls_{0};
};

HeadlessEditBox::~HeadlessEditBox() {
  State& s = state();
  s.editBoxes.erase(std::find(s.editBoxes.begin(), s.editBoxes.end(), this));
  // The focus goes back to the owning window, or to null when the box has been orphaned.
  if (s.focus == this) s.focus = window_;
}

// --- pop-up menu -------------------------------------------------------------------------

class HeadlessMenu final : public PopupMenu {
 public:
  HeadlessMenu() { ++state().menus; }
  ~HeadlessMenu() override { --state().menus; }
  void appendItem(int id, const std::string& text) override { items_.push_back({id, text, false, false, false}); }
  void appendSeparator() override { items_.push_back({0, "", true, false, false}); }
  void clear() override { items_.clear(); }
  int itemCount() const override { return static_cast<int>(items_.size()); }
  void setDefaultItem(int id) override {
    // Only items with this id are marked default, and every other item loses the mark.
    for (auto& item : items_) item.isDefault = !item.separator && item.id == id;
  }
  void setChecked(int id, bool checked) override {
    for (auto& item : items_)
      if (!item.separator && item.id == id) item.checked = checked;
  }
  bool isChecked(int id) const override {
    for (const auto& item : items_)
      if (!item.separator && item.id == id) return item.checked;
    return false;
  }
  int track(Window&, Point screen) override {
    State& s = state();
    int answer = 0;
    // Answers are used in queue order. With none queued, track returns 0.
    if (!s.menuAnswers.empty()) {
      answer = s.menuAnswers.front();
      s.menuAnswers.pop_front();
    }
    // Only an item of the menu can be chosen.
    const bool exists = std::any_of(items_.begin(), items_.end(),
                                    [&](const auto& item) { return !item.separator && item.id == answer; });
    // A queued id that names no item of this menu comes back as 0. A separator's 0 never counts as
    // an item.
    if (!exists) answer = 0;
    // The menu is recorded with its final answer before the modal loop runs.
    s.shownMenus.push_back({items_, screen, answer});
    headless::runModalLoop("pop-up menu");
    return answer;
  }

 private:
  std::vector<headless::ShownMenu::Item> items_;
};

bool answerFileDialog(bool save, const FileDialogOptions& options, std::string& path) {
  State& s = state();
  std::string answer;
  if (!s.fileAnswers.empty()) {
    answer = s.fileAnswers.front();
    s.fileAnswers.pop_front();
  }
  // Each dialog is recorded with its answer, even when none was queued. An empty answer returns
  // false and leaves path unchanged.
  s.shownFileDialogs.push_back({save, options, answer});
  // Windows' own titles where the editor gives none.
  headless::runModalLoop("file dialog \"" + (options.title.empty() ? save ? "Save As" : "Open" : options.title) + "\"");
  if (answer.empty()) return false;
  path = answer;
  return true;
}

// --- modal loops ---------------------------------------------------------------------------

struct ModalHook {
  std::mutex mutex;
  std::function<void()> hook;
  // Only the thread that installed the hook runs it.
  std::thread::id thread;
};

ModalHook& modalHook() {
  static ModalHook h;
  return h;
}

// Whether a window of the calling thread is open in the host window now.
bool hostsOpenWindow(const headless::HostWindow* host) {
  // This is asked before each host's idle, because an earlier idle in the same loop may have
  // closed this host's window.
  for (const HeadlessWindow* w : state().windows)
    if (w->host() == host && w->onThisThread()) return true;
  return false;
}

}  // namespace

namespace headless {

// The hook belongs to the calling thread. A later call from any thread replaces both the hook and
// its thread.
void setModalLoopHook(std::function<void()> hook) {
  ModalHook& h = modalHook();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.hook = std::move(hook);
  h.thread = std::this_thread::get_id();
}

void runModalLoop(const std::string& shown) {
  thread_local bool running = false;
  // The thread_local flag stops re-entry. A menu or dialog shown from inside an idle or hook does
  // not run the loop again.
  if (running) return;
  running = true;
  // Only a thread with live windows of its own reads the window list.
  if (tWindowsOnThread > 0) {
    std::vector<HostWindow*> hosts;
    // Each host with an idle callback is collected once, however many of this thread's windows it
    // holds.
    for (const HeadlessWindow* w : state().windows)
      if (w->onThisThread() && w->host() && w->host()->idle &&
          std::find(hosts.begin(), hosts.end(), w->host()) == hosts.end())
        hosts.push_back(w->host());
    // An idle may close an editor: each host is looked at again before its turn.
    for (HostWindow* host : hosts)
      if (hostsOpenWindow(host) && host->idle) {
        // modalLoop is set only for the length of the idle call. It points into shown, which
        // outlives the call.
        host->modalLoop = shown.c_str();
        host->idle(host->idleContext);
        host->modalLoop = nullptr;
      }
  }
  std::function<void()> hook;
  {
    ModalHook& h = modalHook();
    std::lock_guard<std::mutex> lock(h.mutex);
    // The hook is copied under the lock and called after the lock is released, so the hook itself
    // may call setModalLoopHook.
    if (h.hook && h.thread == std::this_thread::get_id()) hook = h.hook;
  }
  if (hook) hook();
  running = false;
}

}  // namespace headless

// --- the interface -------------------------------------------------------------------------

std::unique_ptr<Bitmap> Bitmap::create(int width, int height) {
  // A zero or negative size gives null.
  if (width <= 0 || height <= 0) return nullptr;
  // The drawing libraries are pinned before the first surface is made.
  keepDrawingLibrariesLoaded();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // On failure cairo returns an error surface, not null. That surface is destroyed and null is
  // returned.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return std::make_unique<CairoBitmap>(s);
}

std::unique_ptr<Surface> Surface::create(Bitmap& target) { return std::make_unique<CairoSurface>(target); }

KeyModifiers keyboardModifiers() { return state().keys; }

std::unique_ptr<Window> Window::create(void* parent, const WindowOptions& options) {
  auto* host = static_cast<headless::HostWindow*>(parent);
  // A non-null parent must be a HostWindow carrying kMagic, and any other pointer is refused. A
  // null parent makes a window without a host.
  if (host && host->magic != headless::HostWindow::kMagic) return nullptr;
  auto screen = Bitmap::create(options.width, options.height);
  if (!screen) return nullptr;
  return std::make_unique<HeadlessWindow>(host, options, std::move(screen));
}

std::unique_ptr<PopupMenu> PopupMenu::create() { return std::make_unique<HeadlessMenu>(); }

std::unique_ptr<EditBox> EditBox::create(Window& parent, const Rect&, const std::string& text,
                                         const EditBoxOptions& options, EditBoxListener* listener) {
  // The parent is taken to be a HeadlessWindow, which is the type Window::create returns here.
  auto* window = static_cast<HeadlessWindow*>(&parent);
  // No box is made without a listener or on a destroyed window.
  if (!listener || window->destroyed()) return nullptr;
  return std::make_unique<HeadlessEditBox>(window, text, options, listener);
}

bool chooseFileToOpen(void*, const FileDialogOptions& options, std::string& path) {
  return answerFileDialog(false, options, path);
}

bool chooseFileToSave(void*, const FileDialogOptions& options, std::string& path) {
  return answerFileDialog(true, options, path);
}

namespace headless {

// The cast holds for windows made by Window::create here.
WindowDriver& driver(Window& window) { return static_cast<HeadlessWindow&>(window); }

void queueMenuAnswer(int id) { state().menuAnswers.push_back(id); }
void queueFileAnswer(const std::string& path) { state().fileAnswers.push_back(path); }
std::vector<ShownMenu> shownMenus() { return state().shownMenus; }
std::vector<ShownFileDialog> shownFileDialogs() { return state().shownFileDialogs; }
void clearShown() {
  state().shownMenus.clear();
  state().shownFileDialogs.clear();
}

// This counts open windows across all threads, unlike tWindowsOnThread.
int openWindowCount() { return static_cast<int>(state().windows.size()); }
int openEditBoxCount() { return static_cast<int>(state().editBoxes.size()); }
int openMenuCount() { return state().menus; }
bool isClassRegistered(const std::string& className) { return state().classes.count(className) != 0; }

bool savePng(const Bitmap& bitmap, const std::string& path) {
  cairo_surface_t* s = surfaceOf(bitmap);
  // Pending drawing is flushed into memory before cairo encodes the PNG.
  cairo_surface_flush(s);
  return cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace headless
}  // namespace platform
