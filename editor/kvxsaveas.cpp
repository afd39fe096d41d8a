#include "editor/kvxsaveas.h"

#include <algorithm>
#include <charconv>

#include "gui/cauguibutton.h"
#include "gui/cauguicanvas.h"
#include "library/patch_library.h"
#include "library/text_lines.h"
#include "editor/quorvane_vstview.h"
#include "plugin/quorvane_vst.h"

namespace {

// Every child is made at its dialog coordinates and then moved by the shift.
constexpr int kShiftX = 20, kShiftY = 40;
constexpr int kLabelFontHeight = 16;
constexpr int kTitleFontHeight = 21;
constexpr unsigned kRightAligned = kTextFormat | platform::text::kRight;
// The notes field holds several lines: the layout without the single-line flag, broken
// between words.
constexpr unsigned kMultiLine = (kTextFormat & ~platform::text::kSingleLine) | platform::text::kWordBreak;
// The two prompts stand at these dialog coordinates (before the shift), kept inside the
// dialog, which is the area they may be dragged in.
constexpr int kPromptX = 300, kNewCategoryY = 54, kNewGroupY = 34;
constexpr int kPromptWidth = 340, kPromptHeight = 210;
constexpr int kLowestNumber = 1, kHighestNumber = 128;

}  // namespace

int32_t programSlotFromText(const std::string& text) {
  long n = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), n).ec != std::errc()) return -1;
  const long slot = n - 1;
  return slot >= 0 && slot < kProgramCount ? static_cast<int32_t>(slot) : -1;
}

SaveAsDecision decideSaveAs(const SaveAsFacts& f, bool replace) {
  SaveAsDecision d;
  d.updateInPlace = f.editingLibraryPatch && f.sameName && f.samePlace;
  // For a new patch even the edited one is another patch.
  const bool taken = f.occupant == SlotOccupant::OtherPatch || (f.occupant == SlotOccupant::EditedPatch && !d.updateInPlace);
  d.asksToReplace = f.slot >= 0 && taken;
  if (!d.asksToReplace) {
    d.slot = f.slot;
  } else if (replace) {
    d.slot = f.slot;
    d.clearOccupant = true;
  } else {
    d.slot = d.updateInPlace ? f.oldSlot : -1;
  }
  return d;
}

std::string KVXSaveAsInternal::replaceQuestion(const std::string& occupantName, int number) {
  return "Patch '" + occupantName + "' already occupies MIDI Patch Number " + std::to_string(number) +
         ".  Do you want to replace it with this patch?";
}

struct KVXSaveAsInternal::Typed {
  std::string name, author, date, notes, number;
  int32_t slot = -1;
  int32_t showNotes = 0;
};

// --- building -------------------------------------------------------------------------------

KVXSaveAsInternal::KVXSaveAsInternal(CAUGuiCanvas* canvas, const GuiRect& rect, CAUGuiGraphic* background,
                                     CAUGuiCtrl* covered, const DialogImages& images, EditorInterface& editor)
    : KVXDialog(canvas, rect, background, covered, images), editor_(editor) {
  addLabel({122, 10, 250, 20}, "Save your patch as:", kTitleFontHeight);

  addLabel({24, 40, 66, 20}, "Group:", kLabelFontHeight, kRightAligned);
  groupMenu_ = new KVXStringMenu(canvas, {100, 40, 200, 20}, 0, {}, -1, this);
  addChild(groupMenu_);
  newGroup_ = addButton({320, 40, 80, 24}, images.button("newgroup.png"), onButton);
  addLabel({24, 70, 66, 20}, "Category:", kLabelFontHeight, kRightAligned);
  categoryMenu_ = new KVXStringMenu(canvas, {100, 70, 200, 20}, 1, {}, -1, this);
  addChild(categoryMenu_);
  newCategory_ = addButton({320, 70, 80, 24}, images.button("newcat.png"), onButton);

  addLabel({24, 115, 66, 20}, "Name:", kLabelFontHeight, kRightAligned);
  name_ = addField({100, 115, 300, 20});
  addLabel({24, 145, 66, 20}, "Author:", kLabelFontHeight, kRightAligned);
  author_ = addField({100, 145, 300, 20});
  addLabel({24, 175, 66, 20}, "Date:", kLabelFontHeight, kRightAligned);
  date_ = addField({100, 175, 300, 20});
  addLabel({24, 205, 130, 20}, "MIDI Patch Number:", kLabelFontHeight, kRightAligned);
  number_ = addField({170, 205, 80, 20});
  number_->rules = TextRules::digits(kLowestNumber, kHighestNumber);
  addLabel({24, 230, 66, 20}, "Notes:", kLabelFontHeight, kRightAligned);
  showNotes_ = addToggle(180, 230);
  addLabel({210, 230, 180, 20}, "Display Notes on front panel", kLabelFontHeight);
  notes_ = addField({34, 260, 366, 140});
  notes_->setFormat(kMultiLine);

  addOkCancel({51, 410}, {295, 410});
  offsetChildren(kShiftX, kShiftY);

  const int promptX = bounds_.x + std::min(kPromptX + kShiftX, bounds_.w - kPromptWidth);
  newCategoryPopup_ = std::make_unique<KVXRenameInternal>(
      canvas, GuiRect{promptX, bounds_.y + kNewCategoryY + kShiftY, kPromptWidth, kPromptHeight}, this, images, this);
  newGroupPopup_ = std::make_unique<KVXNewGroupInternal>(
      canvas, GuiRect{promptX, bounds_.y + kNewGroupY + kShiftY, kPromptWidth, kPromptHeight}, this, images, this);
}

