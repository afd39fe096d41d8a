// The patch manager: the in-editor dialog in which the user reorganises the patch library in
// three multi-select lists (groups, categories, patches) with import and export of archives,
// cut, copy and paste through the clipboard files, up, down, rename and delete. Edits change
// the library in memory; OK and Select write it to disk, Cancel reads it back. Every action
// takes the plug-in's patch lock for its own duration only, and shows its messages,
// questions and file dialogs without it: the host idles the editor and may call the plug-in
// from inside their loops. While the dialog is open MIDI bank selects and program changes
// wait. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/kvx_dialog.h"
#include "editor/kvxnameprompts.h"
#include "gui/kvxlists.h"

class CAUGuiButton;
class CAUGuiGraphic;
class EditorInterface;
class Patch;
class PatchLibrary;
class Quorvane_VSTEdit;
namespace platform {
class Window;
struct FileDialogOptions;
}

// Up and Down of the selected rows of a list of count entries: each step takes the entry at
// from out and inserts it at to (in the list without it); selection is the rows afterwards.
struct ListMove {
  std::vector<std::pair<int, int>> steps;
  std::vector<int> selection;
};
// rows ascending, each in 0..count-1.
ListMove planMoveUp(int count, const std::vector<int>& rows);
ListMove planMoveDown(int count, const std::vector<int>& rows);

// The path an export writes: the chosen one when its file name has a dot, else with ".kvx".
std::string exportPathFor(const std::string& chosen);

class KVXPatchManagerInternal : public KVXDialog, public KVXListHandler, public KVXRenameHandler {
 public:
  enum Level : int { kGroups = 0, kCategories = 1, kPatches = 2 };
  enum Button : int { kOk, kCancel, kImport, kExport, kUp, kDown, kCut, kCopy, kPaste, kRename, kDelete, kSelect, kButtonCount };

  // Builds the dialog's controls at its rectangle's origin and its rename prompt. Hidden
  // until open.
  KVXPatchManagerInternal(CAUGuiCanvas* canvas, const GuiRect& rect, CAUGuiGraphic* background, CAUGuiCtrl* covered,
                          const DialogImages& images, Quorvane_VSTEdit& plugin, EditorInterface& editor,
                          platform::Window* window);
  ~KVXPatchManagerInternal() override;

  // Prepares the dialog from the library and shows it as the canvas's modal pop-up, the
  // current patch selected (so Select and Rename work at once). 0 when the plug-in has no
  // library (nothing is shown), else 1.
  int open();
  // Enter and the OK button; Escape and the Cancel button.
  void onOk() override { ok(); }
  void onCancel() override { cancel(); }
  void onSelectionChanged(KVXTextList* list, const std::vector<int>& selection) override;
  // The rename prompt's OK: the typed name goes to renameDone.
  void onRenameDone(KVXRenameInternal* prompt) override;
  // The editor closes: an open dialog ends as by Cancel, without a word.
  void editorClosed();

  // The buttons' actions.
  void ok();
  void cancel();
  void select();
  void importArchive();
  void exportArchive();
  void moveUp() { move(true); }
  void moveDown() { move(false); }
  void cut() { copyOrCut(true); }
  void copy() { copyOrCut(false); }
  void paste();
  void rename();
  // Asks first, without the hold; deletes what it asked about only when the rows still name
  // exactly those entries, else says so and deletes nothing.
  void deleteSelection();
  // The new name of the first selected entry of the level (type 0 group, 1 category, 2
  // patch): a blank name is refused with a message; a long one is cut to the library's limit.
  void renameDone(int type, const std::string& text);

  KVXTextList* list(int level) const { return lists_[level]; }
  CAUGuiButton* button(int which) const { return buttons_[which]; }
  KVXRenameInternal* renamePrompt() const { return renamePopup_.get(); }
  int clipboardType() const { return clipboardType_; }
  const Patch* savedPatch() const { return saved_.patch; }

