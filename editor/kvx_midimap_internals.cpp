/*
 * Edits one MIDI map entry for a bound control. open copies the given entry, or a blank one, into
 * opened_ and fills four rows, each with an enable box, curve buttons, an invert box and a range;
 * it then shows the dialog over the pop-up it came from. sourceBits_ holds the enabled rows:
 * enableClicked changes it, draw greys out disabled rows, and hitTest swallows clicks on them.
 * readEntry rebuilds the entry from opened_ and the controls. onOk stores it through the canvas,
 * or, when the controller row's numbers do not parse, beeps and focuses the bad field.
 */
#include "editor/kvx_midimap_internals.h"

#include <charconv>

#include "gui/cauguibutton.h"
#include "gui/cauguigraphic.h"
#include "gui/kvxnotes.h"
#include "platform/platform.h"
#include "plugin/midi_map.h"

namespace {

// Stored range ends run 0..127, while the range control runs 0..1; for example, low 64 opens at
// 0.504.
constexpr float kMidiTop = 127.0f;
// Alpha for greyed rows; draw sets it back to 255 afterwards.
constexpr uint8_t kGreyAlpha = 100;
// Where the children stand inside the dialog, once placed by their table positions.
constexpr int kOffsetX = 30, kOffsetY = 40;

// Entry slot and source bit of each row, top to bottom.
constexpr int kSlotOf[KVXMidiMapInternals::kRowCount] = {kMidiSourceController, kMidiSourceVelocity,
                                                          kMidiSourceAftertouch, kMidiSourceModWheel};
// The row's source bit in sourceBits_: slot s gives 1 << s.
constexpr uint32_t bitOf(int row) { return 1u << kSlotOf[row]; }

// The greyed area of each row (x, y, w, h from the dialog's corner) and the band of y a
// disabled row keeps the mouse from (from, to).
struct RowArea {
  GuiRect grey;
  int hitFrom, hitTo;
};
// Rows run in kSlotOf order; a hit band may start above its grey area, as the controller row's
// does (95 against 110).
constexpr RowArea kRowAreas[KVXMidiMapInternals::kRowCount] = {
    {{78, 110, 354, 110}, 95, 230},
    {{78, 260, 354, 60}, 260, 320},
    {{78, 322, 354, 60}, 320, 380},
    {{78, 384, 354, 60}, 380, 440},
};
// The x band, measured from the dialog's left edge, in which a disabled row swallows clicks.
constexpr int kHitLeft = 80, kHitRight = 430;

// A whole decimal number within lowest..highest; false for anything else (empty text,
// other characters, out of range).
bool wholeNumber(const std::string& text, int lowest, int highest, int& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  int value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  // from_chars takes no leading space or '+', and end != last rejects trailing text: "12a", "" and
  // " 5" all fail. out is left unchanged on failure.
  if (error != std::errc() || end != last || first == last || value < lowest || value > highest) return false;
  out = value;
  return true;
}

}  // namespace

