/*
 * Builds and runs the editor's in-panel dialogs and message boxes. DialogImages::make decodes the
 * shared images once and hands them to the canvas. Subclasses add their children through the add
 * helpers and place them with offsetChildren. show then opens the dialog either as the canvas's
 * modal pop-up or as the child pop-up of another dialog, and closePopup undoes whichever of the
 * two show set up. Message boxes run inside the canvas's modal loop through runBox and report
 * false when that loop ends with the editor gone. OK and Cancel reach the dialog through free
 * callbacks that cast their context back to KVXDialog.
 */
#include "editor/kvx_dialog.h"

#include <cstring>

#include "gui/cauguicanvas.h"
#include "gui/cauguigraphic.h"
#include "platform/gui.h"
#include "platform/platform.h"

namespace {

// Sizes used by addOkCancel for both push buttons and by addToggle for every check box.
constexpr int kButtonWidth = 80, kButtonHeight = 24;
constexpr int kToggleWidth = 20, kToggleHeight = 22;
// A handle image that travels along x (1 would be along y).
constexpr int kHandleAlongX = 0;

// Each name is both the file decoded and the key button() searches by, so the names must stay
// distinct; the order fixes the order of buttons[].
constexpr const char* kButtonImages[DialogImages::kButtonCount] = {
    "select.png", "import.png", "export.png", "cut.png",    "copy.png",     "paste.png",
    "up.png",     "down.png",   "rename.png", "delete.png", "newgroup.png", "newcat.png",
};

// With a canvas, the canvas takes the image; without one, the image is still returned but nothing
// registers it.
CAUGuiGraphic* given(CAUGuiCanvas* canvas, CAUGuiGraphic* image) {
  if (canvas) canvas->addGraphic(image);
  return image;
}

// The context is the dialog that addButton passed with setCallback(callback, this), so the cast
// gets back the same object.
void okClicked(int, CAUGuiButton*, void* dialog) { static_cast<KVXDialog*>(dialog)->onOk(); }
void cancelClicked(int, CAUGuiButton*, void* dialog) { static_cast<KVXDialog*>(dialog)->onCancel(); }

// A box has no native parent when NoWindow is asked for, or when there is no canvas or window yet.
void* ownerWindow(const CAUGuiCanvas* canvas, BoxOwner owner) {
  if (owner == BoxOwner::NoWindow || !canvas || !canvas->window()) return nullptr;
  return canvas->window()->nativeHandle();
}

// A box of a dialog without a canvas (built on its own) just runs.
template <class Box>
bool runBox(CAUGuiCanvas* canvas, Box&& box) {
  // With no canvas, there is no modal loop through which the editor could be closed, so the box
  // simply runs and counts as finished.
  if (!canvas) {
    box();
    return true;
  }
  // runModal's result is passed on: false means the editor was closed while the box was up.
  return canvas->runModal(box);
}

}  // namespace

// --- images -------------------------------------------------------------------------------

DialogImages DialogImages::make(CAUGuiCanvas* canvas, CAUGuiGraphic* microselect) {
  DialogImages i;
  // The 2 gives each button and the check box two frames, one released and one pressed.
  i.ok = given(canvas, new CAUGuiGraphic("ok.png", 2));
  i.cancel = given(canvas, new CAUGuiGraphic("cancel.png", 2));
  i.checkbox = given(canvas, new CAUGuiGraphic("checkbox.png", 2));
  i.microselect = microselect;
  i.linear = given(canvas, new CAUGuiGraphic("linear.png", 2));
  i.log = given(canvas, new CAUGuiGraphic("log.png", 2));
  i.exp = given(canvas, new CAUGuiGraphic("exp.png", 2));
  i.leftRangeCap = given(canvas, new CAUGuiGraphic("leftrangecap.png"));
  i.rightRangeCap = given(canvas, new CAUGuiGraphic("rightrangecap.png"));
  i.gradient = given(canvas, new CAUGuiGraphic("gradient.png"));
  // A handle that travels along x, for the horizontal offset sliders of the beat dialog.
  i.sliderHandle = given(canvas, new CAUGuiHandleImage("smallslider1.png", 0, 0, kHandleAlongX));
  i.sliderBack = given(canvas, new CAUGuiGraphic("small_back1.png"));
  // Each entry pairs its file name, the lookup key, with its two-frame image.
  for (int b = 0; b < kButtonCount; ++b) i.buttons[b] = {kButtonImages[b], given(canvas, new CAUGuiGraphic(kButtonImages[b], 2))};
  return i;
}

CAUGuiGraphic* DialogImages::button(const char* name) const {
  // Linear search by strcmp that skips unnamed entries; an unknown name gives null.
  for (const Named& b : buttons)
    if (b.name && std::strcmp(b.name, name) == 0) return b.image;
  return nullptr;
}

// --- message boxes --------------------------------------------------------------------------

bool showMessage(CAUGuiCanvas* canvas, const std::string& text, BoxOwner owner) {
  // The lambda captures by reference, which works because runBox returns only after the lambda has
  // run.
  return runBox(canvas, [&] { platform::messageBox(ownerWindow(canvas, owner), text); });
}

bool showMessages(CAUGuiCanvas* canvas, const std::vector<std::string>& texts, BoxOwner owner) {
  for (const std::string& text : texts)
    if (!showMessage(canvas, text, owner)) return false;
  return true;
}

