/*
 * Builds and runs the synth's editor panel and acts as the canvas's link to the plug-in. The view
 * makes a canvas, loads the shared images from a table and lays down a background pane. From the
 * panel tables it then creates the pop-up dialogs, the fixed controls, the parameter-bound
 * controls and the cable jacks, and finally syncs every control from the plug-in. Button callbacks
 * get the view as context and call its methods. Save, lock and reset act on the patch library
 * under a patch hold, and the library's messages are shown only once the hold is released. On
 * teardown the canvas and dialogs close before the window link, the dialogs and the canvas are
 * destroyed.
 */
#include "editor/quorvane_vstview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/kvxsaveas.h"
#include "editor/kvx_midimap_internals.h"
#include "editor/panel_geometry.h"
#include "editor/quorvane_cable.h"
#include "editor/kvx_patch_manager.h"
#include "gui/canvas_window.h"
#include "gui/cauguibutton.h"
#include "gui/cauguicanvas.h"
#include "gui/cauguigraphic.h"
#include "gui/cauguiknob.h"
#include "gui/cauguimeter.h"
#include "gui/cauguipane.h"
#include "gui/cauguislider.h"
#include "gui/kvxnotes.h"
#include "gui/kvxtext.h"
#include "library/patch_library.h"
#include "platform/gui.h"
#include "plugin/quorvane_vstedit.h"

// Compilation stops if the shared image table's count differs from the number this view is written
// for.
static_assert(panel::kSharedImageCount == 29, "the view keeps every shared image");