KVXSaveAsInternal::~KVXSaveAsInternal() {
  editorClosed();
  // The prompts go first: they clear this dialog's child pop-up as they leave.
  newCategoryPopup_.reset();
  newGroupPopup_.reset();
}

KVXTextEditor* KVXSaveAsInternal::addField(const GuiRect& r) {
  auto* field = new KVXTextEditor(canvas_, r, 0, this);
  addChild(field);
  return field;
}

// --- opening --------------------------------------------------------------------------------

int KVXSaveAsInternal::open() {
  const Patch* record = nullptr;
  {
    EditorInterface::PatchHold hold(editor_);
    PatchLibrary* library = hold.library();
    edited_ = Edited::None;
    editedPatch_ = nullptr;
    if (library) {
      savedGroup_ = library->currentGroupIndex();
      savedCategory_ = library->currentCategoryIndex();
      savedPatch_ = library->currentPatchIndex();
      // The patch being edited is the one the engine holds: after a chunk load the session
      // patch, after a reset the reset patch (neither is a patch of the library), else the
      // library patch the sound came from, shown where it stands in the library: a selection
      // made since (a bank select, a program change still fading) is not it.
      switch (library->lastChangeSource) {
        case kChangeSessionPatch: record = &library->sessionPatch, edited_ = Edited::SessionPatch; break;
        case kChangeResetPatch: record = &library->resetPatch, edited_ = Edited::ResetPatch; break;
        default:
          if (library->containsPatch(library->enginePatch())) {
            record = library->enginePatch();
            library->selectPatchObject(record);
            edited_ = Edited::LibraryPatch, editedPatch_ = record;
          } else {
            record = library->currentPatch();  // its texts only: nothing is updated in place
          }
          break;
      }
      editedGroup_ = library->currentGroupIndex();
      editedCategory_ = library->currentCategoryIndex();
    }
    // Texts a field refuses (a number field cannot show 0) are left out.
    name_->setText(record ? record->name : "");
    author_->setText(record ? record->author : "");
    date_->setText(record ? record->date : "");
    notes_->setText(record ? record->notes : "");
    const int32_t slot = record ? record->programSlot : -1;
    number_->setText(slot >= 0 && slot < kProgramCount ? std::to_string(slot + 1) : "");
    showNotes_->setPosition(record && record->showNotes ? 1 : 0);
    if (library) fillMenus(*library);
  }
  for (CAUGuiButton* b : {newGroup_, newCategory_}) b->setPosition(0);
  // A program change now would move the library's selection away from the menus.
  editor_.holdProgramChanges(true);
  open_ = true;
  show();
  return 1;
}

void KVXSaveAsInternal::fillMenus(PatchLibrary& library) {
  groupMenu_->setItems(library.getGroupNames(), library.currentGroupIndex());
  fillCategoryMenu(library);
}

void KVXSaveAsInternal::fillCategoryMenu(PatchLibrary& library) {
  categoryMenu_->setItems(library.getCategoryNames(), library.currentCategoryIndex());
}

// --- the fields and menus -------------------------------------------------------------------

void KVXSaveAsInternal::onItemChosen(KVXStringMenu* menu) {
  EditorInterface::PatchHold hold(editor_);
  PatchLibrary* library = hold.library();
  if (!library) return;
  if (menu == groupMenu_) {
    library->selectGroup(menu->selected());
    fillCategoryMenu(*library);
  } else if (menu == categoryMenu_) {
    library->selectCategory(menu->selected());
  }
}