Answer askQuestion(CAUGuiCanvas* canvas, const std::string& text) {
  // Starts as Cancel, so a box that never sets the answer counts as Cancel.
  platform::MessageAnswer answer = platform::MessageAnswer::Cancel;
  // When runBox fails, the answer is dropped and EditorClosed is returned instead.
  if (!runBox(canvas, [&] { answer = platform::messageBox(nullptr, text, "", platform::MessageButtons::OkCancel); }))
    return Answer::EditorClosed;
  return answer == platform::MessageAnswer::Ok ? Answer::Ok : Answer::Cancel;
}

// --- the dialog -----------------------------------------------------------------------------

KVXDialog::KVXDialog(CAUGuiCanvas* canvas, const GuiRect& rect, CAUGuiGraphic* background, CAUGuiCtrl* covered,
                     const DialogImages& images)
    : KVXInternalPopup(canvas, rect, background, covered), images_(images) {}

// When the base hit lands on a label and no child pop-up is open, the first non-label child under
// the point wins; for example, a label lying over a check box passes the click to the box.
// Otherwise the base result stands.
CAUGuiCtrl* KVXDialog::hitTest(GuiPoint p) {
  CAUGuiCtrl* hit = KVXInternalPopup::hitTest(p);
  if (getChildPopup() || !dynamic_cast<KVXTextCtrl*>(hit)) return hit;
  for (CAUGuiCtrl* c = firstChild(); c; c = c->nextCtrl())
    if (!dynamic_cast<KVXTextCtrl*>(c) && c->bounds().contains(p)) return c;
  return hit;
}

int KVXDialog::keyDown(uint8_t key, int) {
  switch (key) {
    case 10:
    case 13: onOk(); return kHandled;
    case 27: onCancel(); return kHandled;
    default: return kNotHandled;
  }
}

// Cancel only closes the dialog; subclasses that need cleanup override it.
void KVXDialog::onCancel() { closePopup(); }

// Mirrors the two ways show opens the dialog: over another dialog, it is open while it is that
// dialog's child pop-up; otherwise, while it is the canvas's modal.
bool KVXDialog::isOpen() const {
  if (over_) return over_->getChildPopup() == this;
  return canvas_ && canvas_->modal() == this;
}

KVXTextCtrl* KVXDialog::addLabel(const GuiRect& r, const std::string& text, int fontHeight, unsigned format) {
  auto* label = new KVXTextCtrl(canvas_, r);
  // A font height of zero or less keeps the label's default height.
  if (fontHeight > 0) label->setFontHeight(fontHeight);
  label->setFormat(format);
  label->setText(text);
  addChild(label);
  return label;
}

CAUGuiButton* KVXDialog::addToggle(int x, int y) {
  auto* box = new CAUGuiButton(canvas_, 1, GuiRect{x, y, kToggleWidth, kToggleHeight}, images_.checkbox, nullptr,
                               CAUGuiButton::kToggle);
  addChild(box);
  return box;
}

CAUGuiButton* KVXDialog::addButton(const GuiRect& r, CAUGuiGraphic* image, ButtonCallback callback) {
  auto* button = new CAUGuiButton(canvas_, 1, r, image, nullptr, CAUGuiButton::kMomentary);
  // The context is this dialog, which the callbacks in this file cast back.
  button->setCallback(callback, this);
  addChild(button);
  return button;
}

void KVXDialog::addOkCancel(GuiPoint cancelAt, GuiPoint okAt) {
  // Cancel is added before OK, so it comes first in the child list.
  cancel_ = addButton({cancelAt.x, cancelAt.y, kButtonWidth, kButtonHeight}, images_.cancel, cancelClicked);
  ok_ = addButton({okAt.x, okAt.y, kButtonWidth, kButtonHeight}, images_.ok, okClicked);
}

void KVXDialog::offsetChildren(int dx, int dy) {
  // Only the children present at this call move; a child added later keeps its raw table position.
  for (CAUGuiCtrl* c = firstChild(); c; c = c->nextCtrl()) c->moveBy(dx, dy);
}

void KVXDialog::show(KVXInternalPopup* over) {
  // Both buttons are reset to unpressed each time the dialog is reused, so none appears held from
  // its last use.
  for (CAUGuiButton* b : {ok_, cancel_})
    if (b) b->setValue(0.0f);
  // Kept so closePopup and isOpen know which of the two ways the dialog was shown.
  over_ = over;
  if (over) {
    over->setChildPopup(this);
  } else if (canvas_) {
    // The top pane's active child is set before the canvas takes this dialog as its modal.
    if (CAUGuiCtrl* pane = canvas_->topPane()) pane->setActiveChild(this);
    canvas_->setModal(this);
  }
  setShown(true);
  redraw();
}

void KVXDialog::closePopup() {
  if (over_) {
    // The focus leaves the fields first (a native box gives its text back), then returns
    // to the dialog it was shown over, which is still the modal one.
    if (over_->getChildPopup() == this) over_->setChildPopup(nullptr);
    // The dialog underneath repaints the area this one covered.
    over_->invalidate(bounds_);
    over_ = nullptr;
  } else if (canvas_ && canvas_->modal() == this) {
    canvas_->closeModal();
  }
  // The control under the dialog also repaints the dialog's area.
  if (CAUGuiCtrl* covered = coveredControl()) covered->invalidate(bounds_);
}
