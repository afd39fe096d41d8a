/*
 * Implements the two name prompts on one shared base. The base makes each label and field at a
 * fixed 250 x 20 size. Then placeChildren adds Cancel and OK and shifts every child at once, so a
 * subclass must make its labels and fields before calling it. OK closes the prompt and then calls
 * the virtual tellDone, which each subclass forwards to its own handler. The destructor clears the
 * owner's child pop-up, so the owner is not left pointing at a freed prompt.
 */
#include "editor/kvxnameprompts.h"

#include "gui/cauguicanvas.h"

namespace {

// Where the prompts' children stand before the shift moves them.
constexpr int kShiftX = 44, kShiftY = 37;
constexpr GuiPoint kCancelAt{47, 125};
constexpr GuiPoint kOkAt{193, 125};
constexpr int kFieldWidth = 250, kFieldHeight = 20;
constexpr int kPromptFontHeight = 14;

}  // namespace

// --- what both prompts share ----------------------------------------------------------------

KVXNamePrompt::KVXNamePrompt(CAUGuiCanvas* canvas, const GuiRect& rect, KVXInternalPopup* owner,
                             const DialogImages& images)
    : KVXDialog(canvas, rect, images.microselect, owner, images), owner_(owner) {}

KVXNamePrompt::~KVXNamePrompt() {
  // A prompt destroyed while open leaves its owner without a dangling child pop-up.
  if (owner_ && owner_->getChildPopup() == this) owner_->setChildPopup(nullptr);
}

KVXTextCtrl* KVXNamePrompt::addPromptLabel(int x, int y, const std::string& text) {
  return addLabel({x, y, kFieldWidth, kFieldHeight}, text, kPromptFontHeight);
}

KVXTextEditor* KVXNamePrompt::addField(int x, int y) {
  auto* field = new KVXTextEditor(canvas_, {x, y, kFieldWidth, kFieldHeight}, 0, this);
  addChild(field);
  return field;
}

void KVXNamePrompt::placeChildren() {
  addOkCancel(kCancelAt, kOkAt);
  // The shift runs after the buttons are added so they move with the labels and fields; a child
  // added after this call would stay unshifted.
  offsetChildren(kShiftX, kShiftY);
}

void KVXNamePrompt::showOverOwner() { show(owner_); }

// substr leaves a shorter text whole, so only names longer than 100 characters are cut.
std::string KVXNamePrompt::nameOf(const KVXTextEditor* field) { return field->text().substr(0, kMaxNameLength); }

// The isOpen guard makes a second OK, from Enter and then the button, tell the handler nothing.
// Closing before tellDone lets the handler find the prompt already closed, as its interface
// promises.
void KVXNamePrompt::onOk() {
  if (!isOpen()) return;
  closePopup();
  tellDone();
}

void KVXNamePrompt::onCancel() {
  if (isOpen()) closePopup();
}

void KVXNamePrompt::onEnter(KVXTextEditor*) { onOk(); }
void KVXNamePrompt::onEscape(KVXTextEditor*) { onCancel(); }

// --- rename -------------------------------------------------------------------------------

KVXRenameInternal::KVXRenameInternal(CAUGuiCanvas* canvas, const GuiRect& rect, KVXInternalPopup* owner,
                                     const DialogImages& images, KVXRenameHandler* handler)
    : KVXNamePrompt(canvas, rect, owner, images), handler_(handler) {
  prompt_ = addPromptLabel(20, 19, kInitialPrompt);
  editor_ = addField(20, 60);
  placeChildren();
}

const char* KVXRenameInternal::promptFor(int type) {
  // Any type other than 0 or 1, negatives included, gets the patch prompt.
  switch (type) {
    case kGroup: return "Please Enter The New Group Name:";
    case kCategory: return "Please Enter The New Category Name:";
    default: return "Please Enter The New Patch Name:";
  }
}

int KVXRenameInternal::open(const std::string& name, int type) {
  // A name the field cannot hold (longer than a field takes) is shown cut.
  if (!editor_->setText(name)) editor_->setText(name.substr(0, KVXTextEditor::kMaxTyped));
  // The type is kept so the handler can read back from renameType what was being named.
  renameType_ = type;
  prompt_->setText(promptFor(type));
  showOverOwner();
  return 1;
}

void KVXRenameInternal::onTab(KVXTextEditor*, bool) {}

void KVXRenameInternal::tellDone() {
  if (handler_) handler_->onRenameDone(this);
}

// --- new group ----------------------------------------------------------------------------

KVXNewGroupInternal::KVXNewGroupInternal(CAUGuiCanvas* canvas, const GuiRect& rect, KVXInternalPopup* owner,
                                         const DialogImages& images, KVXNewGroupHandler* handler)
    : KVXNamePrompt(canvas, rect, owner, images), handler_(handler) {
  addPromptLabel(20, 10, kGroupPrompt);
  groupEditor_ = addField(20, 30);
  addPromptLabel(20, 65, kCategoryPrompt);
  categoryEditor_ = addField(20, 85);
  placeChildren();
}

int KVXNewGroupInternal::open(const std::string& groupName) {
  if (!groupEditor_->setText(groupName)) groupEditor_->setText(groupName.substr(0, KVXTextEditor::kMaxTyped));
  // Emptied on each open so a category typed in an earlier use does not carry over.
  categoryEditor_->setText("");
  showOverOwner();
  return 1;
}

void KVXNewGroupInternal::onTab(KVXTextEditor* editor, bool) {
  if (!canvas_) return;
  // Shift is ignored, so Tab and Shift+Tab both switch to the other field; any field that is not
  // the group field sends the focus to the group field.
  canvas_->setFocus(editor == groupEditor_ ? categoryEditor_ : groupEditor_);
}

void KVXNewGroupInternal::tellDone() {
  if (handler_) handler_->onNewGroupDone(this);
}