namespace {

// Master Bypass is shown by two controls, a switch and a power light, which are kept in step.
constexpr int kBypassParam = 1;
// The board's key bed ends here, with the top key; the keyboard reaches it.
constexpr int kKeyBedRight = 1006;
// Parameter indices used by the MIDI beat dialog. The offsets are read as real values; the pulses
// and sync flags are rounded to whole numbers.
constexpr int kParamClockOffset = 73, kParamLfoOffset = 74;
constexpr int kParamClockSync = 82, kParamClockPulses = 83, kParamLfoSync = 84, kParamLfoPulses = 85;

GuiRect toGui(const panel::Rect& r) { return {r.x, r.y, r.w, r.h}; }

// Image insets that would leave the image rectangle less than empty on one axis are left
// off that axis: the image then fills the control's height (or width) instead.
void applyInsets(CAUGuiCtrl* c, const panel::Insets& in, const panel::Rect& r) {
  // Example: left 10 and right 15 on a 20-wide rectangle add up to 25, which is more than 20. Both
  // side insets become 0, while the top and bottom insets are kept.
  const bool across = in.left + in.right <= r.w;
  const bool down = in.top + in.bottom <= r.h;
  c->insetImageRect(across ? in.left : 0, down ? in.top : 0, across ? in.right : 0, down ? in.bottom : 0);
}

// The background pane. Controls later in its chain are drawn over earlier ones, so where
// two overlap the one drawn on top takes the mouse.
class PanelPane : public CAUGuiPane {
 public:
  using CAUGuiPane::CAUGuiPane;
  // The last child that contains the point wins, because it is drawn on top.
  CAUGuiCtrl* hitTest(GuiPoint p) override {
    CAUGuiCtrl* top = nullptr;
    for (CAUGuiCtrl* c = firstChild(); c; c = c->nextCtrl())
      if (c->bounds().contains(p)) top = c;
    if (top) {
      // The winning control's own children are asked first, through its first child's hitTest, so
      // a nested control takes the mouse before its container.
      if (CAUGuiCtrl* inner = top->firstChild() ? top->firstChild()->hitTest(p) : nullptr) return inner;
      return top;
    }
    if (bounds_.contains(p)) return this;
    CAUGuiCtrl* after = nextCtrl();
    // A point outside the pane goes on to the controls that follow it in the chain.
    return after ? after->hitTest(p) : nullptr;
  }
};

// Every callback's context is the view it was registered with through setCallback.
Quorvane_VSTView* viewOf(void* context) { return static_cast<Quorvane_VSTView*>(context); }

void onEnvelopeButton(int value, CAUGuiButton*, void* context) { viewOf(context)->editor().triggerEnvelopes(value != 0); }
void onPortamentoButton(int value, CAUGuiButton*, void* context) { viewOf(context)->editor().setPortamento(value != 0); }
void onLockButton(int value, CAUGuiButton*, void* context) {
  if (value != 0)
    viewOf(context)->plugin().lockPatch();
  else
    viewOf(context)->plugin().unlockPatch();
  // The button shows the current patch's lock as it now stands: a patch the sound did not
  // come from was not locked.
  viewOf(context)->canvas()->refreshPatchMenu(0);
  // Messages the library left while locking or unlocking are shown here, outside any hold.
  viewOf(context)->showLibraryMessages();
}
void onPatchManagerButton(int, CAUGuiButton*, void* context) { viewOf(context)->patchManagerButton(); }
void onSaveAsButton(int, CAUGuiButton*, void* context) { viewOf(context)->saveAsButton(); }
void onSaveButton(int, CAUGuiButton*, void* context) { viewOf(context)->saveButton(); }
void onResetButton(int, CAUGuiButton*, void* context) { viewOf(context)->resetButton(); }
void onLogoButton(int, CAUGuiButton*, void* context) { viewOf(context)->logoButton(); }
void onBypassPair(int, CAUGuiButton* button, void* context) { viewOf(context)->syncBypassPair(button); }

struct ButtonAction {
  const char* what;
  ButtonCallback callback;
};
// Fixed buttons find their callback by the table's "what" text.
constexpr ButtonAction kButtonActions[] = {
    {"patch manager button", onPatchManagerButton}, {"save as button", onSaveAsButton},
    {"envelope trigger button", onEnvelopeButton},  {"portamento trigger button", onPortamentoButton},
    {"save button", onSaveButton},                  {"logo button", onLogoButton},
    {"reset button", onResetButton},                {"lock button", onLockButton},
};

// This is a linear search by name. An unknown name returns null, and the button then has no
// callback.
ButtonCallback callbackFor(const char* what) {
  for (const ButtonAction& a : kButtonActions)
    if (std::strcmp(a.what, what) == 0) return a.callback;
  return nullptr;
}

// The about box's lines: y, text size, text.
struct AboutLine {
  int y, size;
  const char* text;
};
constexpr AboutLine kAboutLines[KVXAboutBox::kLineCount] = {
    {250, 14, "Concept and Sound Design: the Halvorsk Sound Lab"},
    {265, 13, "Synthesis Engine: Halvorsk Audio Engineering"},
    {280, 13, "Panel Artwork: the Halvorsk Design Studio"},
    {295, 13, "Patch Library: the Halvorsk Sound Lab"},
    {310, 13, "Editor and Toolkit: the Halvorsk Software Group"},
    {325, 13, "Testing: the Halvorsk Quality, Support and Sound teams"},
    {340, 12, "No Natural Sounds were harmed during the creation of this program"},
    {355, 12, "Quorvane 3970 version 1.4.0, 2004-2026, Halvorsk, Inc."},
    {370, 12, "VST Plug-In Technology is a trademark of its owner, used under licence"},
    {385, 12, "VST Plug-In Interface Technology by its owner, used under licence"},
    {420, 12, "Version 1.4.0 - Halvorsk, Inc. - support through your dealer"},
};

}  // namespace

// --- logo menu ----------------------------------------------------------------------------

LogoMenu::LogoMenu() : menu_(platform::PopupMenu::create()) {
  // If no native menu could be made, track returns 0 and tipsChecked returns false.
  if (!menu_) return;
  menu_->appendItem(kAbout, "About Quorvane 3970");
  menu_->appendSeparator();
  menu_->appendItem(kLoadMidiMap, "Load Midi Map");
  menu_->appendItem(kSaveMidiMap, "Save Midi Map");
  menu_->appendSeparator();
  menu_->appendItem(kLoadMicrotuning, "Load Microtuning");
  menu_->appendSeparator();
  menu_->appendItem(kMidiBeat, "MIDI Beat Synchronization");
  menu_->appendSeparator();
  menu_->appendItem(kShowTips, "Show Control Tips");
  // The tips item starts checked, matching the showTips_ value that loadFromPlugin sets.
  menu_->setChecked(kShowTips, true);
}

LogoMenu::~LogoMenu() = default;

int LogoMenu::track(platform::Window& owner, int16_t screenX, int16_t screenY) {
  if (!menu_) return 0;
  const int id = menu_->track(owner, {screenX, screenY});
  // The check mark flips here on every choice of the item. logoButton flips the view's flag on the
  // same choice, so both stay in step from the same start.
  if (id == kShowTips) menu_->setChecked(kShowTips, !menu_->isChecked(kShowTips));
  return id;
}