void KVXSaveAsInternal::onTab(KVXTextEditor* editor, bool) {
  KVXTextEditor* next = editor == name_     ? author_
                        : editor == author_ ? date_
                        : editor == date_   ? number_
                        : editor == number_ ? notes_
                                            : name_;
  if (canvas_) canvas_->setFocus(next);
}

void KVXSaveAsInternal::onEnter(KVXTextEditor* editor) {
  if (editor != notes_) commit();
}

void KVXSaveAsInternal::onEscape(KVXTextEditor*) { cancel(); }

void KVXSaveAsInternal::onButton(int, CAUGuiButton* button, void* context) {
  auto* d = static_cast<KVXSaveAsInternal*>(context);
  if (button == d->newGroup_)
    d->newGroup();
  else if (button == d->newCategory_)
    d->newCategory();
}

// --- new category and new group -------------------------------------------------------------

void KVXSaveAsInternal::newCategory() { newCategoryPopup_->open("", KVXRenameInternal::kCategory); }

void KVXSaveAsInternal::newGroup() { newGroupPopup_->open(""); }

bool KVXSaveAsInternal::message(const char* text) const { return showMessage(canvas_, text, BoxOwner::EditorWindow); }

void KVXSaveAsInternal::onRenameDone(KVXRenameInternal* prompt) {
  const std::string name = prompt->name();
  int result = 0;
  std::vector<std::string> said;
  {
    EditorInterface::PatchHold hold(editor_);
    PatchLibrary* library = hold.library();
    const int g = library ? library->currentGroupIndex() : -1;
    if (g < 0 || g >= static_cast<int>(library->groups.size())) return;
    PatchGroup& group = *library->groups[static_cast<std::size_t>(g)];
    result = group.addCategory(name);
    if (result == 1) library->selectCategory(group.categoryCount() - 1);
    if (result == 0 && library->refusedForAnotherInstance()) result = -1;  // the library said why
    fillCategoryMenu(*library);
    said = library->takeMessages();
  }
  // The messages wait until the hold is gone; an editor closed inside one shows no more.
  if (!showMessages(canvas_, said, BoxOwner::EditorWindow)) return;
  if (result == 2) message(kCategoryExistsMessage);
  if (result == 0) message(trim(name).empty() ? kBlankCategoryMessage : kListNotWrittenMessage);
}

void KVXSaveAsInternal::onNewGroupDone(KVXNewGroupInternal* prompt) {
  const std::string groupName = prompt->groupName(), categoryName = prompt->categoryName();
  int result = 0;
  std::vector<std::string> said;
  {
    EditorInterface::PatchHold hold(editor_);
    PatchLibrary* library = hold.library();
    if (!library) return;
    result = library->addGroup(groupName, categoryName);
    if (result == 0 && library->refusedForAnotherInstance()) result = -1;  // the library said why
    if (result == 1) {
      library->selectGroup(static_cast<int>(library->groups.size()) - 1);
      library->selectCategory(0);
    }
    // An existing name has made that group current.
    fillMenus(*library);
    said = library->takeMessages();
  }
  if (!showMessages(canvas_, said, BoxOwner::EditorWindow)) return;
  if (result == 2) message(kGroupExistsMessage);
  if (result == 0)
    message(trim(groupName).empty() || trim(categoryName).empty() ? kBlankGroupMessage : kListNotWrittenMessage);
}

// --- OK and Cancel --------------------------------------------------------------------------

KVXSaveAsInternal::Typed KVXSaveAsInternal::typed() const {
  Typed t;
  t.name = name_->text().substr(0, kMaxTextLength);
  t.author = author_->text().substr(0, kMaxTextLength);
  t.date = date_->text().substr(0, kMaxTextLength);
  t.notes = notes_->text().substr(0, kMaxTextLength);
  t.number = number_->text();
  t.slot = programSlotFromText(t.number);
  t.showNotes = showNotes_->position() != 0 ? 1 : 0;
  return t;
}

SaveAsFacts KVXSaveAsInternal::factsFor(PatchLibrary& library, const Typed& typed, Patch** occupant) const {
  SaveAsFacts f;
  Patch* current = library.currentPatch();
  f.editingLibraryPatch = edited_ == Edited::LibraryPatch && current != nullptr && current == editedPatch_ &&
                          library.enginePatch() == editedPatch_;
  f.sameName = f.editingLibraryPatch && current->name == typed.name;
  f.samePlace = library.currentGroupIndex() == editedGroup_ && library.currentCategoryIndex() == editedCategory_;
  f.oldSlot = f.editingLibraryPatch ? current->programSlot : -1;
  f.slot = typed.slot;
  Patch* holder = f.slot >= 0 ? library.programMapEntry(f.slot) : nullptr;
  f.occupant = holder == nullptr                             ? SlotOccupant::None
               : (f.editingLibraryPatch && holder == current) ? SlotOccupant::EditedPatch
                                                              : SlotOccupant::OtherPatch;
  if (occupant) *occupant = holder;
  return f;
}

