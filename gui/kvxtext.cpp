/*
 * Implements a static label, a length, character-range and numeric check of text, and an editable
 * field that shows a native edit box only while it has focus. The field keeps its own copy of the
 * text. Both setText and typing in the box pass through validate. The box is made when focus
 * arrives and its text is copied back when focus leaves. Tab, Enter and Escape reach the handler
 * either from keyDown or from the box's callbacks, and the callbacks run as one use of the canvas.
 */
#include "gui/kvxtext.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "gui/cauguicanvas.h"
#include "gui/platform_rect.h"
#include "platform/platform.h"

// ---- label ----

KVXTextCtrl::KVXTextCtrl(CAUGuiCanvas* canvas, const GuiRect& rect) : CAUGuiCtrl(canvas, rect) {}

void KVXTextCtrl::setText(const std::string& text) {
  text_ = text;
  // hasText_ tells a text that was set, even an empty one, from no text at all; only set text is
  // drawn.
  hasText_ = true;
  redraw();
}

void KVXTextCtrl::draw(DrawContext& context, int) {
  if (!hasText_) return;
  context.drawText(text_, toPlatform(bounds_), {"Helvetica", fontHeight_, 400}, 0xFFFFFF, format_);
}

int KVXTextCtrl::mouseDown(GuiPoint p, bool altDown, bool ctrlDown) {
  return owner_ ? owner_->mouseUp(p, altDown, ctrlDown) : kNotHandled;
}

int KVXTextCtrl::mouseUp(GuiPoint p, bool altDown, bool ctrlDown) {
  return owner_ ? owner_->mouseUp(p, altDown, ctrlDown) : kNotHandled;
}

// ---- validation ----

bool validateText(const TextRules& rules, const std::string& text) {
  // Empty text passes every rule, even a numeric range that would exclude it.
  if (text.empty()) return true;
  // A maxLength of -1 means no limit.
  if (rules.maxLength != -1 && text.size() > static_cast<std::size_t>(rules.maxLength)) return false;
  if (!rules.charCheck) return true;
  for (char c : text) {
    // Bytes are compared as signed chars, so a byte above 127 is negative: 0xE9 is -23 and fails a
    // range that starts at 32.
    const auto s = static_cast<signed char>(c);
    if (s < static_cast<signed char>(rules.lowestChar) || s > static_cast<signed char>(rules.highestChar)) return false;
  }
  // The numeric check is reached only when the character check is on.
  if (!rules.numericCheck) return true;
  errno = 0;
  // errno is cleared first, so ERANGE can only come from this conversion; strtol reads only the
  // leading digits.
  const long n = std::strtol(text.c_str(), nullptr, 10);
  return errno != ERANGE && n >= rules.lowestNumber && n <= rules.highestNumber;
}

// ---- field ----

KVXTextEditor::KVXTextEditor(CAUGuiCanvas* canvas, const GuiRect& rect, int tag, KVXTextEditHandler* handler)
    : CAUGuiCtrl(canvas, rect), tag_(tag), handler_(handler) {}

KVXTextEditor::~KVXTextEditor() { box_.reset(); }

bool KVXTextEditor::setText(const std::string& text) {
  if (!validate(text)) return false;
  text_ = text;
  changed_ = 1;
  // An open box gets the new text too, or closeBox would copy its older text back over text_.
  if (box_) box_->setText(text_);
  redraw();
  return true;
}

void KVXTextEditor::getText(char* buffer, std::size_t size) const {
  if (!buffer || size == 0) return;
  // Copies at most size - 1 bytes and always ends with a terminator: size 4 with "hello" gives
  // "hel".
  const std::size_t n = std::min(text_.size(), size - 1);
  std::memcpy(buffer, text_.data(), n);
  buffer[n] = '\0';
}

int KVXTextEditor::keyDown(uint8_t key, int modifiers) {
  if (!handler_) return kHandled;
  switch (key) {
    // Codes 9, 10 or 13, and 27 are Tab, line feed or carriage return, and Escape; every key is
    // reported handled, even those with no action.
    case 9: handler_->onTab(this, (modifiers & kModShift) != 0); break;
    case 10:
    case 13: handler_->onEnter(this); break;
    case 27: handler_->onEscape(this); break;
    default: break;
  }
  return kHandled;
}

void KVXTextEditor::setFocus(bool focused) {
  if (focused)
    openBox();
  else
    closeBox();
}

void KVXTextEditor::openBox() {
  // A second open, or one with no canvas or window, does nothing.
  if (box_ || !canvas_ || !canvas_->window()) return;
  platform::EditBoxOptions options;
  // The box is multi-line unless the single-line format flag is set, and digits-only when a
  // numeric rule applies.
  options.multiLine = (format_ & platform::text::kSingleLine) == 0;
  options.digitsOnly = rules.numericCheck != 0;
  const GuiRect r{bounds_.x, bounds_.y, bounds_.w + 1, bounds_.h + 1};
  box_ = platform::EditBox::create(*canvas_->window(), toPlatform(r), text_, options, this);
}

void KVXTextEditor::closeBox() {
  if (!box_) return;
  // The box's text was checked as it was typed; it is taken as it stands.
  text_ = box_->text();
  // Moved out first: the box may call back while it is destroyed.
  std::unique_ptr<platform::EditBox> box = std::move(box_);
  box.reset();
  redraw();
}

void KVXTextEditor::draw(DrawContext& context, int) {
  context.fillRect(toPlatform(bounds_), 0xF5F5F5);
  context.drawText(text_, toPlatform(bounds_), {"Arial", 14, 400}, 0x000000, format_);
}

namespace {
// A key the native box passes on is an event of the canvas, one use of it (CAUGuiCanvas::
// InUse): what it does may show a box inside which the host unloads the plug-in, and the end
// of the use then deletes the panel, this field included.
template <class Tell>
void asCanvasEvent(CAUGuiCanvas* canvas, Tell&& tell) {
  // With no canvas, the call runs directly and no use is held.
  if (!canvas) return tell();
  const CAUGuiCanvas::InUse use(*canvas);
  tell();
}
}  // namespace

void KVXTextEditor::onEditEnter() {
  if (handler_) asCanvasEvent(canvas_, [&] { handler_->onEnter(this); });
}

void KVXTextEditor::onEditEscape() {
  if (handler_) asCanvasEvent(canvas_, [&] { handler_->onEscape(this); });
}

void KVXTextEditor::onEditTab(bool shift) {
  if (handler_) asCanvasEvent(canvas_, [&] { handler_->onTab(this, shift); });
}

bool KVXTextEditor::acceptEditText(const std::string& text) {
  if (!validate(text)) {
    // Rejected text gets a beep, and text_ keeps the last value it accepted.
    platform::beep(kBeepHz, kBeepMs);
    return false;
  }
  text_ = text;
  return true;
}