bool LogoMenu::tipsChecked() const { return menu_ && menu_->isChecked(kShowTips); }

// --- about box ----------------------------------------------------------------------------

KVXAboutBox::KVXAboutBox(CAUGuiCanvas* canvas, const GuiRect& rect, CAUGuiGraphic* background, CAUGuiCtrl* covered)
    : KVXInternalPopup(canvas, rect, background, covered) {
  for (const AboutLine& line : kAboutLines) {
    auto* label = new KVXTextCtrl(canvas, GuiRect{100, line.y, 400, 20});
    label->setFontHeight(line.size);
    label->setText(line.text);
    label->redraw();
    addChild(label);
  }
}

const char* KVXAboutBox::lineText(int line) {
  // Lines are counted from 1. A number outside 1..kLineCount gives an empty string.
  return line >= 1 && line <= kLineCount ? kAboutLines[line - 1].text : "";
}

// Any mouse release or key press closes the box.
int KVXAboutBox::mouseUp(GuiPoint, bool, bool) { return close(); }
int KVXAboutBox::keyDown(uint8_t, int) { return close(); }

int KVXAboutBox::close() {
  // The pane's active child is cleared before the modal state ends. The area under the box is then
  // repainted through the covered control.
  if (CAUGuiCtrl* pane = canvas_->topPane()) pane->setActiveChild(nullptr);
  canvas_->closeModal();
  if (CAUGuiCtrl* covered = coveredControl()) covered->invalidate(bounds_);
  return kHandled;
}

// --- save ---------------------------------------------------------------------------------

SaveDecision decideSave(bool enginePlaysCurrentPatch, bool locked) {
  // Example: when the engine is not playing the current patch, the result is SaveAs even if the
  // patch is locked. When it is playing a locked patch, the result is RefuseLocked; otherwise it
  // is Save.
  if (!enginePlaysCurrentPatch) return SaveDecision::SaveAs;
  if (locked) return SaveDecision::RefuseLocked;
  return SaveDecision::Save;
}

// --- the view -----------------------------------------------------------------------------

Quorvane_VSTView::Quorvane_VSTView(Quorvane_VSTEdit& plugin, platform::Window* window, int* width, int* height)
    : plugin_(plugin), editor_(plugin), window_(window), logoMenu_(std::make_unique<LogoMenu>()) {
  // The panel is built at the origin. The width and height outputs are optional.
  buildPanel(0.0f, 0.0f);
  if (width) *width = panel::kPanelWidth;
  if (height) *height = panel::kPanelHeight;
}

Quorvane_VSTView::~Quorvane_VSTView() {
  // close() runs first, so the dialogs end as by Cancel and the keyboard's notes are released
  // while everything they use still exists.
  close();
  // The window goes back to its default handling first, so no event reaches a half-deleted
  // panel; the about box goes before the canvas its labels were registered with.
  link_.reset();
  if (canvas_) {
    // The modal state and the canvas's pointer to the MIDI map editor are cleared before that
    // editor is destroyed below.
    if (canvas_->modal()) canvas_->closeModal();
    canvas_->setMidiMapPopup(nullptr);
    canvas_->clearMidiLearnTarget();
  }
  tunings_.reset();
  midiMapEditor_.reset();
  saveMidiMap_.reset();
  midiBeat_.reset();
  loadMidiMap_.reset();
  aboutBox_.reset();
  patchManager_.reset();
  // The dialogs are released before the canvas they were built on.
  saveAs_.reset();
  canvas_.reset();
}

void Quorvane_VSTView::close() {
  // The guard means a second call does nothing. The destructor calls this even after the host has
  // already closed the editor.
  if (!canvas_ || canvas_->closed()) return;
  canvas_->close();
  // The notes of the panel keyboard end now: the keyboard itself may stay until a box of the
  // panel has returned, and a host idles no closed editor.
  if (keyboard_) keyboard_->releaseHeldNotes();
  // The dialogs that change the library or hold program changes end as by Cancel.
  if (patchManager_) patchManager_->editorClosed();
  if (saveAs_) saveAs_->editorClosed();
}

// This is a linear search by name. A null or unknown name gives null, and the control is then
// built without that image.
CAUGuiGraphic* Quorvane_VSTView::image(const char* name) const {
  if (!name) return nullptr;
  for (std::size_t i = 0; i < panel::kSharedImageCount; ++i)
    if (std::strcmp(panel::kSharedImages[i].name, name) == 0) return images_[i];
  return nullptr;
}