KVXSaveAsInternal::Outcome KVXSaveAsInternal::save(PatchLibrary& library, EditorInterface::PatchHold& hold,
                                                   const Typed& t, bool replace) {
  Patch* occupant = nullptr;
  const SaveAsDecision d = decideSaveAs(factsFor(library, t, &occupant), replace);
  if (!d.clearOccupant) occupant = nullptr;
  Patch* inPlace = d.updateInPlace ? library.currentPatch() : nullptr;
  if (inPlace && inPlace->locked != 0) return Outcome::Locked;
  Patch form;
  form.name = t.name;
  form.author = t.author;
  form.date = t.date;
  form.notes = t.notes;
  form.showNotes = t.showNotes;
  form.programSlot = d.slot;
  // The other patch gives the slot up in the same write, or keeps it when nothing was saved.
  const bool saved =
      inPlace ? hold.storeEngine(*inPlace, form, occupant) : hold.storeEngineAsNew(form, occupant) != nullptr;
  if (saved) return Outcome::Saved;
  if (library.refusedForAnotherInstance()) return Outcome::Refused;  // the library said why
  return inPlace ? Outcome::NotWritten : Outcome::NotAdded;
}

void KVXSaveAsInternal::commit() {
  if (!isOpen()) return;
  const Typed t = typed();
  if (trim(t.name).empty()) {
    message(kBlankPatchMessage);
    return;
  }
  // The replace question is asked without the hold. The hold that saves looks at the
  // number's holder again: the answer counts for the patch it was given about, and a holder
  // that changed under the question (a paste, a rename, another program map) is asked about
  // in turn.
  const Patch* askedAbout = nullptr;
  bool replace = false;
  Outcome outcome = Outcome::NotAdded;
  std::vector<std::string> said;
  for (;;) {
    std::string question;
    {
      EditorInterface::PatchHold hold(editor_);
      PatchLibrary* library = hold.library();
      if (!library) break;
      Patch* occupant = nullptr;
      const bool asks = decideSaveAs(factsFor(*library, t, &occupant), true).asksToReplace;
      if (!asks || occupant == askedAbout) {
        outcome = save(*library, hold, t, replace);
        said = library->takeMessages();
        break;
      }
      askedAbout = occupant;
      question = replaceQuestion(occupant->name, t.slot + 1);
    }
    const Answer answer = askQuestion(canvas_, question);
    // The editor closed under the question: its closing cancelled the dialog, nothing is saved.
    if (answer == Answer::EditorClosed) return;
    replace = answer == Answer::Ok;
  }
  // A save that was made ends the dialog before anything is said of it, so an editor closed
  // inside a message finds nothing left to cancel.
  if (outcome == Outcome::Saved) close();
  if (!showMessages(canvas_, said, BoxOwner::EditorWindow)) return;
  switch (outcome) {
    case Outcome::Locked: message(kLockedPatchMessage); return;
    case Outcome::NotAdded: message(kPatchNotAddedMessage); return;
    case Outcome::NotWritten: message(kPatchNotWrittenMessage); return;
    case Outcome::Refused:
    case Outcome::Saved: return;
  }
}

void KVXSaveAsInternal::cancel() {
  if (!isOpen()) return;
  restoreSelection();
}

void KVXSaveAsInternal::editorClosed() {
  if (open_) restoreSelection();
}

void KVXSaveAsInternal::restoreSelection() {
  {
    EditorInterface::PatchHold hold(editor_);
    if (PatchLibrary* library = hold.library()) {
      library->selectGroup(savedGroup_);
      library->selectCategory(savedCategory_);
      if (savedPatch_ >= 0) library->selectPatch(savedPatch_);
    }
  }
  close();
}

void KVXSaveAsInternal::close() {
  if (getChildPopup()) setChildPopup(nullptr);
  // The panel's patch, category and group menus show what was saved, or a group or
  // category made before Cancel (it stays in the library).
  if (canvas_)
    for (int level = 0; level < 3; ++level) canvas_->refreshPatchMenu(level);
  closePopup();
  open_ = false;
  editor_.holdProgramChanges(false);
}