KVXMidiMapInternals::KVXMidiMapInternals(CAUGuiCanvas* canvas, const GuiRect& rect, CAUGuiGraphic* background,
                                         CAUGuiCtrl* covered, const DialogImages& images)
    : KVXDialog(canvas, rect, background, covered, images), gradient_(images.gradient) {
  // Kept so that open can write "Item: " and the control's name into it.
  titleLabel_ = addLabel({12, 6, 400, 20}, "", 18);
  addLabel({10, 34, 180, 20}, "Global MIDI Map Settings", 0);

  RowControls& c = rows_[kControllerRow];
  c.enable = addToggle(14, 75);
  // The enable boxes report to enableClicked, so a row greys or ungreys as soon as it is clicked.
  c.enable->setCallback(enableClicked, this);
  addLabel({50, 75, 111, 20}, "Midi Controller", 0);
  controllerEditor_ = new KVXTextEditor(canvas, GuiRect{152, 75, 37, 20}, 0, this);
  controllerEditor_->rules = TextRules::digits(0, kLastController);
  addChild(controllerEditor_);
  addLabel({195, 75, 65, 20}, "Sensitivity:", 0);
  CAUGuiGraphic* const curveImages[kCurveCount] = {images.linear, images.log, images.exp};
  // The buttons read linear, log, exp from the left; each sets its curve's value.
  const int curveValues[kCurveCount] = {kMidiCurveLinear, kMidiCurveLogarithmic, kMidiCurveExponential};
  // Adds three fixed-value buttons for one row at the given x positions; each button carries its
  // curve value, which curveClicked hands to setCurve.
  auto addCurves = [&](RowControls& r, const int xs[kCurveCount], int y) {
    for (int i = 0; i < kCurveCount; ++i) {
      auto* b = new CAUGuiButton(canvas, 2, GuiRect{xs[i], y, 24, 24}, curveImages[i], nullptr,
                                 CAUGuiButton::kFixedValue);
      b->setFixedValue(curveValues[i]);
      b->setCallback(curveClicked, this);
      addChild(b);
      r.curves[i] = b;
    }
  };
  const int controllerCurves[kCurveCount] = {263, 283, 303};
  addCurves(c, controllerCurves, 75);
  c.invert = addToggle(334, 75);
  addLabel({360, 75, 70, 20}, "Invert", 0);
  addLabel({50, 105, 87, 20}, "Control Range:", 0);
  // The range control starts without a target; open sets it to the control being mapped.
  c.range = new KVXMidiRangeControl(canvas, GuiRect{140, 101, 260, 30}, nullptr, images.leftRangeCap,
                                    images.rightRangeCap);
  addChild(c.range);
  addLabel({162, 128, 78, 20}, "MIDI Channel:", 0);
  channelEditor_ = new KVXTextEditor(canvas, GuiRect{240, 136, 37, 20}, 0, this);
  // The channel is shown 1-based here, while readEntry stores it 0-based.
  channelEditor_->rules = TextRules::digits(1, kLastShownChannel);
  addChild(channelEditor_);
  addLabel({162, 154, 111, 20}, "Midi Learn", 0);
  learnBox_ = addToggle(240, 158);
  addLabel({10, 189, 111, 20}, "Patch Specific Settings", 0);

  // Each patch row's y positions for its toggles, labels, curve buttons, range label and range.
  struct PatchRow {
    int row, y, labelY, curveY, rangeLabelY, rangeY;
    const char* name;
  };
  const PatchRow patchRows[] = {
      {kVelocityRow, 221, 221, 223, 256, 247, "Velocity"},
      {kAftertouchRow, 282, 283, 284, 318, 310, "Aftertouch"},
      {kModWheelRow, 344, 345, 346, 380, 371, "Mod. Wheel"},
  };
  const int patchCurves[kCurveCount] = {228, 248, 268};
  for (const PatchRow& p : patchRows) {
    RowControls& r = rows_[p.row];
    r.enable = addToggle(14, p.y);
    r.enable->setCallback(enableClicked, this);
    addLabel({50, p.labelY, 100, 20}, p.name, 0);
    addLabel({160, p.labelY, 65, 20}, "Sensitivity:", 0);
    addCurves(r, patchCurves, p.curveY);
    r.invert = addToggle(316, p.y);
    addLabel({340, p.labelY, 70, 20}, "Invert", 0);
    addLabel({50, p.rangeLabelY, 87, 20}, "Control Range:", 0);
    r.range = new KVXMidiRangeControl(canvas, GuiRect{140, p.rangeY, 260, 30}, nullptr, images.leftRangeCap,
                                      images.rightRangeCap);
    addChild(r.range);
  }
  addOkCancel({130, 422}, {220, 422});
  // Applied once every child is added; kRowAreas are not moved by it, so they stay relative to the
  // dialog's corner.
  offsetChildren(kOffsetX, kOffsetY);
}

void KVXMidiMapInternals::curveClicked(int value, CAUGuiButton* button, void* dialog) {
  auto* self = static_cast<KVXMidiMapInternals*>(dialog);
  // Finds the row that owns the clicked button by pointer and sets that row's curve to the
  // button's value; a button outside every row changes nothing.
  for (int row = 0; row < kRowCount; ++row)
    for (CAUGuiButton* b : self->rows_[row].curves)
      if (b == button) self->setCurve(row, value);
}