void Quorvane_VSTView::buildPanel(float x, float y) {
  // The view passes itself as the canvas's plug-in interface.
  canvas_ = std::make_unique<CAUGuiCanvas>(static_cast<CanvasPlugin*>(this), window_, static_cast<int>(x), static_cast<int>(y));

  for (std::size_t i = 0; i < panel::kSharedImageCount; ++i) {
    const panel::SharedImage& s = panel::kSharedImages[i];
    CAUGuiGraphic* g = nullptr;
    switch (s.kind) {
      case panel::SharedImageKind::Graphic: g = new CAUGuiGraphic(s.name, s.frames); break;
      case panel::SharedImageKind::Handle:
        g = new CAUGuiHandleImage(s.name, s.xOffset, s.yOffset, s.orientation);
        break;
      case panel::SharedImageKind::Cropping:
        g = new CAUGuiCroppingImage(s.name, s.xOffset, s.yOffset, s.edgeFlags, s.cropMode);
        break;
    }
    // The canvas and images_ hold the same pointers in table order, so image() and images_[i]
    // agree.
    canvas_->addGraphic(g);
    images_[i] = g;
  }

  // The first table entry is the board image, which becomes the pane's background.
  CAUGuiGraphic* board = images_[0];
  pane_ = new PanelPane(canvas_.get(), GuiRect{0, 0, panel::kBoardWidth, panel::kBoardHeight}, board);
  canvas_->addControl(pane_);
  canvas_->setTopPane(pane_);

  // The dialogs come first because they cover pane_. The plug-in values load only once every
  // control exists. The window link comes last, so no event reaches a partly built panel.
  addPopups();
  addFixedControls();
  addBoundControls();
  addJacks();
  loadFromPlugin();
  if (window_) link_ = std::make_unique<CanvasWindowLink>(*canvas_, *window_);
}

void Quorvane_VSTView::addPopups() {
  // One set of dialog images is shared by every dialog.
  const DialogImages images = DialogImages::make(canvas_.get(), image("microselect.png"));
  CAUGuiCanvas* c = canvas_.get();
  for (std::size_t i = 0; i < panel::kPopupCount; ++i) {
    const panel::Popup& p = panel::kPopups[i];
    const GuiRect r = toGui(p.rect);
    CAUGuiGraphic* back = image(p.background);
    const std::string name = p.className;
    // Dialogs are chosen by class name. A name that matches none creates nothing, and the member
    // stays null, which callers check.
    if (name == "KVXAboutBox") {
      aboutBox_ = std::make_unique<KVXAboutBox>(c, r, back, pane_);
    } else if (name == "KVXMidiBeatInternal") {
      midiBeat_ = std::make_unique<KVXMidiBeatInternal>(c, r, back, pane_, images, bindingFor(kParamClockOffset, this),
                                                        bindingFor(kParamLfoOffset, this), this);
    } else if (name == "KVXMidiMapInternals") {
      midiMapEditor_ = std::make_unique<KVXMidiMapInternals>(c, r, back, pane_, images);
      // The canvas keeps this pointer; the destructor clears it before the editor is destroyed.
      canvas_->setMidiMapPopup(midiMapEditor_.get());
    } else if (name == "KVXLoadMidiMapInternal") {
      loadMidiMap_ = std::make_unique<KVXLoadMidiMapInternal>(c, r, back, pane_, images, this);
    } else if (name == "KVXSaveMidiMapInternal") {
      saveMidiMap_ = std::make_unique<KVXSaveMidiMapInternal>(c, r, back, pane_, images, this);
    } else if (name == "KVXSaveAsInternal") {
      saveAs_ = std::make_unique<KVXSaveAsInternal>(c, r, back, pane_, images, editor_);
    } else if (name == "KVXPatchManagerInternal") {
      patchManager_ = std::make_unique<KVXPatchManagerInternal>(c, r, back, pane_, images, plugin_, editor_, window_);
    } else if (name == "KVXTuningsInternal") {
      tunings_ = std::make_unique<KVXTuningsInternal>(c, r, back, pane_, images, this);
    }
  }
}

