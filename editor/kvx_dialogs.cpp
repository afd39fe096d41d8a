/*
 * Implements the logo-menu dialogs on top of KVXDialog. The two name-list dialogs share
 * KVXNameChoiceDialog, which builds a title, a string menu and OK/Cancel, fills the menu on open,
 * and on OK reads the menu's selection, closes, and tells the handler. The save dialog edits a
 * name of at most kMaxName characters and refuses blank ones. The beat dialog has two rows, each
 * with a check box, a pulse field and an offset slider, and reads them back as BeatSettings. Each
 * handler is called after closePopup and reads the result through selection, text or readSettings.
 */
#include "editor/kvx_dialogs.h"

#include <cctype>
#include <charconv>

#include "gui/cauguibutton.h"
#include "gui/cauguicanvas.h"
#include "gui/cauguigraphic.h"
#include "gui/cauguislider.h"
#include "platform/platform.h"
#include "plugin/note_table.h"

namespace {

// Tag of the name menu, with the title font height below it.
constexpr int kMenuTag = 1239;
constexpr int kTitleSize = 19;
// Parameter indices that applyBeatSettings writes, in this order.
constexpr int kParamClockSync = 82, kParamClockPulses = 83, kParamLfoSync = 84, kParamLfoPulses = 85;
// Upper bound for pulse counts, used both by the field rules and by the clamp in pulsesFromText.
constexpr int kMaxPulses = 100000;
// Empty text counts as blank, because the loop finds nothing that is not white space; "  \t" is
// blank as well.
bool isBlank(const std::string& text) {
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

// --- choosing a name from a list ---------------------------------------------------------

KVXNameChoiceDialog::KVXNameChoiceDialog(CAUGuiCanvas* canvas, const GuiRect& rect, CAUGuiGraphic* background,
                                         CAUGuiCtrl* covered, const DialogImages& images, const char* title,
                                         int titleX, GuiPoint cancelAt, GuiPoint okAt, GuiPoint offset)
    : KVXDialog(canvas, rect, background, covered, images) {
  addLabel({titleX, 10, 250, 20}, title, kTitleSize);
  // The menu starts empty with selection -1, and openWith fills it; this dialog is its handler.
  menu_ = new KVXStringMenu(canvas, GuiRect{40, 50, 250, 20}, kMenuTag, {}, -1, this);
  addChild(menu_);
  addOkCancel(cancelAt, okAt);
  // The offset is applied last, so the title, menu and buttons all move together.
  offsetChildren(offset.x, offset.y);
}

void KVXNameChoiceDialog::onItemChosen(KVXStringMenu* menu) { chosen_ = menu->selected(); }

void KVXNameChoiceDialog::openWith(std::vector<std::string> names, int selected) {
  menu_->setItems(std::move(names), selected);
  // Read right away, so selection() is correct even if no item is ever chosen by hand.
  chosen_ = menu_->selected();
  show();
}

bool KVXNameChoiceDialog::takeChoice() {
  // Read from the menu again, so OK by Enter takes the current item without a menu event; on an
  // empty menu this is -1 and the result is false.
  chosen_ = menu_->selected();
  closePopup();
  return chosen_ >= 0;
}

KVXLoadMidiMapInternal::KVXLoadMidiMapInternal(CAUGuiCanvas* canvas, const GuiRect& rect, CAUGuiGraphic* background,
                                               CAUGuiCtrl* covered, const DialogImages& images,
                                               KVXLoadMidiMapHandler* handler)
    : KVXNameChoiceDialog(canvas, rect, background, covered, images, "Load Midi Map:", 120, {60, 120}, {192, 120},
                          {24, 33}),
      handler_(handler) {}

// The names come in by value and are moved into the menu.
void KVXLoadMidiMapInternal::open(int selected, std::vector<std::string> names) { openWith(std::move(names), selected); }

void KVXLoadMidiMapInternal::onOk() {
  // An empty list offers nothing to load: OK only closes then.
  if (takeChoice() && handler_) handler_->onMidiMapChosen(this);
}

KVXTuningsInternal::KVXTuningsInternal(CAUGuiCanvas* canvas, const GuiRect& rect, CAUGuiGraphic* background,
                                       CAUGuiCtrl* covered, const DialogImages& images, KVXTuningsHandler* handler)
    : KVXNameChoiceDialog(canvas, rect, background, covered, images, "Load Tuning Table:", 100, {40, 110},
                          {217, 110}, {24, 38}),
      handler_(handler) {}

// The list is rebuilt from tuningNames() on every open.
void KVXTuningsInternal::open(int selected) { openWith(tuningNames(), selected); }

void KVXTuningsInternal::onOk() {
  // The handler is told only when the menu had a choice; on an empty list, OK only closes.
  if (takeChoice() && handler_) handler_->onTuningChosen(this);
}

// --- saving the map under a name ---------------------------------------------------------

KVXSaveMidiMapInternal::KVXSaveMidiMapInternal(CAUGuiCanvas* canvas, const GuiRect& rect, CAUGuiGraphic* background,
                                               CAUGuiCtrl* covered, const DialogImages& images,
                                               KVXSaveMidiMapHandler* handler)
    : KVXDialog(canvas, rect, background, covered, images), handler_(handler) {
  addLabel({80, 10, 250, 20}, "Save Midi Map:", kTitleSize);
  editor_ = new KVXTextEditor(canvas, GuiRect{40, 50, 200, 20}, 0, this);
  // The field holds at most kMaxName characters, the same limit that open cuts to.
  editor_->rules.maxLength = kMaxName;
  addChild(editor_);
  addOkCancel({30, 110}, {172, 110});
  offsetChildren(44, 37);
}

void KVXSaveMidiMapInternal::open(const std::string& name) {
  // A name longer than kMaxName is cut first; if the editor still refuses the text, the field
  // opens empty.
  if (!editor_->setText(name.substr(0, kMaxName))) editor_->setText("");
  show();
}

void KVXSaveMidiMapInternal::getText(char* buffer, std::size_t limit) const { editor_->getText(buffer, limit); }

std::string KVXSaveMidiMapInternal::text() const { return editor_->text(); }

void KVXSaveMidiMapInternal::onOk() {
  // A blank name would be a blank line of the map list, which numbers every later map
  // wrongly: it is refused and the dialog waits for a name.
  if (isBlank(editor_->text())) {
    // The beep is the editor's own refusal sound; returning here keeps the dialog open with the
    // name unchanged.
    platform::beep(KVXTextEditor::kBeepHz, KVXTextEditor::kBeepMs);
    return;
  }
  // The dialog closes first, so the handler runs with it already hidden.
  closePopup();
  if (handler_) handler_->onMidiMapNamed(this);
}

// --- MIDI beat synchronisation -------------------------------------------------------------

int pulsesFromText(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(*first))) ++first;
  long value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  // Parsing stops at the first non-digit, so "12 beats" gives 12. Anything else falls back to 1:
  // "", "abc", "+5", "0", "-5", or a number too big for long.
  if (error != std::errc() || end == first || value < 1) return 1;
  // Capped at kMaxPulses: "250000" gives 100000.
  return value > kMaxPulses ? kMaxPulses : static_cast<int>(value);
}