  // Refusals and questions, as shown.
  static constexpr const char* kCannotCutCategories =
      "This Category selection cannot be CUT because a Group MUST Have at least one Category. You can however delete the Group.";
  static constexpr const char* kCannotCutGroups = "This Group selection cannot be CUT because you MUST Have at least one Group.";
  static constexpr const char* kCannotDeleteCategories =
      "This Category selection cannot be deleted because a Group MUST Have at least one Category. You can however delete the Group.";
  static constexpr const char* kCannotDeleteGroups =
      "This Group selection cannot be deleted because you MUST Have at least one Group.";
  static constexpr const char* kDeletionCanceled = "Deletion Canceled";
  static constexpr const char* kSelectionChanged =
      "The selection changed while the question was open. Nothing was deleted.";
  static constexpr const char* kBlankName = "The name must not be blank.";
  static constexpr const char* kRescueFile = "libraryrescue.kvx";
  // Export's question before it replaces a file the save dialog did not ask about (it was
  // given no ending, which the editor added).
  static std::string replaceFileQuestion(const std::string& path);

 private:
  // The selections of the three lists when an action starts, each sorted ascending.
  struct Rows {
    std::vector<int> groups, categories, patches;
    int level() const { return categories.empty() ? kGroups : patches.empty() ? kCategories : kPatches; }
  };
  Rows takeRows();
  // What a question was asked about: the level and the entries the rows named.
  struct Target {
    int level = kGroups;
    std::vector<const void*> entries;
    friend bool operator==(const Target&, const Target&) = default;
  };
  Target targetOf(PatchLibrary& library, const Rows& rows) const;
  // fn(library, hold, said) under the patch lock; nothing without a library. What fn put in
  // `said`, then what the library said, is shown once the hold is gone. False when the
  // editor was closed while it was shown.
  template <class Fn>
  bool withLibrary(Fn&& fn);
  // fn(library, rows, said) as withLibrary, with the lists' selections; nothing without a
  // selected group.
  template <class Fn>
  void withSelection(Fn&& fn);
  void move(PatchLibrary& library, const Rows& rows, bool up);
  // The delete question of the selection, or (empty question) the refusal to show instead;
  // both empty when the rows name nothing to delete.
  void deleteQuestion(PatchLibrary& library, const Rows& rows, std::string& question, std::string& refusal) const;
  void rename(PatchLibrary& library, const Rows& rows);
  void renameDone(PatchLibrary& library, const Rows& rows, int type, const std::string& text,
                  std::vector<std::string>& said);
  // The patch rows that name patches (the placeholder row of an empty category names none).
  std::vector<int> realPatchRows(PatchLibrary& library, const Rows& rows) const;
  void fill(PatchLibrary& library, int level);
  void fillAll(PatchLibrary& library);
  void move(bool up);
  void copyOrCut(bool cut);
  // Writes the clipboard dump and type file; the type, or -1 when either write failed.
  int writeClipboard(PatchLibrary& library, const Rows& rows);
  // Takes the selected entries of the level out; the refusal to show instead when the
  // selection is a whole level the library must keep, else null.
  const char* removeSelection(PatchLibrary& library, const Rows& rows, const char* refusalGroups,
                              const char* refusalCategories);
  void forgetRemovedSavedPatch(PatchLibrary& library);
  // After an action another instance's change refused, which may have read the library
  // again: the lists show the tree as it is now, and OK looks for the patch current at
  // opening as the tree's record of its file.
  void showLibraryAsRead(PatchLibrary& library);
  // Writes the library with a rescue archive; what the user must be told of a failure.
  std::vector<std::string> writeLibrary(PatchLibrary& library);
  // Cancel without a word: the library read back and the selection it was opened on;
  // what the library said meanwhile.
  std::vector<std::string> dropEdits();
  // Ends the dialog: the modal pop-up closes and program changes flow again.
  void finish();
  // The dialog's message boxes, owned by no window; false when the editor was closed while
  // one was up.
  bool say(const std::vector<std::string>& texts);
  // The open or save file dialog, owned by the editor window: false when cancelled, or when
  // the editor was closed while it was up.
  bool chooseFile(bool save, const platform::FileDialogOptions& options, std::string& path);
  void enableButton(int which, bool on);
  bool pasteAllowed(int lowest, int highest) const { return clipboardType_ >= lowest && clipboardType_ <= highest; }

  Quorvane_VSTEdit& plugin_;
  EditorInterface& editor_;
  platform::Window* window_;
  KVXTextList* lists_[3] = {};
  KVXListSlider* sliders_[3] = {};
  CAUGuiButton* buttons_[kButtonCount] = {};
  std::string exportPath_;
  std::string importPath_;
  int clipboardType_ = -1;
  struct Saved {
    int group = 0, category = 0, patchIndex = 0;
    const Patch* patch = nullptr;
  };
  Saved saved_;
  bool open_ = false;
  std::unique_ptr<KVXRenameInternal> renamePopup_;
};