void Quorvane_VSTView::addFixedControls() {
  KVXNotesArea* notes = nullptr;
  KVXNotesSlider* notesBar = nullptr;
  for (std::size_t i = 0; i < panel::kFixedControlCount; ++i) {
    const panel::FixedControl& f = panel::kFixedControls[i];
    const GuiRect r = toGui(f.rect);
    CAUGuiCtrl* c = nullptr;
    switch (f.kind) {
      case panel::FixedKind::NotesArea: {
        // The scroll bar is made first, for the area to hold, and added after it.
        const panel::FixedControl* bar = panel::findFixed("notes scroll bar");
        notesBar = new KVXNotesSlider(canvas_.get(), bar ? toGui(bar->rect) : GuiRect{}, 0, nullptr);
        notes = new KVXNotesArea(canvas_.get(), r, image(f.image), notesBar);
        notesBar->setArea(notes);
        canvas_->setNotesArea(notes);
        c = notes;
        break;
      }
      // The scroll bar's entry adds the bar made with the notes area. If the area's entry has not
      // come first, notesBar is still null and the entry is skipped.
      case panel::FixedKind::NotesScrollBar: c = notesBar; break;
      case panel::FixedKind::Button: {
        auto* b = new CAUGuiButton(canvas_.get(), f.maxPosition, r, image(f.image), nullptr, f.mode);
        b->setCallback(callbackFor(f.what), this);
        // The lock button is handed to the canvas, and the logo button is kept so the logo menu
        // can open at its corner.
        if (std::strcmp(f.what, "lock button") == 0) canvas_->setLockButton(b);
        if (std::strcmp(f.what, "logo button") == 0) logoButton_ = b;
        c = b;
        break;
      }
      case panel::FixedKind::Meter:
        c = new CAUGuiMeter(canvas_.get(), f.id, r, f.maxPosition, image(f.image), image(f.image2), f.mode);
        break;
      case panel::FixedKind::MidiLight:
        c = new CAUGuiMeter(canvas_.get(), f.id, r, f.maxPosition, image(f.image), nullptr, CAUGuiMeter::kRaw);
        break;
      case panel::FixedKind::Keyboard:
        // The keyboard's rectangle ends at the key bed's right edge, and the table's full width is
        // passed alongside it.
        keyboard_ = new Quorvane_Keyboard(canvas_.get(), GuiRect{r.x, r.y, kKeyBedRight - r.x, r.h}, &panelKeys_, r.w);
        keyboard_->setRange(panel::kKeyboardHighKey, panel::kKeyboardLowKey);
        c = keyboard_;
        break;
      case panel::FixedKind::PatchMenu:
        // The level is clamped to 0..2, the same slot the menu registers itself under.
        c = patchMenus_[std::clamp(f.level, 0, 2)] = new PatchMenu(canvas_.get(), r, f.id, &patchChooser_, f.level);
        break;
      case panel::FixedKind::VoicesMenu:
        c = voicesMenu_ = new VoicesMenu(canvas_.get(), bindingFor(f.id, this), r);
        break;
    }
    if (!c) continue;
    applyInsets(c, f.insets, f.rect);
    pane_->addChild(c);
    // Only entries with a non-negative initial position set one.
    if (f.initialPosition >= 0) c->setPosition(f.initialPosition);
  }
}