void applyBeatSettings(const BeatSettings& s, const std::function<void(int, float)>& setReal) {
  // Flags are sent as 1 or 0 and counts as plain float values, in the order 82, 83, 84, 85.
  setReal(kParamClockSync, s.clockSync ? 1.0f : 0.0f);
  setReal(kParamClockPulses, static_cast<float>(s.clockPulses));
  setReal(kParamLfoSync, s.lfoSync ? 1.0f : 0.0f);
  setReal(kParamLfoPulses, static_cast<float>(s.lfoPulses));
}

KVXMidiBeatInternal::KVXMidiBeatInternal(CAUGuiCanvas* canvas, const GuiRect& rect, CAUGuiGraphic* background,
                                         CAUGuiCtrl* covered, const DialogImages& images,
                                         const ParamBinding& clockOffset, const ParamBinding& lfoOffset,
                                         KVXMidiBeatHandler* handler)
    : KVXDialog(canvas, rect, background, covered, images), handler_(handler) {
  addLabel({140, 10, 250, 20}, "MIDI Beat Clock Setup", 16);
  addLabel({30, 50, 350, 20}, "MIDI Beat clock synchronization provides a means to lock", 14);
  addLabel({30, 70, 350, 20}, "LFO functions to MIDI tracks.  There are 24 MIDI Beats per ", 14);
  addLabel({30, 90, 350, 20}, "quarter-note of a MIDI track.   So, if you would like the LFO", 14);
  addLabel({30, 110, 350, 20}, "to cycle once per quarter-note, enter 12 in the text box.", 14);
  addLabel({30, 140, 350, 20}, "This information is stored with the patch.", 0);

  // Reference members let the loop write straight into clockSync_, clockPulses_, clockOffset_ and
  // their LFO twins.
  struct Row {
    int y;
    const char* label;
    int labelWidth;
    const ParamBinding& offset;
    CAUGuiButton*& sync;
    KVXTextEditor*& pulses;
    CAUGuiSlider*& slider;
  };
  const Row rows[] = {
      {182, "Synchronize Internal Clock", 155, clockOffset, clockSync_, clockPulses_, clockOffset_},
      {244, "Synchronize Keyboard LFO", 160, lfoOffset, lfoSync_, lfoPulses_, lfoOffset_},
  };
  for (const Row& row : rows) {
    row.sync = addToggle(44, row.y);
    addLabel({71, row.y - 3, row.labelWidth, 20}, row.label, 0);
    row.pulses = new KVXTextEditor(canvas, GuiRect{232, row.y, 60, 20}, 0, this);
    // The field takes digits only, within 1..kMaxPulses.
    row.pulses->rules = TextRules::digits(1, kMaxPulses);
    addChild(row.pulses);
    row.slider = new CAUGuiSlider(canvas, row.offset, GuiRect{310, row.y - 10, 82, 37}, CAUGuiSlider::kHorizontal,
                                  10000, images.sliderHandle, images.sliderBack);
    addChild(row.slider);
  }
  addOkCancel({62, 295}, {306, 295});
  // Applied last, so the text, both rows and the buttons move as one set.
  offsetChildren(44, 37);
}