void KVXMidiMapInternals::enableClicked(int value, CAUGuiButton* button, void* dialog) {
  auto* self = static_cast<KVXMidiMapInternals*>(dialog);
  // Finds the row whose enable box was clicked; a value of zero disables it.
  for (int row = 0; row < kRowCount; ++row)
    if (self->rows_[row].enable == button) self->setSourceEnabled(row, value != 0);
}

void KVXMidiMapInternals::setCurve(int row, int curve) {
  // Rows outside 0..kRowCount-1 are ignored; the curve is stored and every curve button of the row
  // is set to it and redrawn.
  if (row < 0 || row >= kRowCount) return;
  RowControls& r = rows_[row];
  r.curve = curve;
  for (CAUGuiButton* b : r.curves) {
    b->setValue(static_cast<float>(curve));
    b->redraw();
  }
}

void KVXMidiMapInternals::setSourceEnabled(int row, bool enabled) {
  if (row < 0 || row >= kRowCount) return;
  if (enabled)
    sourceBits_ |= bitOf(row);
  else
    sourceBits_ &= ~bitOf(row);
  // The whole dialog is invalidated, since a row's grey area spans several of its controls.
  invalidate(bounds_);
}

void KVXMidiMapInternals::open(CAUGuiCtrl* control, const MidiMapEntry* entry, CAUGuiCtrl* returnPopup) {
  // A null or unbound control maps to parameter 0.
  parameter_ = control && control->isBound() ? control->binding().index : 0;
  opened_ = blankMidiMapEntry(parameter_);
  if (entry) {
    // A given entry replaces the blank one, but its parameter is forced to the control's.
    opened_ = *entry;
    opened_.parameter = parameter_;
  }
  returnPopup_ = returnPopup;
  // A working copy that is edited until OK; opened_ keeps the values as they were opened.
  sourceBits_ = opened_.sourceBits;

  title_ = "Item: ";
  if (control && control->isBound()) title_ += control->binding().desc.name;
  // The title is cut to 255 characters.
  title_ = title_.substr(0, 255);
  titleLabel_->setText(title_);

  for (int row = 0; row < kRowCount; ++row) {
    RowControls& r = rows_[row];
    const int slot = kSlotOf[row];
    r.enable->setValue((sourceBits_ & bitOf(row)) ? 1.0f : 0.0f);
    r.range->setTarget(control);
    r.range->setRange(opened_.range[slot].low / kMidiTop, opened_.range[slot].high / kMidiTop);
    r.invert->setValue(opened_.invert[slot] != 0 ? 1.0f : 0.0f);
    // A stored curve outside kMidiCurveLinear..kMidiCurveLogarithmic opens as linear.
    setCurve(row, opened_.curve[slot] >= kMidiCurveLinear && opened_.curve[slot] <= kMidiCurveLogarithmic
                      ? opened_.curve[slot]
                      : kMidiCurveLinear);
  }
  controllerEditor_->setText(std::to_string(opened_.controller));
  // Stored 0-based and shown 1-based: channel 0 appears as "1".
  channelEditor_->setText(std::to_string(opened_.channel + 1));

  // If returnPopup is null or not an internal pop-up, the cast gives null and the dialog opens as
  // the canvas's modal.
  show(dynamic_cast<KVXInternalPopup*>(returnPopup_));
  invalidate(bounds_);
}