void Quorvane_VSTView::addBoundControls() {
  for (std::size_t i = 0; i < panel::kBoundControlCount; ++i) {
    const panel::BoundControl& d = panel::kBoundControls[i];
    const ParamBinding binding = bindingFor(d.param, this);
    const GuiRect r = toGui(d.rect);
    CAUGuiCtrl* c = nullptr;
    switch (d.kind) {
      case panel::BoundKind::VerticalSlider:
        c = new CAUGuiSlider(canvas_.get(), binding, r, CAUGuiSlider::kVertical, d.steps, image(d.image), nullptr);
        break;
      case panel::BoundKind::HorizontalSlider:
        c = new CAUGuiSlider(canvas_.get(), binding, r, CAUGuiSlider::kHorizontal, d.steps, image(d.image), nullptr);
        break;
      case panel::BoundKind::Switch:
      case panel::BoundKind::LightButton: {
        auto* b = new CAUGuiButton(canvas_.get(), binding, r, image(d.image), nullptr, d.mode);
        // The switch and the light share one callback. The table's kind decides which member the
        // button is stored in.
        if (d.param == kBypassParam) {
          b->setCallback(onBypassPair, this);
          (d.kind == panel::BoundKind::Switch ? bypassSwitch_ : powerLight_) = b;
        }
        c = b;
        break;
      }
      case panel::BoundKind::Knob:
        c = new CAUGuiKnob(canvas_.get(), binding, r, d.steps, d.imageIsBackground ? nullptr : image(d.image),
                           d.imageIsBackground ? image(d.image) : nullptr, d.pointerLine ? 1 : 0, d.startTurns,
                           d.sweepTurns);
        break;
    }
    applyInsets(c, d.insets, d.rect);
    pane_->addChild(c);
    // Master Bypass is loaded from the plug-in with everything else: opening the editor
    // changes no parameter.
    if (d.initialPosition >= 0 && d.param != kBypassParam) c->setPosition(d.initialPosition);
  }
  // Each coarse and fine slider pair point at each other and at their optional range switch. A
  // switch parameter of 0 means the pair has no switch.
  for (std::size_t i = 0; i < panel::kSliderLinkCount; ++i) {
    const panel::SliderLink& l = panel::kSliderLinks[i];
    // The cast gives null when the control found is not a slider. A missing slider is left without
    // links.
    auto* coarse = dynamic_cast<CAUGuiSlider*>(canvas_->findControlByParameter(l.coarseParam));
    auto* fine = dynamic_cast<CAUGuiSlider*>(canvas_->findControlByParameter(l.fineParam));
    CAUGuiCtrl* range = l.switchParam ? canvas_->findControlByParameter(l.switchParam) : nullptr;
    if (coarse) coarse->setLinks(fine, range);
    if (fine) fine->setLinks(coarse, range);
  }
}

void Quorvane_VSTView::addJacks() {
  for (const panel::Jack& j : panel::kJacks) {
    // Each jack takes the next jack index as it is made: the table's order is the plug-in's.
    pane_->addChild(new Quorvane_Cable(canvas_.get(), bindingFor(j.param, this), toGui(j.rect()), 100,
                                       image("cableend.png"), image("goldplug.png"), j.code, j.kind));
  }
}

void Quorvane_VSTView::loadFromPlugin() {
  canvas_->syncFromPlugin();
  // The search finds the bypass switch for parameter 1; the power light shows it too.
  if (bypassSwitch_ && powerLight_) {
    // The light's copy of the switch value is wrapped in the canvas's host-update state, as
    // hostValue does.
    canvas_->setHostUpdate(true);
    powerLight_->setValue(bypassSwitch_->value());
    canvas_->setHostUpdate(false);
  }
  showTips_ = true;
  canvas_->setShowTips(true);
  canvas_->refreshPatchMenu(0);
}

Quorvane_Cable* Quorvane_VSTView::jack(int jackIndex) const {
  // Jacks are numbered from 1 here, while the canvas counts its cables from 0.
  return dynamic_cast<Quorvane_Cable*>(canvas_->cable(jackIndex - 1));
}

void Quorvane_VSTView::hostValue(int32_t index, float normalised) {
  canvas_->setHostValue(index, normalised);
  // The light follows only while it is not itself sending and only when it differs from the
  // switch. It is not redrawn while a modal pop-up is up.
  if (index == kBypassParam && bypassSwitch_ && powerLight_ && !powerLight_->isSending() &&
      powerLight_->value() != bypassSwitch_->value()) {
    canvas_->setHostUpdate(true);
    powerLight_->setValue(bypassSwitch_->value());
    canvas_->setHostUpdate(false);
    if (!canvas_->modal()) powerLight_->redraw();
  }
}

void Quorvane_VSTView::idle() {
  canvas_->idle();
}

void Quorvane_VSTView::syncBypassPair(CAUGuiButton* changed) {
  if (!bypassSwitch_ || !powerLight_) return;
  // Whichever of the pair changed, the other copies its position.
  if (changed == bypassSwitch_) {
    powerLight_->setPosition(bypassSwitch_->position());
    powerLight_->redraw();
  } else {
    bypassSwitch_->setPosition(powerLight_->position());
    bypassSwitch_->redraw();
  }
}