void KVXMidiBeatInternal::open(int clockPulses, bool clockSync, int lfoPulses, bool lfoSync, float clockOffset,
                               float lfoOffset) {
  // If the editor refuses a count, for example 0 outside 1..kMaxPulses, the field shows "1", the
  // same fallback pulsesFromText uses.
  for (auto [editor, pulses] : {std::pair{clockPulses_, clockPulses}, std::pair{lfoPulses_, lfoPulses}})
    if (!editor->setText(std::to_string(pulses))) editor->setText("1");
  clockSync_->setValue(clockSync ? 1.0f : 0.0f);
  lfoSync_->setValue(lfoSync ? 1.0f : 0.0f);
  clockOffset_->setValue(clockOffset);
  lfoOffset_->setValue(lfoOffset);
  show();
}

BeatSettings KVXMidiBeatInternal::readSettings() const {
  BeatSettings s;
  s.clockPulses = pulsesFromText(clockPulses_->text());
  // Any nonzero toggle position counts as checked.
  s.clockSync = clockSync_->position() != 0;
  s.lfoPulses = pulsesFromText(lfoPulses_->text());
  s.lfoSync = lfoSync_->position() != 0;
  return s;
}

void KVXMidiBeatInternal::onOk() {
  // The dialog closes first; the handler then reads the fields through readSettings.
  closePopup();
  if (handler_) handler_->onMidiBeatSet(this);
}
