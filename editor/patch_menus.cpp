/*
 * Drives the three patch menus (group, category, patch) and the voices menu. EditorPatchChooser
 * links the menus to the library: each call takes the patch hold, reads item names and the current
 * index or writes a selection, and releases the hold on return. PatchMenu keeps a copy of its
 * level's items and builds native items numbered from 1. On a click it tracks the pop-up modally,
 * maps the chosen id back to the item the user saw, selects it, refreshes the levels below and has
 * the editor load the current patch. VoicesMenu lists a parameter's whole-number range, with each
 * label one higher than its value, and reports the choice to the canvas.
 */
#include "editor/patch_menus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gui/cauguicanvas.h"
#include "gui/platform_rect.h"
#include "library/patch_library.h"
#include "platform/gui.h"
#include "plugin/editor_interface.h"

// --- the library behind the menus ----------------------------------------------------------

std::vector<std::string> EditorPatchChooser::items(int level, int& current) {
  // The hold lasts only for this call. With no library the list is empty and current stays -1,
  // which the menu shows as "No Patch".
  EditorInterface::PatchHold hold(editor_);
  PatchLibrary* library = hold.library();
  current = -1;
  if (!library) return {};
  // Any level other than groups and categories is treated as the patch level, both here and in
  // select.
  switch (level) {
    case PatchMenu::kGroups: current = library->currentGroupIndex(); return library->getGroupNames();
    case PatchMenu::kCategories: current = library->currentCategoryIndex(); return library->getCategoryNames();
    default: current = library->currentPatchIndex(); return library->patchNames();
  }
}

void EditorPatchChooser::select(int level, int index) {
  EditorInterface::PatchHold hold(editor_);
  PatchLibrary* library = hold.library();
  if (!library) return;
  switch (level) {
    case PatchMenu::kGroups: library->selectGroup(index); break;
    case PatchMenu::kCategories: library->selectCategory(index); break;
    default: library->selectPatch(index); break;
  }
}

void EditorPatchChooser::loadCurrentPatch() { editor_.loadLibraryPatch(); }

// --- shared drawing --------------------------------------------------------------------

void drawMenuText(DrawContext& context, const GuiRect& bounds, const std::string& text) {
  // Text is centred in the control minus its rightmost 20 units. For example, a 120-wide control
  // centres its text in the left 100.
  const GuiRect r{bounds.x, bounds.y, bounds.w - 20, bounds.h};
  context.drawText(text, toPlatform(r), {"Helvetica", bounds.h, 400}, kMenuTextColour,
                   platform::text::kCenter | platform::text::kVCenter | platform::text::kSingleLine |
                       platform::text::kNoPrefix);
}

namespace {

// Shows the menu at the control's top-left corner: the chosen id in `id`, 0 when dismissed or
// when there is no window to show it on. False when the editor was closed while the menu
// was up.
bool trackAt(CAUGuiCanvas* canvas, platform::PopupMenu& menu, const GuiRect& bounds, int& id) {
  // The id is cleared first, so every early return reads as a dismissal.
  id = 0;
  GuiWindow* window = canvas ? canvas->window() : nullptr;
  // With no window the editor is still open, so this returns true with id 0.
  if (!window) return true;
  const GuiPoint at = canvas->toScreen({static_cast<int16_t>(bounds.x), static_cast<int16_t>(bounds.y)});
  return canvas->runModal([&] { id = menu.track(*window, toPlatform(at)); });
}

}  // namespace

// --- patch menus -----------------------------------------------------------------------

PatchMenu::PatchMenu(CAUGuiCanvas* canvas, const GuiRect& rect, int, PatchChooser* library, int level,
                     std::unique_ptr<platform::PopupMenu> menu)
    : CAUGuiCtrl(canvas, rect), menu_(menu ? std::move(menu) : platform::PopupMenu::create()), library_(library),
      level_(level) {
  // The items are built before the menu registers with the canvas. The level is clamped to 0..2,
  // so any level takes one of the three slots.
  rebuild();
  if (canvas) canvas->setPatchMenu(std::clamp(level, 0, 2), this);
}

PatchMenu::~PatchMenu() = default;

void PatchMenu::rebuild() {
  int current = -1;
  // The copy and the current index are refreshed even while the menu is being tracked.
  items_ = library_ ? library_->items(level_, current) : std::vector<std::string>{};
  currentIndex_ = current;
  // While the native menu runs its own loop it is not rebuilt under itself. The redraw after
  // tracking rebuilds it.
  if (tracking_ || !menu_) return;
  menu_->clear();
  for (std::size_t i = 0; i < items_.size(); ++i)
    menu_->appendItem(static_cast<int>(i) + 1, items_[i].substr(0, kItemTextLength));
  itemCount_ = static_cast<int>(items_.size());
}

void PatchMenu::redraw() {
  rebuild();
  invalidate(bounds_);
}