void Quorvane_VSTView::logoButton() {
  // Without a logo button or a window there is nowhere to show the menu.
  if (!logoButton_ || !window_) return;
  const GuiRect b = logoButton_->bounds();
  const GuiPoint at = canvas_->toScreen({static_cast<int16_t>(b.x), static_cast<int16_t>(b.y)});
  int id = 0;
  // A false result means the editor closed while the menu was up, so nothing more is done.
  if (!canvas_->runModal([&] { id = logoMenu_->track(*window_, at.x, at.y); })) return;
  switch (id) {
    case LogoMenu::kAbout:
      // The about box opens only when no other modal pop-up is showing.
      if (canvas_->modal() || !aboutBox_) return;
      aboutBox_->invalidate(aboutBox_->bounds());
      pane_->setActiveChild(aboutBox_.get());
      canvas_->setModal(aboutBox_.get());
      aboutBox_->setShown(true);
      break;
    case LogoMenu::kShowTips:
      showTips_ = !showTips_;
      canvas_->setShowTips(showTips_);
      break;
    default:
      // Every other id, dismissal (0) included, goes to openLogoMenuDialog, which ignores the ones
      // it does not know.
      openLogoMenuDialog(id);
      break;
  }
}

void Quorvane_VSTView::openLogoMenuDialog(int id) {
  switch (id) {
    case LogoMenu::kLoadMidiMap:
      if (loadMidiMap_) loadMidiMap_->open(editor_.currentMidiMapIndex(), editor_.midiMapNames());
      break;
    case LogoMenu::kSaveMidiMap:
      // The current map's name is cut to 50 characters before it fills the dialog.
      if (saveMidiMap_) saveMidiMap_->open(editor_.currentMidiMapName().substr(0, 50));
      break;
    case LogoMenu::kLoadMicrotuning:
      if (!canvas_->modal() && tunings_) tunings_->open(currentTuning_);
      break;
    case LogoMenu::kMidiBeat: {
      if (canvas_->modal() || !midiBeat_) return;
      // The pulses and sync parameters are rounded to whole numbers; 23.6 gives 24.
      const auto whole = [&](int index) { return static_cast<int>(std::lround(editor_.parameterValue(index))); };
      midiBeat_->open(whole(kParamClockPulses), whole(kParamClockSync) != 0, whole(kParamLfoPulses),
                      whole(kParamLfoSync) != 0, editor_.parameterValue(kParamClockOffset),
                      editor_.parameterValue(kParamLfoOffset));
      break;
    }
    default:
      break;
  }
}

// A map file that cannot be read or written is said so: the user must not take it for done.
void Quorvane_VSTView::onMidiMapChosen(KVXLoadMidiMapInternal* dialog) {
  if (!editor_.loadMidiMap(dialog->selection())) showMessage(canvas_.get(), kMapNotLoadedMessage);
}

void Quorvane_VSTView::onMidiMapNamed(KVXSaveMidiMapInternal* dialog) {
  // The buffer leaves room for the terminator and starts empty, in case getText writes nothing.
  char name[KVXSaveMidiMapInternal::kMaxName + 1] = "";
  dialog->getText(name, sizeof name);
  if (!editor_.saveMidiMap(name)) showMessage(canvas_.get(), kMapNotSavedMessage);
}

void Quorvane_VSTView::onMidiBeatSet(KVXMidiBeatInternal* dialog) {
  // Each beat setting is written to its parameter as a plain, not normalised, value.
  applyBeatSettings(dialog->readSettings(), [&](int index, float plain) { editor_.setParameterReal(index, plain); });
}

void Quorvane_VSTView::onTuningChosen(KVXTuningsInternal* dialog) {
  // The chosen tuning is remembered, so the next time the dialog opens it starts on that tuning.
  currentTuning_ = dialog->selection();
  editor_.loadTuning(currentTuning_);
}

void Quorvane_VSTView::saveAsButton() {
  // The dialog does not open while another modal pop-up is showing.
  if (canvas_->modal() || !saveAs_) return;
  saveAs_->open();
}

void Quorvane_VSTView::patchManagerButton() {
  if (canvas_->modal() || !patchManager_) return;
  patchManager_->open();
}