bool KVXMidiMapInternals::readEntry(MidiMapEntry& out) const {
  // Starts from opened_, so fields this dialog does not edit come back unchanged.
  out = opened_;
  out.parameter = parameter_;
  out.sourceBits = sourceBits_;
  for (int row = 0; row < kRowCount; ++row) {
    const RowControls& r = rows_[row];
    const int slot = kSlotOf[row];
    // Back to 0..127: a range end at 0.5 is stored as 63.5.
    out.range[slot] = {r.range->low() * kMidiTop, r.range->high() * kMidiTop};
    out.invert[slot] = r.invert->position() != 0 ? 1 : 0;
    out.curve[slot] = r.curve;
  }
  int controller = 0, channel = 0;
  const bool valid = wholeNumber(controllerEditor_->text(), 0, kLastController, controller) &&
                     wholeNumber(channelEditor_->text(), 1, kLastShownChannel, channel);
  // Controller and channel are taken only when both parse; otherwise the opened values stay.
  if (valid) {
    out.controller = controller;
    out.channel = channel - 1;
  }
  // Bad numbers fail the entry only while the controller source is enabled; otherwise the opened
  // controller and channel are kept.
  return valid || (sourceBits_ & kMidiBitController) == 0;
}

void KVXMidiMapInternals::onOk() {
  MidiMapEntry entry;
  if (!readEntry(entry)) {
    int unused = 0;
    KVXTextEditor* bad =
        wholeNumber(controllerEditor_->text(), 0, kLastController, unused) ? channelEditor_ : controllerEditor_;
    platform::beep(KVXTextEditor::kBeepHz, KVXTextEditor::kBeepMs);
    if (canvas_) canvas_->setFocus(bad);
    return;
  }
  if (canvas_) canvas_->setMidiMapEntry(entry);
  // The dialog closes only after a good entry is stored; on failure it stays open.
  close();
}

void KVXMidiMapInternals::onCancel() { close(); }

void KVXMidiMapInternals::close() {
  // Both OK and Cancel pass through here, so the canvas's MIDI learn target is cleared on either.
  if (canvas_) canvas_->clearMidiLearnTarget();
  // Back to the dialog it opened over (still the modal pop-up), or out of the modal state.
  closePopup();
  returnPopup_ = nullptr;
}

GuiRect KVXMidiMapInternals::greyArea(int row) const {
  // The table rectangle is relative to the dialog's corner and is moved into canvas coordinates
  // through bounds_.
  const GuiRect& g = kRowAreas[row].grey;
  return {bounds_.x + g.x, bounds_.y + g.y, g.w, g.h};
}

void KVXMidiMapInternals::draw(DrawContext& context, int flags) {
  KVXDialog::draw(context, flags);
  if (!gradient_) return;
  // The gradient image is shared through DialogImages, so the lower alpha is set only around these
  // draws.
  gradient_->setConstantAlpha(kGreyAlpha);
  for (int row = 0; row < kRowCount; ++row)
    if ((sourceBits_ & bitOf(row)) == 0) gradient_->draw(context, flags, greyArea(row), 0.0f);
  gradient_->setConstantAlpha(255);
}

CAUGuiCtrl* KVXMidiMapInternals::hitTest(GuiPoint p) {
  // Only while no child pop-up is open: a point inside the x band and inside a disabled row's y
  // band returns the dialog itself, so the row's controls get nothing. For example, a disabled row
  // with band 260..320 swallows y from bounds_.y+260 to bounds_.y+319.
  if (!getChildPopup() && bounds_.contains(p) && p.x >= bounds_.x + kHitLeft && p.x < bounds_.x + kHitRight)
    for (int row = 0; row < kRowCount; ++row)
      if ((sourceBits_ & bitOf(row)) == 0 && p.y >= bounds_.y + kRowAreas[row].hitFrom &&
          p.y < bounds_.y + kRowAreas[row].hitTo)
        return this;
  return KVXDialog::hitTest(p);
}

void KVXMidiMapInternals::midiLearned(int status, int number) {
  // Learned messages are ignored unless the learn box is checked and the number lies within
  // 0..kLastController.
  if (learnBox_->position() == 0 || number < 0 || number > kLastController) return;
  controllerEditor_->setText(std::to_string(number));
  // The channel comes from the low four bits of status and is shown 1-based: status 0xB3 gives
  // "4".
  channelEditor_->setText(std::to_string((status & 0x0F) + 1));
  controllerEditor_->redraw();
  channelEditor_->redraw();
}