std::string PatchMenu::shownText() const {
  // The index is checked at both ends, so -1, or an index left past the end of a shorter list,
  // shows "No Patch".
  if (currentIndex_ >= 0 && static_cast<std::size_t>(currentIndex_) < items_.size())
    return items_[static_cast<std::size_t>(currentIndex_)].substr(0, kShownTextLength);
  return "No Patch";
}

void PatchMenu::draw(DrawContext& context, int) { drawMenuText(context, bounds_, shownText()); }

int PatchMenu::mouseDown(GuiPoint, bool, bool) {
  if (!menu_) return kHandled;
  // Adding 1 maps index i to its id, and maps -1 to 0, which matches no item.
  menu_->setDefaultItem(currentIndex_ + 1);
  // What the user sees while the menu is open.
  const std::vector<std::string> shown = items_;
  tracking_ = 1;
  int id = 0;
  const bool stillOpen = trackAt(canvas_, *menu_, bounds_, id);
  tracking_ = 0;
  // The editor closed while the menu was up: nothing more is read or selected.
  if (!stillOpen) return kHandled;
  if (id < 1 || id > static_cast<int>(shown.size())) {
    redraw();  // the native items follow what a refresh inside the menu's loop found
    return kHandled;
  }
  // The choice is the item the user saw, wherever a refresh has moved it since.
  const std::string& picked = shown[static_cast<std::size_t>(id - 1)];
  // Example: the user saw {A, B, C} and picked id 2 (B), but a refresh changed the items to {X, A,
  // B, C}. Index 1 now holds A, so B is searched for and found at 2. If B is gone, nothing is
  // selected.
  std::size_t chosen = static_cast<std::size_t>(id - 1);
  if (chosen >= items_.size() || items_[chosen] != picked) {
    chosen = static_cast<std::size_t>(std::find(items_.begin(), items_.end(), picked) - items_.begin());
    if (chosen >= items_.size()) {
      redraw();
      return kHandled;
    }
  }
  currentIndex_ = static_cast<int>(chosen);
  // The library is changed first, so the redraw's rebuild reads the new current index back from
  // it.
  if (library_) library_->select(level_, currentIndex_);
  redraw();
  if (canvas_) {
    // The levels below follow the choice; after a patch choice this refreshes the patch
    // menu itself with the lock button and the notes.
    if (level_ == kGroups) canvas_->refreshPatchMenu(kCategories);
    canvas_->refreshPatchMenu(kPatches);
  }
  // The patch loads last, after every menu shows the new selection.
  if (library_) library_->loadCurrentPatch();
  return kHandled;
}

// --- voices menu -----------------------------------------------------------------------

VoicesMenu::VoicesMenu(CAUGuiCanvas* canvas, const ParamBinding& binding, const GuiRect& rect,
                       std::unique_ptr<platform::PopupMenu> menu)
    : CAUGuiCtrl(canvas, binding, rect, 10), menu_(menu ? std::move(menu) : platform::PopupMenu::create()) {
  minValue_ = static_cast<int>(binding.desc.minimum);
  maxValue_ = static_cast<int>(binding.desc.maximum);
  if (!menu_) return;
  menu_->clear();
  char label[16];
  // Values run from the minimum up to, but not including, the maximum. With a minimum of 0 and a
  // maximum of 8, the labels are "1" to "8" and the ids are 1 to 8.
  for (int v = minValue_; v < maxValue_; ++v) {
    std::snprintf(label, sizeof label, "%d", v + 1);
    menu_->appendItem(v - minValue_ + 1, label);
  }
  // The count stays at zero or above when the maximum is below the minimum.
  itemCount_ = std::max(0, maxValue_ - minValue_);
}

VoicesMenu::~VoicesMenu() = default;

std::string VoicesMenu::shownText() const { return std::to_string(currentValue_ + 1); }

void VoicesMenu::draw(DrawContext& context, int) { drawMenuText(context, bounds_, shownText()); }

void VoicesMenu::setValue(float value) {
  value_ = value;
  // A non-finite value falls back to the minimum. 3.6 rounds to 4 and shows as "5".
  currentValue_ = std::isfinite(value) ? static_cast<int>(std::lround(value)) : minValue_;
  position_ = currentValue_;
  redraw();
}

void VoicesMenu::setPosition(int position) {
  // Only a choice made here reports the value to the canvas. setValue, which takes values from
  // outside, only redraws.
  position_ = currentValue_ = position;
  value_ = static_cast<float>(position);
  if (canvas_) canvas_->reportValue(this, value_);
}

int VoicesMenu::mouseDown(GuiPoint, bool, bool) {
  if (!menu_) return kHandled;
  menu_->setDefaultItem(currentValue_ - minValue_ + 1);
  int id = 0;
  if (!trackAt(canvas_, *menu_, bounds_, id)) return kHandled;
  if (id < 1 || id > itemCount_) return kHandled;  // dismissed
  // The id is turned back into a value: id 3 with a minimum of 0 gives 2, shown as "3".
  setPosition(minValue_ + id - 1);
  redraw();
  return kHandled;
}