void Quorvane_VSTView::saveButton() {
  // Decided and saved under one hold; what the user must hear of it comes after.
  SaveDecision decision;
  bool saved = false, explained = false;
  LibraryMessages said;
  {
    EditorInterface::PatchHold hold(editor_);
    PatchLibrary* library = hold.library();
    const Patch* patch = library ? library->currentPatch() : nullptr;
    // With no library or no current patch, the patch counts as unlocked.
    decision = decideSave(hold.enginePlaysCurrentPatch(), patch && patch->locked != 0);
    if (decision == SaveDecision::Save) {
      saved = hold.saveCurrentPatch();
      // When the library refused because of another instance, its own message explains the
      // refusal, so the general one is left out below.
      explained = library->refusedForAnotherInstance();  // the library's own message says why
    }
    // The messages are taken under the hold and shown only after it is released.
    if (library) said = library->takeMessages();
  }
  // A false result means the editor closed while a message was up, so nothing more is shown.
  if (!showMessages(canvas_.get(), said)) return;
  switch (decision) {
    // The save-as dialog opens only after the hold has been released.
    case SaveDecision::SaveAs: saveAsButton(); break;
    case SaveDecision::RefuseLocked: showMessage(canvas_.get(), kLockedPatchMessage); break;
    case SaveDecision::Save:
      if (!saved && !explained) showMessage(canvas_.get(), kPatchNotSavedMessage);
      break;
  }
}

void Quorvane_VSTView::showLibraryMessages() {
  LibraryMessages said;
  {
    EditorInterface::PatchHold hold(editor_);
    if (PatchLibrary* library = hold.library()) said = library->takeMessages();
  }
  showMessages(canvas_.get(), said);
}

void Quorvane_VSTView::resetButton() {
  // The fade is not waited for when no block would run it (bypassed or stopped), so the
  // GUI thread goes on at once then.
  plugin_.changePatch(kChangeResetPatch, true);
  // After the reset, the patch, category and group menus are each redrawn from the library.
  canvas_->refreshPatchMenu(2);
  canvas_->refreshPatchMenu(1);
  canvas_->refreshPatchMenu(0);
}

// --- the plug-in as the canvas sees it ----------------------------------------------------

void Quorvane_VSTView::setParameterAutomated(int32_t index, float normalised) {
  editor_.setParameter(index, normalised);
}
float Quorvane_VSTView::getParameter(int32_t index) { return editor_.getParameter(index); }
void Quorvane_VSTView::beginEdit(int32_t index) { editor_.beginEdit(index); }
void Quorvane_VSTView::endEdit(int32_t index) { editor_.endEdit(index); }
float Quorvane_VSTView::meterValue(int index) { return editor_.displayValue(index); }
void Quorvane_VSTView::beginUse() { editor_.beginUse(); }
// May delete the plug-in with its editor and this view: nothing of them is touched after it.
void Quorvane_VSTView::endUse() { editor_.endUse(); }
void Quorvane_VSTView::beforeModalLoop() { EditorInterface::beforeModalLoop(); }
double Quorvane_VSTView::meterClockHz() const { return kBlockTimeTicksPerSecond; }
double Quorvane_VSTView::sampleRate() const { return plugin_.getSampleRate(); }

namespace {
// The library's current patch while the hold lives; null without library or patch.
const Patch* currentPatchOf(const EditorInterface::PatchHold& hold) {
  PatchLibrary* library = hold.library();
  return library ? library->currentPatch() : nullptr;
}
}  // namespace

bool Quorvane_VSTView::tryReadingLibrary(const std::function<void()>& read) {
  // The reads inside share this hold.
  EditorInterface::PatchHold hold(editor_, std::try_to_lock);
  if (!hold.held()) return false;
  read();
  return true;
}

const void* Quorvane_VSTView::currentPatch() {
  // The address is returned after the hold ends, as a value to compare.
  EditorInterface::PatchHold hold(editor_);
  return currentPatchOf(hold);
}

bool Quorvane_VSTView::currentPatchLocked() {
  EditorInterface::PatchHold hold(editor_);
  const Patch* patch = currentPatchOf(hold);
  return patch && patch->locked != 0;
}

bool Quorvane_VSTView::currentPatchNotes(std::string& notes) {
  EditorInterface::PatchHold hold(editor_);
  const Patch* patch = currentPatchOf(hold);
  // The notes are copied only when the patch asks for them to be shown; otherwise the result is
  // false and notes is left unchanged.
  if (!patch || !patch->showNotes) return false;
  notes = patch->notes;
  return true;
}

const MidiMapEntry* Quorvane_VSTView::midiMapEntry(int32_t index) {
  // The entry is copied into shownEntry_, so the pointer returned stays valid until the next call
  // changes that member.
  return editor_.midiMapEntry(index, shownEntry_) ? &shownEntry_ : nullptr;
}

void Quorvane_VSTView::setMidiMapEntry(const MidiMapEntry& entry) { editor_.setMidiMapEntry(entry); }
