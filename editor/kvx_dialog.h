// The base of every in-panel dialog of the editor: the patch manager, save as and its two
// name prompts, the MIDI map editor and the map, beat and tuning dialogs. It gives them one
// way to be built (labels, check boxes, push buttons, OK and Cancel on the images the
// editor decodes once, children offset as a set), one Enter / Escape rule, one way to be
// shown and closed (as the canvas's modal pop-up, or as the child pop-up of the dialog it
// opens over), one label hit test, and the message boxes they show. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/cauguibutton.h"
#include "gui/kvxinternalpopup.h"
#include "gui/kvxtext.h"

class CAUGuiCanvas;
class CAUGuiGraphic;

// The images of the dialogs' own controls, decoded once per editor and owned by the canvas.
// The name prompts' background is the panel's own "microselect.png".
struct DialogImages {
  CAUGuiGraphic* ok = nullptr;
  CAUGuiGraphic* cancel = nullptr;
  CAUGuiGraphic* checkbox = nullptr;
  CAUGuiGraphic* microselect = nullptr;
  // The MIDI map editor's and the beat dialog's.
  CAUGuiGraphic* linear = nullptr;
  CAUGuiGraphic* log = nullptr;
  CAUGuiGraphic* exp = nullptr;
  CAUGuiGraphic* leftRangeCap = nullptr;
  CAUGuiGraphic* rightRangeCap = nullptr;
  CAUGuiGraphic* gradient = nullptr;
  CAUGuiGraphic* sliderHandle = nullptr;
  CAUGuiGraphic* sliderBack = nullptr;
  // The two-frame push buttons of one dialog each (the patch manager's, save as's new group
  // and new category), by file name.
  struct Named {
    const char* name = nullptr;
    CAUGuiGraphic* image = nullptr;
  };
  static constexpr int kButtonCount = 12;
  Named buttons[kButtonCount] = {};
  CAUGuiGraphic* button(const char* name) const;

  // Decodes every image but `microselect`, which the panel has already.
  static DialogImages make(CAUGuiCanvas* canvas, CAUGuiGraphic* microselect);
  // The images make decodes.
  static constexpr int kCount = 11 + kButtonCount;
};

// Message boxes of the editor: empty caption, task-modal, owned by the editor window or by
// no window. Each runs a modal loop in which the host goes on calling the plug-in and may
// close the editor (CAUGuiCanvas::runModal), so none is shown while the patch lock or any
// other hold is taken. False when the editor was closed meanwhile: the caller then does
// nothing more, and showMessages shows no further box.
enum class BoxOwner { NoWindow, EditorWindow };
bool showMessage(CAUGuiCanvas* canvas, const std::string& text, BoxOwner owner = BoxOwner::NoWindow);
bool showMessages(CAUGuiCanvas* canvas, const std::vector<std::string>& texts, BoxOwner owner = BoxOwner::NoWindow);
// A question with OK and Cancel, owned by no window.
enum class Answer { Ok, Cancel, EditorClosed };
Answer askQuestion(CAUGuiCanvas* canvas, const std::string& text);

class KVXDialog : public KVXInternalPopup {
 public:
  KVXDialog(CAUGuiCanvas* canvas, const GuiRect& rect, CAUGuiGraphic* background, CAUGuiCtrl* covered,
            const DialogImages& images);

  // Labels that overlap a control of the dialog never take its clicks.
  CAUGuiCtrl* hitTest(GuiPoint p) override;
  // Enter (10 or 13) is OK, Escape (27) Cancel; other keys are not taken.
  int keyDown(uint8_t key, int modifiers) override;
  virtual void onOk() = 0;
  virtual void onCancel();

  // Shown: the canvas's modal pop-up, or the child pop-up of the dialog it was shown over.
  bool isOpen() const;
  CAUGuiButton* okButton() const { return ok_; }
  CAUGuiButton* cancelButton() const { return cancel_; }

 protected:
  // A label in dialog coordinates; a font height of 0 keeps the label's own.
  KVXTextCtrl* addLabel(const GuiRect& r, const std::string& text, int fontHeight, unsigned format = kTextFormat);
  // A check box, 20 x 22.
  CAUGuiButton* addToggle(int x, int y);
  // A push button (positions 0..1) on a two-frame image: pressed while held, `callback` told
  // on a release over it, with this dialog as its context.
  CAUGuiButton* addButton(const GuiRect& r, CAUGuiGraphic* image, ButtonCallback callback);
  // The 80 x 24 OK and Cancel buttons, which call onOk and onCancel.
  void addOkCancel(GuiPoint cancelAt, GuiPoint okAt);
  // Moves every child by the dialog's inner offset, once they are all added.
  void offsetChildren(int dx, int dy);
  // Shows the dialog with OK and Cancel unpressed: modal over the top pane, or as the child
  // pop-up of `over` (which stays the modal one).
  void show(KVXInternalPopup* over = nullptr);
  // Hides it again: the dialog it was shown over gets the focus back, or the modal state
  // ends; the area under it is redrawn.
  void closePopup();

 private:
  DialogImages images_;
  CAUGuiButton* ok_ = nullptr;
  CAUGuiButton* cancel_ = nullptr;
  KVXInternalPopup* over_ = nullptr;
};
