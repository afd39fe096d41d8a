/*
 * Runs the patch manager dialog, which shows a library's groups, categories and patches in three
 * linked lists and edits them through buttons for reordering, clipboard cut, copy and paste,
 * renaming, deleting and archive import and export. open records the current position and holds
 * the editor's program changes. Every action then takes an EditorInterface::PatchHold for the
 * library, works on the rows read back from the lists, and shows any collected messages only after
 * the hold has ended. OK writes the library and brings back the saved patch, Select writes it
 * after asking the plug-in to change patch, and Cancel or a closing editor reverts the library to
 * the saved position; all of them end in finish, which releases the program-change hold.
 */
#include "editor/kvx_patch_manager.h"

#include <algorithm>
#include <cstdio>

#include "gui/cauguibutton.h"
#include "gui/cauguicanvas.h"
#include "gui/kvxtext.h"
#include "library/patch_library.h"
#include "platform/files.h"
#include "platform/gui.h"
#include "plugin/editor_interface.h"
#include "plugin/quorvane_vstedit.h"

namespace {

// Every child is placed at its table position, then the whole set is moved by this much.
constexpr int kShiftX = 28;
constexpr int kShiftY = 35;

// The buttons besides OK and Cancel (made first, at (60, 360) and (500, 360)).
struct ButtonSpec {
  // Index into buttons_ under which the button is stored; onButton maps a pressed button back to
  // it.
  int which;
  // Position and size in the unshifted table coordinates, before kShiftX and kShiftY are added.
  GuiRect rect;
  // Name passed to DialogImages::button for the button's picture.
  const char* image;
};
// Positions handed to addOkCancel, in the same unshifted coordinates as the table below.
constexpr GuiPoint kCancelAt{60, 360}, kOkAt{500, 360};
// Order in this table does not matter: each entry carries its own index, so buttons_ is filled
// slot by slot whatever order the entries come in.
constexpr ButtonSpec kButtons[] = {
    {KVXPatchManagerInternal::kSelect, {412, 360, 80, 24}, "select.png"},
    {KVXPatchManagerInternal::kImport, {15, 54, 80, 24}, "import.png"},
    {KVXPatchManagerInternal::kExport, {15, 83, 80, 24}, "export.png"},
    {KVXPatchManagerInternal::kCut, {15, 117, 80, 24}, "cut.png"},
    {KVXPatchManagerInternal::kCopy, {15, 144, 80, 24}, "copy.png"},
    {KVXPatchManagerInternal::kPaste, {15, 170, 80, 24}, "paste.png"},
    {KVXPatchManagerInternal::kUp, {15, 204, 80, 24}, "up.png"},
    {KVXPatchManagerInternal::kDown, {15, 228, 80, 24}, "down.png"},
    {KVXPatchManagerInternal::kRename, {15, 262, 80, 24}, "rename.png"},
    {KVXPatchManagerInternal::kDelete, {15, 296, 80, 24}, "delete.png"},
};

// One column of the dialog, in the order groups, categories, patches.
struct ListSpec {
  const char* label;
  // Left edge of the list; its slider sits at x + kListWidth. Example: Groups spans 105 to 265,
  // its slider 265 to 279, and Categories starts at 279, so the columns touch with no gap.
  int x;
};
constexpr ListSpec kLists[] = {{"Groups:", 105}, {"Categories:", 279}, {"Patches:", 453}};
// All three lists share top, width and height, and each slider is as tall as its list.
constexpr int kListTop = 54, kListWidth = 160, kListHeight = 267, kSliderWidth = 14;
// The rename popup's rectangle relative to the dialog's bounds; the constructor adds the shift to
// it by hand, since offsetChildren runs before the popup is made.
constexpr int kRenameX = 300, kRenameY = 54, kRenameWidth = 340, kRenameHeight = 210;

// The action of a released button (OK and Cancel call onOk and onCancel).
void act(KVXPatchManagerInternal& m, int which) {
  using PM = KVXPatchManagerInternal;
  // Indexes with no action here, OK and Cancel among them, fall through to the default and do
  // nothing.
  switch (which) {
    case PM::kImport: m.importArchive(); break;
    case PM::kExport: m.exportArchive(); break;
    case PM::kUp: m.moveUp(); break;
    case PM::kDown: m.moveDown(); break;
    case PM::kCut: m.cut(); break;
    case PM::kCopy: m.copy(); break;
    case PM::kPaste: m.paste(); break;
    case PM::kRename: m.rename(); break;
    case PM::kDelete: m.deleteSelection(); break;
    case PM::kSelect: m.select(); break;
    default: break;
  }
}

// Shared release callback of every button made by addButton: the context pointer is cast to the
// dialog, and the pressed button is found by comparing pointers with buttons_; a button not in the
// array does nothing.
void onButton(int, CAUGuiButton* button, void* context) {
  auto* m = static_cast<KVXPatchManagerInternal*>(context);
  for (int i = 0; i < KVXPatchManagerInternal::kButtonCount; ++i)
    if (m->button(i) == button) return act(*m, i);
}

// The number of patches of the library's current category (0 when it has none).
int currentPatchCount(const PatchLibrary& library) {
  // Any index out of range, such as -1 when nothing is current, gives 0 instead of reading the
  // containers.
  const int g = library.currentGroupIndex(), c = library.currentCategoryIndex();
  if (g < 0 || g >= static_cast<int>(library.groups.size())) return 0;
  const PatchGroup& group = *library.groups[static_cast<std::size_t>(g)];
  if (c < 0 || c >= group.categoryCount()) return 0;
  return group.categories[static_cast<std::size_t>(c)]->patchCount();
}

// more is taken by value so its strings can be moved onto the end of to rather than copied.
void appendTexts(std::vector<std::string>& to, std::vector<std::string> more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Minimal substitution for the fixed question patterns: %d takes n, each %s takes the next of a, b
// and c, and any other character, a lone % included, is copied. Example: the category pattern with
// n = 2, a = "ies" and b = "Bass" gives "Are you sure you want to delete 2 Categories of Group
// Bass?".
std::string format(const char* pattern, int n, const std::string& a, const std::string& b = {},
                   const std::string& c = {}) {
  // The patterns hold "%d" and up to three "%s", in that order.
  std::string out;
  const std::string* args[] = {&a, &b, &c};
  int nextArg = 0;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 'd') {
      out += std::to_string(n);
      // Steps over the d so the loop does not copy it.
      ++p;
    } else if (p[0] == '%' && p[1] == 's') {
      // A fourth %s gets an empty string rather than indexing past args.
      out += nextArg < 3 ? *args[nextArg++] : std::string();
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

// --- pure helpers -------------------------------------------------------------------------

ListMove planMoveDown(int count, const std::vector<int>& rows) {
  // Gathers the selected rows into a block ending one row below the last selected row, or at the
  // last row of the list. rows must be sorted ascending, as takeRows leaves them, since
  // rows.back() is taken as the highest. Each step takes row rows[i] - i to e, and the new
  // selection is the n rows ending at e. Example: count 5 and rows {1, 3} give e = 4, steps (1, 4)
  // and (2, 4), and selection {3, 4}.
  ListMove m;
  if (rows.empty()) return m;
  const int n = static_cast<int>(rows.size());
  const int e = std::min(rows.back() + 1, count - 1);
  for (int i = 0; i < n; ++i) m.steps.emplace_back(rows[static_cast<std::size_t>(i)] - i, e);
  for (int r = e - n + 1; r <= e; ++r) m.selection.push_back(r);
  return m;
}

ListMove planMoveUp(int count, const std::vector<int>& rows) {
  // Counterpart of planMoveDown: the block starts one row above the first selected row, or at row
  // 0. A row already at 0 gets no step, and the selection is the n rows from that start. Example:
  // rows {2, 4} give steps (2, 1) and (4, 2) and selection {1, 2}; rows {0, 3} give the single
  // step (3, 1) and selection {0, 1}.
  ListMove m;
  if (rows.empty() || count <= 0) return m;
  const int n = static_cast<int>(rows.size());
  const int first = rows.front();
  const int b = std::max(first - 1, 0);
  for (int i = 0; i < n; ++i) {
    const int row = rows[static_cast<std::size_t>(i)];
    if (row > 0) m.steps.emplace_back(row, b + i);
  }
  const int from = first >= 1 ? first - 1 : 0;
  for (int r = from; r < from + n; ++r) m.selection.push_back(r);
  return m;
}

// Asked by exportArchive only about a name the file dialog did not check itself.
std::string KVXPatchManagerInternal::replaceFileQuestion(const std::string& path) {
  return path + " already exists. Do you want to replace it?";
}

// Adds ".kvx" only when the file name after the last slash or backslash has no dot. Example:
// "dir.v2/song" becomes "dir.v2/song.kvx" because its only dot lies in a folder name, while
// "song.txt" is returned unchanged.
std::string exportPathFor(const std::string& chosen) {
  const std::size_t slash = chosen.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (chosen.find('.', nameStart) != std::string::npos) return chosen;
  return chosen + ".kvx";
}

// --- the dialog ---------------------------------------------------------------------------

KVXPatchManagerInternal::KVXPatchManagerInternal(CAUGuiCanvas* canvas, const GuiRect& rect, CAUGuiGraphic* background,
                                                 CAUGuiCtrl* covered, const DialogImages& images,
                                                 Quorvane_VSTEdit& plugin, EditorInterface& editor,
                                                 platform::Window* window)
    : KVXDialog(canvas, rect, background, covered, images), plugin_(plugin), editor_(editor), window_(window) {
  // OK and Cancel come from the base dialog and are stored in buttons_ as well, so open resets and
  // enables them along with the others.
  addOkCancel(kCancelAt, kOkAt);
  buttons_[kCancel] = cancelButton();
  buttons_[kOk] = okButton();
  // Every table button gets onButton as its callback and lands in the slot its entry names.
  for (const ButtonSpec& s : kButtons) buttons_[s.which] = addButton(s.rect, images.button(s.image), onButton);
  // Each level gets a label above its column, a list whose selection changes come back to
  // onSelectionChanged through setHandler(this), and a slider tied to that list.
  for (int level = 0; level < 3; ++level) {
    const ListSpec& s = kLists[level];
    addLabel(GuiRect{s.x, 30, 100, 20}, s.label, 16);
    lists_[level] = new KVXTextList(canvas, GuiRect{s.x, kListTop, kListWidth, kListHeight});
    lists_[level]->setHandler(this);
    addChild(lists_[level]);
    sliders_[level] = new KVXListSlider(canvas, GuiRect{s.x + kListWidth, kListTop, kSliderWidth, kListHeight}, 0,
                                        lists_[level]);
    addChild(sliders_[level]);
  }
  // Done once every child exists, so all table coordinates move by the same amount.
  offsetChildren(kShiftX, kShiftY);
  // bounds_ plus the table offset plus the same shift puts the popup where it would sit as a
  // shifted child.
  renamePopup_ = std::make_unique<KVXRenameInternal>(
      canvas, GuiRect{bounds_.x + kRenameX + kShiftX, bounds_.y + kRenameY + kShiftY, kRenameWidth, kRenameHeight},
      this, images, this);
  // Stays hidden until open succeeds.
  setShown(false);
}

KVXPatchManagerInternal::~KVXPatchManagerInternal() {
  // A dialog destroyed while open reverts the library first, as Cancel does, but the messages of
  // that revert are dropped.
  editorClosed();
  // The prompt clears this dialog's child pop-up as it leaves.
  renamePopup_.reset();
}

// A second call does nothing, since finish clears open_.
void KVXPatchManagerInternal::editorClosed() {
  // As Cancel: nothing unconfirmed stays behind, and nothing is shown to a closing editor.
  if (open_) dropEdits();
}

// Only buttons whose state actually changes are redrawn, so the repeated calls in
// onSelectionChanged redraw nothing when nothing changes.
void KVXPatchManagerInternal::enableButton(int which, bool on) {
  CAUGuiButton* b = buttons_[which];
  if (b->isEnabled() == on) return;
  b->setEnabled(on);
  b->redraw();
}

// Returns 0 and stays hidden when the editor has no library, otherwise 1. The library work sits in
// a block so the PatchHold ends before the dialog is shown. holdProgramChanges(true) is undone
// only by finish, so every way out of the dialog must pass through finish.
int KVXPatchManagerInternal::open() {
  {
    EditorInterface::PatchHold hold(editor_);
    PatchLibrary* library = hold.library();
    if (!library) return 0;
    editor_.holdProgramChanges(true);
    // Puts each button, OK and Cancel included, back at position 0 before the dialog is seen.
    for (CAUGuiButton* b : buttons_) b->setPosition(0);
    // The type file holds 0..2; a missing or broken one keeps what the dialog knew.
    const int type = library->readClipboardType();
    if (type >= 0) clipboardType_ = type;
    // Saved before any edit: dropEdits restores these indexes, and ok brings back the patch object
    // wherever it has moved by then.
    saved_ = {library->currentGroupIndex(), library->currentCategoryIndex(), library->currentPatchIndex(),
              library->currentPatch()};
    fillAll(*library);
    // All buttons start enabled; Paste and Select are then narrowed to what the clipboard and the
    // current patch allow.
    for (int i = 0; i < kButtonCount; ++i) enableButton(i, true);
    enableButton(kPaste, pasteAllowed(0, 2));
    // The current patch is shown selected: Select loads it and Rename names it at once (or
    // the current category, when that holds no patch).
    enableButton(kSelect, saved_.patchIndex >= 0);
  }
  open_ = true;
  show();
  invalidate(bounds_);
  return 1;
}

void KVXPatchManagerInternal::finish() {
  // Returns at once when not open, so ok, select and dropEdits can each call it without undoing
  // anything twice.
  if (!open_) return;
  open_ = false;
  saved_.patch = nullptr;
  closePopup();
  setShown(false);
  editor_.holdProgramChanges(false);
}

// --- lists --------------------------------------------------------------------------------

void KVXPatchManagerInternal::fill(PatchLibrary& library, int level) {
  // Reloads one list's items from the library and selects only the library's current index at that
  // level; the default branch serves the patch list.
  KVXTextList* l = lists_[level];
  switch (level) {
    case kGroups:
      l->setItems(library.getGroupNames());
      l->selectOnly(library.currentGroupIndex());
      break;
    case kCategories:
      l->setItems(library.getCategoryNames());
      l->selectOnly(library.currentCategoryIndex());
      break;
    default:
      l->setItems(library.patchNames());
      l->selectOnly(library.currentPatchIndex());
      break;
  }
  l->redraw();
  sliders_[level]->redraw();
}

void KVXPatchManagerInternal::fillAll(PatchLibrary& library) {
  for (int level = 0; level < 3; ++level) fill(library, level);
}

// Runs whenever a list's selection changes and rederives the buttons and the lists below it. One
// selected group or category becomes current in the library and refills the next list with nothing
// selected, while several or none empty the lists below. Only a group change touches Export, Cut,
// Copy, Up, Down and Delete, enabling them when any group is selected. Select is turned off by
// group and category changes and turned on only by a single real patch row.
void KVXPatchManagerInternal::onSelectionChanged(KVXTextList* changed, const std::vector<int>& selection) {
  EditorInterface::PatchHold hold(editor_);
  PatchLibrary* library = hold.library();
  if (!library) return;
  const bool one = selection.size() == 1;
  const bool some = !selection.empty();
  // Leaves a lower list with no items and no selection, so takeRows returns no rows for it.
  auto empty = [this](int level) {
    // An emptied list shows and keeps no selection.
    lists_[level]->setItems({});
    lists_[level]->selectOnly(-1);
    lists_[level]->redraw();
    sliders_[level]->redraw();
  };
  if (changed == lists_[kGroups]) {
    enableButton(kRename, one);
    enableButton(kPaste, pasteAllowed(0, 0));
    enableButton(kSelect, false);
    for (int b : {kExport, kCut, kCopy, kUp, kDown, kDelete}) enableButton(b, some);
    if (one) {
      library->selectGroup(selection[0]);
      lists_[kCategories]->setItems(library->getCategoryNames());
      lists_[kCategories]->selectOnly(-1);
      lists_[kCategories]->redraw();
      empty(kPatches);
      enableButton(kPaste, pasteAllowed(0, 1));
    } else {
      empty(kCategories);
      empty(kPatches);
    }
  } else if (changed == lists_[kCategories]) {
    enableButton(kRename, one);
    enableButton(kPaste, pasteAllowed(0, 1));
    enableButton(kSelect, false);
    if (one) {
      enableButton(kPaste, pasteAllowed(0, 2));
      library->selectCategory(selection[0]);
      lists_[kPatches]->setItems(library->patchNames());
      lists_[kPatches]->selectOnly(-1);
      lists_[kPatches]->redraw();
    } else {
      empty(kPatches);
    }
    sliders_[kPatches]->redraw();
  } else if (changed == lists_[kPatches]) {
    // The placeholder row of an empty category is no patch: nothing to select or rename.
    const bool realRow = one && selection[0] >= 0 && selection[0] < currentPatchCount(*library);
    enableButton(kRename, realRow);
    enableButton(kSelect, realRow);
    // Only a real row becomes the library's current patch; in an empty category the count is 0, so
    // even row 0 is rejected.
    if (realRow) library->selectPatch(selection[0]);
  }
  invalidate(bounds_);
}

// Reads each list's selection, sorts it, removes duplicates and rows outside the list, and writes
// the cleaned selection back so the lists show exactly the rows acted on. Example: a selection {3,
// 1, 3, 9} in a list of 5 items becomes {1, 3}. The ascending order is what planMoveDown,
// planMoveUp and the index arithmetic in removeSelection depend on.
KVXPatchManagerInternal::Rows KVXPatchManagerInternal::takeRows() {
  Rows rows;
  std::vector<int>* out[] = {&rows.groups, &rows.categories, &rows.patches};
  for (int level = 0; level < 3; ++level) {
    std::vector<int> s = lists_[level]->selection();
    std::sort(s.begin(), s.end());
    s.erase(std::unique(s.begin(), s.end()), s.end());
    const int count = static_cast<int>(lists_[level]->items().size());
    s.erase(std::remove_if(s.begin(), s.end(), [count](int r) { return r < 0 || r >= count; }), s.end());
    lists_[level]->setSelection(s);
    *out[level] = std::move(s);
  }
  return rows;
}

// Runs fn under a PatchHold and shows the messages fn collected, followed by the library's own,
// only after the hold has ended. Returns true without calling fn when there is no library;
// otherwise returns what say returns, which ok reads as whether the dialog is still open.
template <class Fn>
bool KVXPatchManagerInternal::withLibrary(Fn&& fn) {
  std::vector<std::string> said;
  {
    EditorInterface::PatchHold hold(editor_);
    PatchLibrary* library = hold.library();
    if (!library) return true;
    fn(*library, hold, said);
    appendTexts(said, library->takeMessages());
  }
  return say(said);
}

template <class Fn>
void KVXPatchManagerInternal::withSelection(Fn&& fn) {
  // Skips fn when no group row is selected, so every fn may read rows.groups[0]; the library's
  // messages are still shown either way.
  withLibrary([&](PatchLibrary& library, EditorInterface::PatchHold&, std::vector<std::string>& said) {
    const Rows rows = takeRows();
    if (!rows.groups.empty()) fn(library, rows, said);
  });
}

// Lists the entries an action would touch: all selected groups; or the first selected group and
// its selected categories; or that group, its first selected category and the selected real
// patches. deleteSelection compares two of these to tell whether the selection moved while its
// question was up.
KVXPatchManagerInternal::Target KVXPatchManagerInternal::targetOf(PatchLibrary& library, const Rows& rows) const {
  Target t;
  t.level = rows.level();
  if (rows.groups.empty()) return t;
  for (int g : rows.groups) t.entries.push_back(library.groups[static_cast<std::size_t>(g)].get());
  if (t.level == kGroups) return t;
  const PatchGroup& group = *library.groups[static_cast<std::size_t>(rows.groups[0])];
  // A category or patch action works in the first selected group.
  t.entries.resize(1);
  for (int c : rows.categories) t.entries.push_back(group.categories[static_cast<std::size_t>(c)].get());
  if (t.level == kCategories) return t;
  t.entries.resize(2);
  const PatchCategory& category = *group.categories[static_cast<std::size_t>(rows.categories[0])];
  for (int p : realPatchRows(library, rows)) t.entries.push_back(category.patches[static_cast<std::size_t>(p)].get());
  return t;
}

// Keeps only rows below the current category's patch count, which drops the placeholder row, and
// returns nothing when the first group or category index is out of range. The order of
// rows.patches is kept.
std::vector<int> KVXPatchManagerInternal::realPatchRows(PatchLibrary& library, const Rows& rows) const {
  if (rows.groups.empty() || rows.categories.empty()) return {};
  const int g = rows.groups[0], c = rows.categories[0];
  if (g < 0 || g >= static_cast<int>(library.groups.size())) return {};
  const PatchGroup& group = *library.groups[static_cast<std::size_t>(g)];
  if (c < 0 || c >= group.categoryCount()) return {};
  const int count = group.categories[static_cast<std::size_t>(c)]->patchCount();
  std::vector<int> real;
  for (int r : rows.patches)
    if (r < count) real.push_back(r);
  return real;
}

// --- up and down --------------------------------------------------------------------------

void KVXPatchManagerInternal::move(bool up) {
  withSelection([&](PatchLibrary& lib, const Rows& rows, std::vector<std::string>&) { move(lib, rows, up); });
}

// Works on the deepest selected level, in the first selected group and, for patches, in its first
// selected category; c falls back to 0 when no category is selected.
void KVXPatchManagerInternal::move(PatchLibrary& library, const Rows& rows, bool up) {
  const int level = rows.level();
  const int g = rows.groups[0];
  const int c = rows.categories.empty() ? 0 : rows.categories[0];
  int count = 0;
  std::vector<int> selected;
  switch (level) {
    case kGroups:
      count = static_cast<int>(library.groups.size());
      selected = rows.groups;
      break;
    case kCategories:
      count = library.groups[static_cast<std::size_t>(g)]->categoryCount();
      selected = rows.categories;
      break;
    default:
      selected = realPatchRows(library, rows);
      if (selected.empty()) return;  // the placeholder row moves nothing
      count = library.groups[static_cast<std::size_t>(g)]->categories[static_cast<std::size_t>(c)]->patchCount();
      break;
  }
  // Example: moving group rows {2, 4} up calls moveGroup(2, 1) and then moveGroup(4, 2), and
  // afterwards selects rows 1 and 2.
  const ListMove plan = up ? planMoveUp(count, selected) : planMoveDown(count, selected);
  for (const auto& [from, to] : plan.steps) {
    if (level == kGroups)
      library.moveGroup(from, to);
    else if (level == kCategories)
      library.moveCategory(g, from, to);
    else
      library.movePatch(g, c, from, to);
  }
  // Every entry of the container is written under its new number at the next sync.
  if (level == kGroups) {
    library.setDirty(1);
    // Only the moved list is reloaded from the library; the lists of the other levels are left as
    // they are.
    lists_[kGroups]->setItems(library.getGroupNames());
  } else if (level == kCategories) {
    library.groups[static_cast<std::size_t>(g)]->setDirty(1);
    lists_[kCategories]->setItems(library.groups[static_cast<std::size_t>(g)]->categoryNames);
  } else {
    PatchCategory& cat = *library.groups[static_cast<std::size_t>(g)]->categories[static_cast<std::size_t>(c)];
    cat.setDirty(1);
    lists_[kPatches]->setItems(cat.labels);
  }
  // The plan's selection becomes the list's, and a single selected row is also made current in the
  // library.
  lists_[level]->setSelection(plan.selection);
  if (plan.selection.size() == 1) {
    if (level == kGroups)
      library.selectGroup(plan.selection[0]);
    else if (level == kCategories)
      library.selectCategory(plan.selection[0]);
    else
      library.selectPatch(plan.selection[0]);
  }
  lists_[level]->redraw();
  invalidate(bounds_);
}

// --- clipboard ----------------------------------------------------------------------------

int KVXPatchManagerInternal::writeClipboard(PatchLibrary& library, const Rows& rows) {
  // Returns the clipboard kind from copyToClipboard, or -1 when nothing was copied. On success the
  // kind is kept in clipboardType_ for paste and Paste is enabled. Patch-level copies pass only
  // real rows; other levels pass an empty patch list.
  std::vector<int> patches = rows.level() == kPatches ? realPatchRows(library, rows) : std::vector<int>{};
  if (rows.level() == kPatches && patches.empty()) return -1;  // the placeholder row copies nothing
  const int kind = library.copyToClipboard(rows.groups, rows.categories, patches);
  if (kind < 0) return -1;
  clipboardType_ = kind;
  enableButton(kPaste, true);
  return kind;
}

// Copies the selection and, for a cut, removes it only after the copy succeeded. said is
// overwritten rather than added to, so the clipboard's messages come first and any refusal
// follows; withLibrary then appends whatever the library reports later.
void KVXPatchManagerInternal::copyOrCut(bool cut) {
  withLibrary([&](PatchLibrary& library, EditorInterface::PatchHold&, std::vector<std::string>& said) {
    const Rows rows = takeRows();
    const bool written = writeClipboard(library, rows) >= 0;
    said = library.takeMessages();  // the clipboard's report comes before a refusal
    // A refusal for another instance reloads the lists from the library as it now stands.
    if (!written && library.refusedForAnotherInstance()) showLibraryAsRead(library);
    // Entries leave the library only when both clipboard files hold them.
    if (written && cut)
      if (const char* refusal = removeSelection(library, rows, kCannotCutGroups, kCannotCutCategories))
        said.emplace_back(refusal);
  });
}

// Removes the selected entries at the deepest selected level and refills the lists at and below
// it, selecting index 0 in each refreshed level. Returns the refusal text, removing nothing, when
// every category of the group or every group is selected, so at least one of each remains;
// otherwise returns nullptr.
const char* KVXPatchManagerInternal::removeSelection(PatchLibrary& library, const Rows& rows, const char* refusalGroups,
                                                     const char* refusalCategories) {
  const int level = rows.level();
  if (rows.groups.empty()) return nullptr;
  const int g = rows.groups[0];
  PatchGroup& group = *library.groups[static_cast<std::size_t>(g)];
  if (level == kPatches) {
    const std::vector<int> patches = realPatchRows(library, rows);
    if (patches.empty()) return nullptr;
    const int c = rows.categories[0];
    PatchCategory& cat = *group.categories[static_cast<std::size_t>(c)];
    cat.setDirty(1);
    // Rows are sorted, so subtracting i accounts for the rows already taken out before this one.
    // Example: patches {1, 3} call removePatch with 1 and then with 2.
    for (std::size_t i = 0; i < patches.size(); ++i) library.removePatch(g, c, patches[i] - static_cast<int>(i));
    library.patchNames();  // an emptied category shows its placeholder
    library.selectPatch(0);
    forgetRemovedSavedPatch(library);
    fill(library, kPatches);
  } else if (level == kCategories) {
    // Example: a group with 3 categories refuses when all 3 are selected and removes them when 2
    // are.
    if (rows.categories.size() >= static_cast<std::size_t>(group.categoryCount())) return refusalCategories;
    group.setDirty(1);
    for (std::size_t i = 0; i < rows.categories.size(); ++i)
      library.removeCategory(g, rows.categories[i] - static_cast<int>(i));
    library.selectCategory(0);
    library.selectPatch(0);
    forgetRemovedSavedPatch(library);
    fill(library, kCategories);
    fill(library, kPatches);
  } else {
    if (rows.groups.size() >= library.groups.size()) return refusalGroups;
    library.setDirty(1);
    for (std::size_t i = 0; i < rows.groups.size(); ++i) library.removeGroup(rows.groups[i] - static_cast<int>(i));
    library.selectGroup(0);
    library.selectCategory(0);
    library.selectPatch(0);
    forgetRemovedSavedPatch(library);
    fillAll(library);
  }
  invalidate(bounds_);
  return nullptr;
}

void KVXPatchManagerInternal::forgetRemovedSavedPatch(PatchLibrary& library) {
  // A removed record is freed once nothing reads it; OK must then not look for it.
  if (!library.containsPatch(saved_.patch)) saved_.patch = nullptr;
}

void KVXPatchManagerInternal::showLibraryAsRead(PatchLibrary& library) {
  // A record read again is another record; the one taken out is retired, not yet freed.
  if (saved_.patch && !library.containsPatch(saved_.patch)) saved_.patch = library.recordOfSameFile(*saved_.patch);
  // Refills all three lists from the library as it was read again.
  fillAll(library);
  invalidate(bounds_);
}

void KVXPatchManagerInternal::paste() {
  // Checked again here rather than relying on the Paste button's state.
  if (!pasteAllowed(0, 2)) return;
  withLibrary([&](PatchLibrary& library, EditorInterface::PatchHold&, std::vector<std::string>&) {
    const Rows rows = takeRows();
    // Pastes into the single selected group and category; with none or several selected, index 0
    // is used. Example: with two groups selected the paste goes into group 0.
    const int g = rows.groups.size() == 1 ? rows.groups[0] : 0;
    const int c = rows.categories.size() == 1 ? rows.categories[0] : 0;
    // clipboardType_ tells pasteDump what kind the clipboard holds, as set by writeClipboard or
    // read in open.
    library.pasteDump(library.clipboardPath(), clipboardType_, g, c);
    fillAll(library);
    invalidate(bounds_);
  });
}

// --- delete -------------------------------------------------------------------------------

void KVXPatchManagerInternal::deleteQuestion(PatchLibrary& library, const Rows& rows, std::string& question,
                                             std::string& refusal) const {
  // Sets exactly one of question or refusal, or neither when only the placeholder row is selected.
  // The questions take their plural from the count: 1 gives "Patch" and "Category", 3 give
  // "Patches" and "Categories".
  const PatchGroup& group = *library.groups[static_cast<std::size_t>(rows.groups[0])];
  switch (rows.level()) {
    case kPatches: {
      const std::vector<int> patches = realPatchRows(library, rows);
      if (patches.empty()) return;  // the placeholder row deletes nothing
      const int n = static_cast<int>(patches.size());
      question = format("Are you sure you want to delete %d Patch%s from Category %s of Group %s?", n, n == 1 ? "" : "es",
                        group.categoryNames[static_cast<std::size_t>(rows.categories[0])], group.displayName);
      return;
    }
    case kCategories: {
      const int n = static_cast<int>(rows.categories.size());
      if (n >= group.categoryCount())
        refusal = kCannotDeleteCategories;
      else
        question = format("Are you sure you want to delete %d Categor%s of Group %s?", n, n == 1 ? "y" : "ies",
                          group.displayName);
      return;
    }
    default: {
      // For one group the question names it, and the n passed to format goes unused since that
      // pattern has no %d.
      const int n = static_cast<int>(rows.groups.size());
      if (rows.groups.size() >= library.groups.size())
        refusal = kCannotDeleteGroups;
      else
        question = n == 1 ? format("Are you sure you want to delete Group %s?", 0, group.displayName)
                          : format("Are you sure you want to delete %d Groups?", n, {});
      return;
    }
  }
}

// Asks before deleting and holds no PatchHold while the question is up, so the host can use the
// plug-in meanwhile. The target is recorded under the first hold and compared under the second; if
// the rows now point elsewhere, nothing is removed and kSelectionChanged is shown. A refusal is
// shown instead of a question, and a placeholder-only selection does nothing.
void KVXPatchManagerInternal::deleteSelection() {
  std::string question, refusal;
  Target asked;
  {
    EditorInterface::PatchHold hold(editor_);
    PatchLibrary* library = hold.library();
    if (!library) return;
    const Rows rows = takeRows();
    if (rows.groups.empty()) return;
    deleteQuestion(*library, rows, question, refusal);
    asked = targetOf(*library, rows);
  }
  if (!refusal.empty()) {
    say({refusal});
    return;
  }
  if (question.empty()) return;
  const Answer answer = askQuestion(canvas_, question);
  // The editor closed under the question: its closing dropped the dialog's edits, and the
  // answer deletes nothing.
  if (answer == Answer::EditorClosed) return;
  const bool confirmed = answer == Answer::Ok;
  // A declined question reports kDeletionCanceled, and when say returns false the method stops
  // there.
  if (!confirmed && !say({kDeletionCanceled})) return;
  // The host may have idled the editor and called the plug-in while the question was up.
  bool changed = false;
  {
    EditorInterface::PatchHold hold(editor_);
    PatchLibrary* library = hold.library();
    if (!library) return;
    const Rows rows = takeRows();
    if (confirmed) {
      // No group left selected also counts as a change.
      changed = rows.groups.empty() || targetOf(*library, rows) != asked;
      if (!changed) removeSelection(*library, rows, kCannotDeleteGroups, kCannotDeleteCategories);
    }
    // The patch list is refilled whether or not anything was deleted.
    fill(*library, kPatches);
    invalidate(bounds_);
  }
  if (changed) say({kSelectionChanged});
}

// --- rename -------------------------------------------------------------------------------

void KVXPatchManagerInternal::rename() {
  withSelection([&](PatchLibrary& lib, const Rows& rows, std::vector<std::string>&) { rename(lib, rows); });
}

// Opens the rename popup on the current name of the first selected entry at the deepest level,
// passing that level as the rename type. A placeholder-only patch selection opens nothing.
void KVXPatchManagerInternal::rename(PatchLibrary& library, const Rows& rows) {
  const int level = rows.level();
  const int g = rows.groups[0];
  const PatchGroup& group = *library.groups[static_cast<std::size_t>(g)];
  std::string name;
  if (level == kPatches) {
    const std::vector<int> patches = realPatchRows(library, rows);
    if (patches.empty()) return;  // the placeholder row names no patch
    name = group.categories[static_cast<std::size_t>(rows.categories[0])]->patches[static_cast<std::size_t>(patches[0])]->name;
  } else if (level == kCategories) {
    name = group.categoryNames[static_cast<std::size_t>(rows.categories[0])];
  } else {
    name = group.displayName;
  }
  renamePopup_->open(name, level);
}

void KVXPatchManagerInternal::onRenameDone(KVXRenameInternal* prompt) {
  // The whole text: the library trims it and keeps what its files hold.
  renameDone(prompt->renameType(), prompt->editor()->text());
}

// Takes the rows again when the name is confirmed, so the rename applies to what is selected at
// that moment, under the type recorded when the popup opened.
void KVXPatchManagerInternal::renameDone(int type, const std::string& text) {
  withSelection(
      [&](PatchLibrary& lib, const Rows& rows, std::vector<std::string>& said) { renameDone(lib, rows, type, text, said); });
}

void KVXPatchManagerInternal::renameDone(PatchLibrary& library, const Rows& rows, int type, const std::string& text,
                                         std::vector<std::string>& said) {
  // done stays false unless the library accepts the new text, and then kBlankName is added to the
  // messages. Only the renamed level's list is reloaded.
  const int g = rows.groups[0];
  bool done = false;
  if (type == kGroups) {
    done = library.renameGroup(g, text);
    if (done) fill(library, kGroups);
  } else if (type == kCategories && !rows.categories.empty()) {
    done = library.renameCategory(g, rows.categories[0], text);
    if (done) {
      lists_[kCategories]->setItems(library.groups[static_cast<std::size_t>(g)]->categoryNames);
      lists_[kCategories]->redraw();
    }
  } else if (type == kPatches) {
    const std::vector<int> patches = realPatchRows(library, rows);
    // A placeholder-only patch selection returns with no message.
    if (patches.empty()) return;
    done = library.renamePatch(g, rows.categories[0], patches[0], text);
    if (done) {
      lists_[kPatches]->setItems(library.groups[static_cast<std::size_t>(g)]->categories[static_cast<std::size_t>(rows.categories[0])]->labels);
      lists_[kPatches]->redraw();
    }
  }
  if (!done) said.emplace_back(kBlankName);
  invalidate(bounds_);
}

// --- archives -----------------------------------------------------------------------------

void KVXPatchManagerInternal::importArchive() {
  // The file dialog runs modally through chooseFile; a cancelled choice or a closed editor returns
  // before the library is touched.
  platform::FileDialogOptions options;
  options.filterName = "Quorvane Files";
  options.filterPattern = "*.kvx";
  std::string path;
  if (!chooseFile(false, options, path)) return;
  importPath_ = path;
  withLibrary([&](PatchLibrary& library, EditorInterface::PatchHold&, std::vector<std::string>&) {
    // The archive is read into the library and all three lists are then refilled from it.
    library.importDump(importPath_, false);
    fillAll(library);
    invalidate(bounds_);
  });
}

void KVXPatchManagerInternal::exportArchive() {
  platform::FileDialogOptions options;
  options.title = "Save Export As";
  options.filterName = "Quorvane Files";
  options.filterPattern = "*.kvx";
  options.initialName = "Untitled";
  options.initialFolder = "C:\\";
  options.defaultExtension = "kvx";
  std::string path;
  if (!chooseFile(true, options, path)) return;
  // Example: a chosen "song" becomes "song.kvx", a name the file dialog never checked, so an
  // existing file there is asked about below.
  exportPath_ = exportPathFor(path);
  // The dialog asked about the name it returned; the ending added here names another file.
  if (exportPath_ != path && !platform::isMissing(exportPath_) &&
      askQuestion(canvas_, replaceFileQuestion(exportPath_)) != Answer::Ok)
    return;
  withLibrary([&](PatchLibrary& library, EditorInterface::PatchHold&, std::vector<std::string>&) {
    const Rows rows = takeRows();
    // Exports the selected rows; at the patch level a selection of only the placeholder row writes
    // nothing.
    std::vector<int> patches = rows.level() == kPatches ? realPatchRows(library, rows) : std::vector<int>{};
    if (rows.level() == kPatches && patches.empty()) return;
    library.writeDump(exportPath_, rows.groups, rows.categories, patches, false);
  });
}

// --- ending -------------------------------------------------------------------------------

std::vector<std::string> KVXPatchManagerInternal::writeLibrary(PatchLibrary& library) {
  // Writes the library through syncWithRescue, with the rescue archive in the library's folder,
  // and turns the result into messages placed after the library's own. Only RescueKept names a
  // path, the rescue archive syncWithRescue reported.
  std::string rescue;
  const PatchLibrary::SafeSyncResult result = library.syncWithRescue(library.folder + kRescueFile, &rescue);
  std::vector<std::string> said = library.takeMessages();
  switch (result) {
    case PatchLibrary::SafeSyncResult::Synced: break;
    case PatchLibrary::SafeSyncResult::NothingWritten:
      said.emplace_back(
          "The patch library could not be written. The library on disk is unchanged; your changes are kept until the "
          "editor closes.");
      break;
    case PatchLibrary::SafeSyncResult::ChangedElsewhere: said.emplace_back(PatchLibrary::kChangedElsewhereKept); break;
    case PatchLibrary::SafeSyncResult::RescueKept:
      said.push_back("The patch library could not be written completely. Every patch is kept in the archive " + rescue +
                     "; import it to get them back.");
      break;
  }
  return said;
}

// Brings back the saved patch, notes when the engine's patch is no longer in the library, ends the
// dialog and writes the library, all under one hold. The patch menus are refreshed only when
// withLibrary returns true.
void KVXPatchManagerInternal::ok() {
  const bool stillOpen =
      withLibrary([&](PatchLibrary& library, EditorInterface::PatchHold& hold, std::vector<std::string>& said) {
        // The patch that was current comes back wherever it now lies. The engine's own patch
        // (after a lone bank select another one) keeps its link while it is still in the
        // library; removed, it leaves the sound on the panel without a place there.
        library.selectPatchObject(saved_.patch);
        if (!library.containsPatch(library.enginePatch())) hold.markEngineOutsideLibrary();
        // Comes after selectPatchObject, since finish clears saved_.patch.
        finish();
        said = writeLibrary(library);
      });
  if (!stillOpen) return;
  for (int level : {0, 1, 2}) canvas_->refreshPatchMenu(level);
}

// Unlike ok, the patch chosen in the lists stays current: the menus are refreshed and the plug-in
// changes patch before finish, and the library is written afterwards.
void KVXPatchManagerInternal::select() {
  for (int level : {0, 1, 2}) canvas_->refreshPatchMenu(level);
  plugin_.changePatch(kChangeLibraryPatch, true);
  finish();
  withLibrary([&](PatchLibrary& library, EditorInterface::PatchHold&, std::vector<std::string>& said) {
    said = writeLibrary(library);
  });
}

// Reverts the library and restores the saved group, category and patch indexes, collecting its
// messages under the hold; finish then runs after the hold ends. The messages are returned, so
// cancel shows them while editorClosed drops them.
std::vector<std::string> KVXPatchManagerInternal::dropEdits() {
  std::vector<std::string> said;
  {
    EditorInterface::PatchHold hold(editor_);
    if (PatchLibrary* library = hold.library()) {
      library->revert();
      library->selectGroup(saved_.group);
      library->selectCategory(saved_.category);
      library->selectPatch(saved_.patchIndex);
      said = library->takeMessages();
    }
  }
  finish();
  return said;
}

void KVXPatchManagerInternal::cancel() { say(dropEdits()); }

// Returns the result of showMessages, which ok and deleteSelection treat as whether to go on.
bool KVXPatchManagerInternal::say(const std::vector<std::string>& texts) { return showMessages(canvas_, texts); }

bool KVXPatchManagerInternal::chooseFile(bool save, const platform::FileDialogOptions& options, std::string& path) {
  // The file dialog is owned by the editor window when there is one, and by no window otherwise.
  void* owner = window_ ? window_->nativeHandle() : nullptr;
  bool chosen = false;
  // runModal returns whether the editor is still open; the choice counts only when it is and a
  // file was chosen.
  const bool stillOpen = canvas_->runModal([&] {
    chosen = save ? platform::chooseFileToSave(owner, options, path) : platform::chooseFileToOpen(owner, options, path);
  });
  return stillOpen && chosen;
}
