// The patch manager as a user drives it in an open editor: the three lists, Up and Down,
// Cut, Copy, Paste, Delete and Rename per level with their messages, archives through the
// file dialogs, OK, Select and Cancel, the library on disk afterwards (reloaded by a new
// plug-in, every sound rendered), a disk that fails during OK, and MIDI program changes
// held while the dialog is open. Headless, through the fake window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "editor/kvx_patch_manager.h"
#include "editor/quorvane_vstview.h"
#include "editor/quorvane_window.h"
#include "gui/cauguibutton.h"
#include "gui/cauguicanvas.h"
#include "gui/kvxtext.h"
#include "library/journaled_write.h"
#include "library/name_list.h"
#include "library/patch_library.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/headless_gui.h"
#include "platform/host_frame.h"
#include "platform/textfile.h"
#include "tests/editor/two_groups.h"
#include "tests/library/library_fixture.h"
#include "tests/plugin/data_folder_fixture.h"
#include "tests/plugin/plugin_object_test_util.h"
#include "tests/plugin/send_midi.h"

namespace {

namespace hl = platform::headless;
using PM = KVXPatchManagerInternal;
using editortest::patchBlocks;
using editortest::treeOf;
using editortest::twoGroups;

// --- pure helpers -------------------------------------------------------------------------

std::vector<int> applied(int count, const ListMove& m) {
  std::vector<int> order;
  for (int i = 0; i < count; ++i) order.push_back(i);
  for (const auto& [from, to] : m.steps) moveEntry(order, from, to);
  return order;
}

TEST(PatchManagerMoves, UpAndDownOverSizeAndSelection) {
  struct Case {
    bool up;
    int count;
    std::vector<int> rows, order, selection;
  } cases[] = {
      {true, 5, {1, 2}, {1, 2, 0, 3, 4}, {0, 1}},
      {true, 5, {0}, {0, 1, 2, 3, 4}, {0}},
      {true, 5, {0, 1}, {0, 1, 2, 3, 4}, {0, 1}},
      {true, 5, {0, 3}, {0, 3, 1, 2, 4}, {0, 1}},
      {true, 5, {2, 4}, {0, 2, 4, 1, 3}, {1, 2}},
      {true, 1, {0}, {0}, {0}},
      {false, 5, {4}, {0, 1, 2, 3, 4}, {4}},
      {false, 5, {3, 4}, {0, 1, 2, 3, 4}, {3, 4}},
      {false, 5, {1, 2}, {0, 3, 1, 2, 4}, {2, 3}},
      {false, 5, {0, 2}, {1, 3, 0, 2, 4}, {2, 3}},
      {false, 2, {0}, {1, 0}, {1}},
      {false, 1, {0}, {0}, {0}},
  };
  for (const Case& c : cases) {
    const ListMove m = c.up ? planMoveUp(c.count, c.rows) : planMoveDown(c.count, c.rows);
    EXPECT_EQ(applied(c.count, m), c.order) << (c.up ? "up " : "down ") << c.count << " rows " << c.rows.front();
    EXPECT_EQ(m.selection, c.selection) << (c.up ? "up " : "down ") << c.count << " rows " << c.rows.front();
  }
}

TEST(PatchManagerExport, TheKvxEndingLooksAtTheFileNameOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\sounds\\bass", "C:\\sounds\\bass.kvx"},
      {"C:\\sounds\\bass.kvx", "C:\\sounds\\bass.kvx"},
      {"C:\\sounds\\bass.txt", "C:\\sounds\\bass.txt"},
      {"C:\\my.sounds\\bass", "C:\\my.sounds\\bass.kvx"},
      {"/home/u/v1.2/set", "/home/u/v1.2/set.kvx"},
      {"plain", "plain.kvx"},
  };
  for (const auto& [chosen, written] : cases) EXPECT_EQ(exportPathFor(chosen), written) << chosen;
}

// --- an open editor on a library of its own -----------------------------------------------

ParameterEditor* makeWindow(Quorvane_VSTEdit& plugin) { return new Quorvane_Window(plugin, Quorvane_Window::kEffectClass); }

std::vector<std::string> messages() {
  std::vector<std::string> texts;
  for (const auto& m : hl::shownMessages()) texts.push_back(m.text);
  return texts;
}

class PatchManager : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    writeBytes("defaultLibrary", twoGroups());
    hl::clearShownMessages();
    hl::clearShown();
    hl::failRenamesAfter(-1);
    start();
  }
  void TearDown() override {
    hl::failRenamesAfter(-1);
    hl::scriptMessageAnswers({});
    stop();
  }

  void start() {
    instance = std::make_unique<plugintest::Instance>(kEffectIdentity, makeWindow);
    ASSERT_EQ(instance->dispatch(effEditOpen, 0, 0, host->parentHandle()), 1);
    hl::clearShownMessages();
  }
  void stop() {
    if (instance) instance->dispatch(effEditClose);
    instance.reset();
  }

  Quorvane_VSTEdit& plugin() const { return instance->plugin(); }
  Quorvane_Window& window() const { return *static_cast<Quorvane_Window*>(plugin().getEditor()); }
  Quorvane_VSTView& view() const { return *window().view(); }
  hl::WindowDriver& driver() const { return hl::driver(*window().window()); }
  PM& manager() const { return *view().patchManager(); }
  void idle() const { instance->dispatch(effEditIdle); }

  PM& openManager() {
    view().patchManagerButton();
    EXPECT_NE(view().patchManager(), nullptr);
    EXPECT_EQ(view().canvas()->modal(), view().patchManager());
    return manager();
  }

  // A click on a row of a list (with Alt: toggling it), as the user gives it.
  void click(int level, int row, bool alt = false) {
    KVXTextList* l = manager().list(level);
    const GuiRect b = l->bounds();
    const GuiPoint p{static_cast<int16_t>(b.x + 20),
                     static_cast<int16_t>(b.y + KVXTextList::kInset + row * l->rowHeight() + l->rowHeight() / 2)};
    ASSERT_EQ(l->rowAt(p), row);
    l->mouseDown(p, alt, false);
  }
  void clickRows(int level, const std::vector<int>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) click(level, rows[i], i > 0);
  }
  // A press and release on a dialog button through the window.
  void press(int which) {
    const GuiRect b = manager().button(which)->bounds();
    const platform::Point p{static_cast<int16_t>(b.x + b.w / 2), static_cast<int16_t>(b.y + b.h / 2)};
    driver().mouseDown(p);
    driver().mouseUp(p);
  }

  // The plug-in's library under its patch lock (with or without an open editor).
  template <class Fn>
  auto withLibrary(Fn&& fn) {
    EditorInterface editor(plugin());
    EditorInterface::PatchHold hold(editor);
    return fn(*hold.library());
  }
  std::vector<std::string> tree() {
    return withLibrary([](PatchLibrary& lib) { return treeOf(lib); });
  }
  // The tree a new plug-in reads from the data folder.
  std::vector<std::string> treeOnDisk() const {
    PatchLibrary fresh(folder_.string() + "/", '/');
    return treeOf(fresh);
  }

  std::unique_ptr<platform::HostFrame> host = platform::HostFrame::create("host", 1010, 623, {0, 0});
  std::unique_ptr<plugintest::Instance> instance;
};

const std::vector<std::string> kBasics = {"Factory/Basics/Round Bass", "Factory/Basics/Singing Lead",
                                          "Factory/Basics/Slow Pad"};

TEST_F(PatchManager, OpensWithTheLibrarysListsAndSelection) {
  PM& m = openManager();
  EXPECT_EQ(m.list(PM::kGroups)->items(), (std::vector<std::string>{"Factory", "Second"}));
  EXPECT_EQ(m.list(PM::kCategories)->items(), (std::vector<std::string>{"Basics", "More"}));
  // The three sounds hold programs 1 to 3, which the labels show.
  EXPECT_EQ(m.list(PM::kPatches)->items(), (std::vector<std::string>{"1: Round Bass", "2: Singing Lead", "3: Slow Pad"}));
  EXPECT_EQ(m.list(PM::kGroups)->selection(), std::vector<int>{0});
  EXPECT_EQ(m.list(PM::kPatches)->selection(), std::vector<int>{0});
  EXPECT_FALSE(m.button(PM::kPaste)->isEnabled()) << "no clipboard yet: the type starts at -1";
  EXPECT_EQ(m.clipboardType(), -1);
  driver().paintAll();
  ASSERT_TRUE(driver().saveScreenshot(path("manager.png")));
}

TEST_F(PatchManager, ABrokenClipboardTypeFileIsNotTaken) {
  for (const char* text : {"7", "-1", "x", ""}) {
    writeBytes("clipboardtype", text);
    PM& m = openManager();
    EXPECT_EQ(m.clipboardType(), -1) << text;
    EXPECT_FALSE(m.button(PM::kPaste)->isEnabled()) << text;
    m.cancel();
  }
  writeBytes("clipboardtype", "2");
  EXPECT_EQ(openManager().clipboardType(), 2);
}

TEST_F(PatchManager, SelectingGroupsAndCategoriesFillsAndEmptiesTheLists) {
  PM& m = openManager();
  click(PM::kGroups, 1);
  EXPECT_EQ(m.list(PM::kCategories)->items(), (std::vector<std::string>{"Other", "Spare"}));
  EXPECT_TRUE(m.list(PM::kCategories)->selection().empty());
  EXPECT_TRUE(m.list(PM::kPatches)->items().empty());
  EXPECT_TRUE(m.list(PM::kPatches)->selection().empty()) << "an emptied list keeps no selection";
  click(PM::kCategories, 1);
  EXPECT_EQ(m.list(PM::kPatches)->items(),
            (std::vector<std::string>{"Round Bass 4", "Singing Lead 4", "Slow Pad 4"}));
  click(PM::kPatches, 2);
  EXPECT_TRUE(m.button(PM::kSelect)->isEnabled());
  EXPECT_TRUE(m.button(PM::kRename)->isEnabled());
  click(PM::kGroups, 0);
  click(PM::kGroups, 1, true);  // both groups
  EXPECT_TRUE(m.list(PM::kCategories)->items().empty());
  EXPECT_TRUE(m.list(PM::kCategories)->selection().empty());
  EXPECT_FALSE(m.button(PM::kRename)->isEnabled());
}

TEST_F(PatchManager, PasteIsOfferedWhereTheClipboardFits) {
  // Per clipboard type: paste after a click on a group, on a category, on a patch.
  struct Case {
    const char* type;
    bool group, category, patch;
  } cases[] = {{"0", true, true, true}, {"1", true, true, true}, {"2", false, true, true}};
  for (const Case& c : cases) {
    writeBytes("clipboardtype", c.type);
    PM& m = openManager();
    EXPECT_TRUE(m.button(PM::kPaste)->isEnabled()) << c.type;
    click(PM::kGroups, 0);
    EXPECT_EQ(m.button(PM::kPaste)->isEnabled(), c.group) << c.type;
    click(PM::kCategories, 0);
    EXPECT_EQ(m.button(PM::kPaste)->isEnabled(), c.category) << c.type;
    click(PM::kPatches, 0);
    EXPECT_EQ(m.button(PM::kPaste)->isEnabled(), c.patch) << c.type;
    click(PM::kGroups, 0);
    click(PM::kGroups, 1, true);
    EXPECT_EQ(m.button(PM::kPaste)->isEnabled(), std::string(c.type) == "0") << c.type << ": groups only";
    m.cancel();
  }
}

TEST_F(PatchManager, SelectLoadsTheChosenPatchAndWritesTheLibrary) {
  PM& m = openManager();
  EXPECT_TRUE(m.button(PM::kSelect)->isEnabled()) << "the current patch is shown selected: Select works at once";
  click(PM::kPatches, 0);
  m.moveDown();  // Singing Lead, Round Bass, Slow Pad
  click(PM::kPatches, 2);
  ASSERT_TRUE(m.button(PM::kSelect)->isEnabled());
  press(PM::kSelect);
  EXPECT_EQ(view().canvas()->modal(), nullptr);
  EXPECT_EQ(treeOnDisk()[0], "Factory/Basics/Singing Lead");
  char name[64] = {};
  instance->dispatch(effGetProgramName, 0, 0, name);
  EXPECT_STREQ(name, "Slow Pad");
}

// --- cut and delete per level ---------------------------------------------------------------

TEST_F(PatchManager, DeleteAsksPerLevelWithItsPlural) {
  struct Case {
    std::vector<int> groups, categories, patches;
    std::string question;
  } cases[] = {
      {{0}, {0}, {1}, "Are you sure you want to delete 1 Patch from Category Basics of Group Factory?"},
      {{0}, {0}, {0, 2}, "Are you sure you want to delete 2 Patches from Category Basics of Group Factory?"},
      {{0}, {1}, {}, "Are you sure you want to delete 1 Category of Group Factory?"},
      {{1}, {}, {}, "Are you sure you want to delete Group Second?"},
  };
  for (const Case& c : cases) {
    PM& m = openManager();
    clickRows(PM::kGroups, c.groups);
    if (!c.categories.empty()) clickRows(PM::kCategories, c.categories);
    if (!c.patches.empty()) clickRows(PM::kPatches, c.patches);
    hl::clearShownMessages();
    hl::scriptMessageAnswers({platform::MessageAnswer::Cancel});
    press(PM::kDelete);
    EXPECT_EQ(messages(), (std::vector<std::string>{c.question, PM::kDeletionCanceled}));
    ASSERT_EQ(hl::shownMessages().size(), 2u);
    EXPECT_EQ(hl::shownMessages()[0].buttons, platform::MessageButtons::OkCancel);
    EXPECT_EQ(hl::shownMessages()[0].caption, "");
    m.cancel();
  }
}

TEST_F(PatchManager, DeletingSeveralCategoriesAndGroupsUsesThePlural) {
  // Three categories in group 0 first, so that two of them leave one.
  withLibrary([](PatchLibrary& lib) { return lib.groups[0]->addCategory("Third"); });
  PM& m = openManager();
  clickRows(PM::kCategories, {0, 2});
  hl::scriptMessageAnswers({platform::MessageAnswer::Ok});
  hl::clearShownMessages();
  m.deleteSelection();
  EXPECT_EQ(messages(), std::vector<std::string>{"Are you sure you want to delete 2 Categories of Group Factory?"});
  EXPECT_EQ(m.list(PM::kCategories)->items(), std::vector<std::string>{"More"});
  m.cancel();

  withLibrary([](PatchLibrary& lib) { return lib.importDump(QV_SOURCE_DIR "/tests/library/three_sounds.dump", true); });
  openManager();
  clickRows(PM::kGroups, {0, 2});
  hl::scriptMessageAnswers({platform::MessageAnswer::Ok});
  hl::clearShownMessages();
  manager().deleteSelection();
  EXPECT_EQ(messages(), std::vector<std::string>{"Are you sure you want to delete 2 Groups?"});
  EXPECT_EQ(manager().list(PM::kGroups)->items(), std::vector<std::string>{"Second"});
}

TEST_F(PatchManager, WholeLevelsAreRefusedAndCutWritesTheClipboardFirst) {
  struct Case {
    bool cut;
    std::vector<int> groups, categories;
    const char* refusal;
  } cases[] = {
      {true, {0, 1}, {}, PM::kCannotCutGroups},
      {true, {0}, {0, 1}, PM::kCannotCutCategories},
      {false, {0, 1}, {}, PM::kCannotDeleteGroups},
      {false, {0}, {0, 1}, PM::kCannotDeleteCategories},
  };
  for (const Case& c : cases) {
    PM& m = openManager();
    std::filesystem::remove(path("clipboard"));
    clickRows(PM::kGroups, c.groups);
    if (!c.categories.empty()) clickRows(PM::kCategories, c.categories);
    hl::clearShownMessages();
    if (c.cut) m.cut(); else m.deleteSelection();
    const std::vector<std::string> shown = messages();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), c.refusal);
    EXPECT_EQ(exists("clipboard"), c.cut) << c.refusal;
    EXPECT_EQ(tree().size(), 12u) << "nothing removed: " << c.refusal;
    m.cancel();
  }
}

TEST_F(PatchManager, CutPatchesLeavesNoPatchAndCancelRestoresWhilePasteStillWorks) {
  PM& m = openManager();
  clickRows(PM::kPatches, {0, 1, 2});
  hl::clearShownMessages();
  press(PM::kCut);
  EXPECT_EQ(messages(), std::vector<std::string>{"3 Patches from Category Basics of Group Factory in clipboard."});
  EXPECT_EQ(m.list(PM::kPatches)->items(), std::vector<std::string>{"No Patch"});
  EXPECT_EQ(m.clipboardType(), 2);
  EXPECT_EQ(readBytes("clipboardtype"), "2");
  EXPECT_EQ(m.savedPatch(), nullptr) << "the cut patch is no longer looked for";

  // The placeholder row is no patch: nothing to cut, delete or rename.
  click(PM::kPatches, 0);
  EXPECT_FALSE(m.button(PM::kRename)->isEnabled());
  hl::clearShownMessages();
  m.deleteSelection();
  m.cut();
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(readBytes("clipboardtype"), "2");

  press(PM::kCancel);
  EXPECT_EQ(view().canvas()->modal(), nullptr);
  EXPECT_EQ(tree().size(), 12u) << "Cancel reads the library back";

  openManager();
  EXPECT_TRUE(manager().button(PM::kPaste)->isEnabled());
  click(PM::kGroups, 1);
  click(PM::kCategories, 0);
  manager().paste();
  const std::vector<std::string> t = tree();
  EXPECT_EQ(std::count(t.begin(), t.end(), "Second/Other/Round Bass"), 1);
  EXPECT_EQ(std::count(t.begin(), t.end(), "Second/Other/Slow Pad"), 1);
  EXPECT_EQ(t.size(), 15u);
}

// --- the library on disk as it really is -------------------------------------------------

// A groupList emptied (or blanked) on disk: the plug-in falls back to a group of its own,
// which holds what the first group's folder holds; the next OK keeps those lists, so no
// patch drops out of the library.
TEST_F(PatchManager, AnEmptyGroupListAndThenOKKeepEveryList) {
  stop();
  const std::string categories = readBytes("0/catagoryList"), patches = readBytes("0/0/patchList");
  writeBytes("groupList", "\r\n");
  start();
  openManager();
  press(PM::kOk);
  EXPECT_EQ(readBytes("0/catagoryList"), categories);
  EXPECT_EQ(readBytes("0/0/patchList"), patches);
  const std::vector<std::string> disk = treeOnDisk();
  EXPECT_EQ(disk.size(), 6u);
  EXPECT_EQ(disk[0], "User/Basics/Round Bass");
}

// A pasted group dump whose first group has a blank name, then OK: the blank-named group is
// written under a name of its own, and the group after it keeps its own patches.
TEST_F(PatchManager, APastedGroupWithABlankNameLeavesTheNextGroupItsPatches) {
  writeBytes("clipboard", "Quorvane 3970 Version 1.0 Dump\nMulti Group: 2\nGroup Dump: \nCategory Dump: Odd\n" +
                              patchBlocks(" odd") + "End Category Dump: Odd\nEnd Group Dump: \nGroup Dump: Mine\n" +
                              "Category Dump: Own\n" + patchBlocks(" mine") +
                              "End Category Dump: Own\nEnd Group Dump: Mine\nEnd Multi Group:\n");
  writeBytes("clipboardtype", "0");
  PM& m = openManager();
  click(PM::kGroups, 0);
  press(PM::kPaste);
  ASSERT_EQ(m.list(PM::kGroups)->items().size(), 4u);
  press(PM::kOk);
  EXPECT_EQ(treeOnDisk(), tree());
  const std::vector<std::string> disk = treeOnDisk();
  EXPECT_NE(std::find(disk.begin(), disk.end(), "Mine/Own/Round Bass mine"), disk.end());
  EXPECT_EQ(std::find(disk.begin(), disk.end(), "Mine/Odd/Round Bass odd"), disk.end());
}

// Another instance reorganised a category while this one's patch manager was open: the OK
// writes nothing, says why, and what the other instance wrote stays.
TEST_F(PatchManager, AnOKAfterAnotherInstanceChangedTheSameListWritesNothing) {
  PM& m = openManager();
  {
    PatchLibrary other(folder_.string() + "/", '/');
    ASSERT_TRUE(other.renamePatch(0, 0, 2, "Pad Renamed Elsewhere"));
    ASSERT_TRUE(other.sync());
  }
  const std::string list = readBytes("0/0/patchList");
  click(PM::kPatches, 0);
  m.moveDown();
  hl::clearShownMessages();
  press(PM::kOk);
  EXPECT_EQ(messages(), std::vector<std::string>{PatchLibrary::kChangedElsewhereKept});
  EXPECT_EQ(readBytes("0/0/patchList"), list);
}

TEST_F(PatchManager, AFailedClipboardWriteRemovesNothing) {
  PM& m = openManager();
  clickRows(PM::kPatches, {1});
  hl::failRenamesAfter(0);
  m.cut();
  hl::failRenamesAfter(-1);
  EXPECT_EQ(m.list(PM::kPatches)->items().size(), 3u);
  EXPECT_EQ(tree().size(), 12u);
  // The dump written but the type file refused: still nothing removed.
  hl::failRenamesAfter(1);
  m.cut();
  hl::failRenamesAfter(-1);
  EXPECT_EQ(tree().size(), 12u);
}

// Cut over a clipboard that is there (its write moves both files aside first), with the write
// refused at each of its renames, alone and with the rename after it: a move and the move
// back, or a move into place and the journal's turn to take it back, leave the write to the
// next start. Whatever the write came to, the patch stays and the user reads that the
// clipboard was not written; where the journal stays, that the next change finishes it.
TEST_F(PatchManager, ACutWhoseClipboardIsNotWrittenWholeRemovesNothing) {
  PM& m = openManager();
  const std::string clipboard = withLibrary([](PatchLibrary& lib) { return lib.clipboardPath(); });
  std::set<std::string> journalsLeft;
  for (int first = 0; first < 6; ++first)
    for (int count = 1; count <= 2; ++count) {
      SCOPED_TRACE("rename " + std::to_string(first) + " and " + std::to_string(count - 1) + " after it refused");
      clickRows(PM::kPatches, {1});
      press(PM::kCopy);  // and the journal of the case before is finished
      hl::clearShownMessages();
      const long renamesBefore = hl::renamesMade();
      hl::failRenames(first, count);
      press(PM::kCut);
      hl::failRenames(-1);
      ASSERT_GT(hl::renamesMade() - renamesBefore, first) << "the refused rename came";
      std::vector<std::string> told{"Unable to write " + clipboard + "."};
      for (const char* name : {JournaledWrite::kFileName, JournaledWrite::kCommittedFileName})
        if (exists(name)) {
          journalsLeft.insert(name);
          told.push_back(PatchLibrary::kWriteUnfinished);
        }
      EXPECT_EQ(messages(), told);
      EXPECT_EQ(m.list(PM::kPatches)->items().size(), 3u);
      EXPECT_EQ(tree().size(), 12u);
    }
  // Both ways a journal stays were met: one to be undone, one to be completed.
  EXPECT_EQ(journalsLeft, (std::set<std::string>{JournaledWrite::kFileName, JournaledWrite::kCommittedFileName}));
  press(PM::kOk);
  EXPECT_FALSE(JournaledWrite::pending(folder_.string() + "/"));
  EXPECT_EQ(treeOnDisk().size(), 12u);
}

// While the patch manager is open, another instance's Save As takes program 1 from Round
// Bass (its file is written again without it). The Cut of Round Bass is refused, removes
// nothing and the lists show the library as read again; OK then makes the patch that was
// current at opening current again.
TEST_F(PatchManager, ACutOfAPatchAnotherInstanceChangedShowsTheLibraryReadAgain) {
  withLibrary([](PatchLibrary& lib) { return lib.selectPatch(2); });
  PM& m = openManager();
  {
    PatchLibrary other(folder_.string() + "/", '/');
    Patch record;
    record.name = "Night Drive";
    record.programSlot = 0;
    ASSERT_NE(other.addPatch(record, other.programMapEntry(0)), nullptr);
  }
  click(PM::kPatches, 0);
  hl::clearShownMessages();
  press(PM::kCut);
  EXPECT_EQ(messages(), std::vector<std::string>{PatchLibrary::kChangedElsewhere});
  EXPECT_FALSE(exists("clipboard"));
  EXPECT_EQ(m.list(PM::kPatches)->items(),
            (std::vector<std::string>{"Round Bass", "2: Singing Lead", "3: Slow Pad", "1: Night Drive"}));
  EXPECT_EQ(m.list(PM::kPatches)->selection(), std::vector<int>{0});
  press(PM::kOk);
  EXPECT_EQ(withLibrary([](PatchLibrary& lib) { return lib.currentPatch()->name; }), "Slow Pad");
  EXPECT_EQ(treeOnDisk().size(), 13u);
}

// Another instance copies a group while this one cuts a patch: it has written its dump and
// not yet its type when the cut comes. The two pairs of clipboard files never mix, so the cut
// patch is pasted back when the patch manager opens again.
TEST_F(PatchManager, ACutBesideAnotherInstancesCopyIsPastedBack) {
  const std::string theirs =
      "Quorvane 3970 Version 1.0 Dump\nMulti Group: 1\nGroup Dump: Theirs\nCategory Dump: C\n"
      "End Category Dump: C\nEnd Group Dump: Theirs\nEnd Multi Group:\n";
  openManager();
  clickRows(PM::kPatches, {1});
  std::atomic<bool> halfWritten{false}, cutting{false};
  std::thread other([&] {
    platform::FolderLock lock(folder_.string() + "/", platform::FolderLock::kWaitMs);
    EXPECT_TRUE(lock.held());
    EXPECT_TRUE(platform::replaceFile(path("clipboard"), theirs));
    halfWritten = true;
    while (!cutting) std::this_thread::yield();
    // Until the cut's dump has come, or long enough for it to have come.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    std::string now = theirs;
    while (now == theirs && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      platform::readBinaryFile(path("clipboard"), now);
    }
    EXPECT_TRUE(platform::replaceFile(path("clipboardtype"), "0"));
  });
  while (!halfWritten) std::this_thread::yield();
  cutting = true;
  press(PM::kCut);
  other.join();
  press(PM::kOk);
  const std::vector<std::string> written = treeOnDisk();
  ASSERT_EQ(std::count(written.begin(), written.end(), "Factory/Basics/Singing Lead"), 0) << "cut";

  openManager();
  click(PM::kGroups, 1);
  click(PM::kCategories, 0);
  hl::clearShownMessages();
  manager().paste();
  EXPECT_EQ(messages(), std::vector<std::string>{"1 Patch pasted"});
  const std::vector<std::string> t = tree();
  EXPECT_EQ(std::count(t.begin(), t.end(), "Second/Other/Singing Lead"), 1);
}

TEST_F(PatchManager, CutCategoriesAndGroupsResetTheSelection) {
  PM& m = openManager();
  click(PM::kCategories, 1);
  hl::clearShownMessages();
  m.cut();
  EXPECT_EQ(messages(), std::vector<std::string>{"1 Category from Factory in clipboard."});
  EXPECT_EQ(m.list(PM::kCategories)->items(), std::vector<std::string>{"Basics"});
  click(PM::kGroups, 0);
  hl::clearShownMessages();
  m.cut();
  EXPECT_EQ(messages(), std::vector<std::string>{"1 Group in clipboard."});
  EXPECT_EQ(m.list(PM::kGroups)->items(), std::vector<std::string>{"Second"});
  EXPECT_EQ(m.list(PM::kGroups)->selection(), std::vector<int>{0});
  EXPECT_EQ(m.list(PM::kCategories)->items(), (std::vector<std::string>{"Other", "Spare"}));
}

// --- rename -------------------------------------------------------------------------------

TEST_F(PatchManager, RenameRefusesBlankNamesAndCapsLongOnes) {
  PM& m = openManager();
  click(PM::kPatches, 1);
  hl::clearShownMessages();
  for (const char* blank : {"", "   ", "\t \t"}) m.renameDone(PM::kPatches, blank);
  EXPECT_EQ(messages(), std::vector<std::string>(3, PM::kBlankName));
  EXPECT_EQ(m.list(PM::kPatches)->items()[1], "2: Singing Lead");
  m.renameDone(PM::kPatches, "  " + std::string(300, 'x') + "  ");
  EXPECT_EQ(m.list(PM::kPatches)->items()[1], "2: " + std::string(254, 'x'));
  click(PM::kCategories, 1);
  m.renameDone(PM::kCategories, "Leads");
  EXPECT_EQ(m.list(PM::kCategories)->items(), (std::vector<std::string>{"Basics", "Leads"}));
  click(PM::kGroups, 1);
  m.renameDone(PM::kGroups, "Live");
  EXPECT_EQ(m.list(PM::kGroups)->items(), (std::vector<std::string>{"Factory", "Live"}));
  press(PM::kOk);
  const std::vector<std::string> disk = treeOnDisk();
  EXPECT_EQ(disk[1], "Factory/Basics/" + std::string(254, 'x'));
  EXPECT_EQ(disk[3], "Factory/Leads/Round Bass 2");
  EXPECT_EQ(disk[6], "Live/Other/Round Bass 3");
}

TEST_F(PatchManager, RenameOpensThePromptWithTheNameAndTheTypedNameReachesTheDisk) {
  struct Case {
    int level;
    std::vector<int> groups, categories, patches;
    const char* prompt;
    const char* oldName;
    const char* typed;
    std::size_t diskRow;
    const char* onDisk;
  } cases[] = {
      {PM::kPatches, {0}, {0}, {1}, "Please Enter The New Patch Name:", "Singing Lead", "Sung Lead", 1,
       "Factory/Basics/Sung Lead"},
      {PM::kCategories, {0}, {1}, {}, "Please Enter The New Category Name:", "More", "Copies", 3,
       "Factory/Copies/Round Bass 2"},
      {PM::kGroups, {1}, {}, {}, "Please Enter The New Group Name:", "Second", "Live", 6, "Live/Other/Round Bass 3"},
  };
  for (const Case& c : cases) {
    PM& m = openManager();
    clickRows(PM::kGroups, c.groups);
    if (!c.categories.empty()) clickRows(PM::kCategories, c.categories);
    if (!c.patches.empty()) clickRows(PM::kPatches, c.patches);
    ASSERT_TRUE(m.button(PM::kRename)->isEnabled());
    press(PM::kRename);
    KVXRenameInternal* prompt = m.renamePrompt();
    ASSERT_EQ(m.getChildPopup(), prompt);
    EXPECT_EQ(prompt->promptLabel()->text(), c.prompt);
    EXPECT_EQ(prompt->editor()->text(), c.oldName);
    // A click into the field opens its native box with the name selected; typing replaces it.
    const GuiRect f = prompt->editor()->bounds();
    const platform::Point at{static_cast<int16_t>(f.x + f.w / 2), static_cast<int16_t>(f.y + f.h / 2)};
    driver().mouseDown(at);
    driver().mouseUp(at);
    ASSERT_TRUE(driver().typeText(c.typed));
    driver().key(platform::key::kEnter);
    EXPECT_EQ(m.getChildPopup(), nullptr) << "Enter closes the prompt";
    EXPECT_EQ(view().canvas()->modal(), &m) << "the manager stays open";
    press(PM::kOk);
    EXPECT_EQ(treeOnDisk()[c.diskRow], c.onDisk);
  }
  driver().paintAll();
}

TEST_F(PatchManager, APromptCancelledOrLeftBlankRenamesNothing) {
  PM& m = openManager();
  click(PM::kPatches, 2);
  press(PM::kRename);
  m.renamePrompt()->cancel();
  EXPECT_EQ(m.getChildPopup(), nullptr);
  EXPECT_EQ(m.list(PM::kPatches)->items()[2], "3: Slow Pad");
  press(PM::kRename);
  driver().paintAll();
  ASSERT_TRUE(driver().saveScreenshot(path("rename.png")));
  const GuiRect f = m.renamePrompt()->editor()->bounds();
  const platform::Point at{static_cast<int16_t>(f.x + 5), static_cast<int16_t>(f.y + 5)};
  driver().mouseDown(at);
  driver().mouseUp(at);
  ASSERT_TRUE(driver().typeText("   "));
  hl::clearShownMessages();
  driver().key(platform::key::kEnter);
  EXPECT_EQ(messages(), std::vector<std::string>{PM::kBlankName});
  EXPECT_EQ(m.list(PM::kPatches)->items()[2], "3: Slow Pad");
}

// --- up, down, OK and the disk ---------------------------------------------------------------

TEST_F(PatchManager, MovesThenOkKeepTheCurrentPatchAndReachTheDisk) {
  PM& m = openManager();
  click(PM::kPatches, 0);  // Round Bass is current
  clickRows(PM::kPatches, {1, 2});
  press(PM::kUp);
  EXPECT_EQ(m.list(PM::kPatches)->items(), (std::vector<std::string>{"2: Singing Lead", "3: Slow Pad", "1: Round Bass"}));
  EXPECT_EQ(m.list(PM::kPatches)->selection(), (std::vector<int>{0, 1}));
  click(PM::kGroups, 1);
  press(PM::kUp);
  EXPECT_EQ(m.list(PM::kGroups)->items(), (std::vector<std::string>{"Second", "Factory"}));
  press(PM::kOk);
  EXPECT_EQ(view().canvas()->modal(), nullptr);
  const std::vector<std::string> expected = {"Second/Other/Round Bass 3", "Second/Other/Singing Lead 3",
                                             "Second/Other/Slow Pad 3",   "Second/Spare/Round Bass 4",
                                             "Second/Spare/Singing Lead 4", "Second/Spare/Slow Pad 4",
                                             "Factory/Basics/Singing Lead", "Factory/Basics/Slow Pad",
                                             "Factory/Basics/Round Bass", "Factory/More/Round Bass 2",
                                             "Factory/More/Singing Lead 2", "Factory/More/Slow Pad 2"};
  EXPECT_EQ(tree(), expected);
  EXPECT_EQ(treeOnDisk(), expected);
  withLibrary([](PatchLibrary& lib) {
    EXPECT_EQ(lib.currentPatch() ? lib.currentPatch()->name : "", "Round Bass") << "OK keeps the patch that was current";
    return 0;
  });
}

TEST_F(PatchManager, OkAfterDeletingTheLoadedPatchKeepsSaveOffOtherPatches) {
  PM& m = openManager();
  click(PM::kPatches, 0);
  hl::scriptMessageAnswers({platform::MessageAnswer::Ok});
  m.deleteSelection();
  press(PM::kOk);
  const std::string before = readBytes("0/0/0.kvx");  // Singing Lead, now first
  view().saveButton();
  EXPECT_EQ(readBytes("0/0/0.kvx"), before) << "Save must not put the deleted sound over another patch";
  withLibrary([](PatchLibrary& lib) {
    EXPECT_EQ(lib.currentPatch()->name, "Singing Lead");
    EXPECT_NE(lib.lastChangeSource, 0);
    return 0;
  });
}

// A lone bank select moves the selection to another group while the engine keeps playing its
// patch. Deleting the selected patch takes nothing the engine plays: OK keeps the engine's
// patch linked, so Save stores the panel's sound into it and Lock locks it.
TEST_F(PatchManager, OkAfterDeletingTheSelectionOfALoneBankSelectKeepsTheEnginesPatch) {
  float left[256], right[256];
  float* outs[] = {left, right};
  plugintest::sendMidi(instance->effect(), {{0xB0, 0, 1}});
  for (int i = 0; i < 2; ++i) instance->effect()->processReplacing(instance->effect(), nullptr, outs, 256);
  idle();
  withLibrary([](PatchLibrary& lib) {
    EXPECT_EQ(lib.currentPatch()->name, "Round Bass 3") << "the bank's first patch is selected";
    EXPECT_EQ(lib.enginePatch()->name, "Round Bass") << "the engine still plays its own";
    return 0;
  });
  PM& m = openManager();
  click(PM::kPatches, 0);
  hl::scriptMessageAnswers({platform::MessageAnswer::Ok});
  m.deleteSelection();
  press(PM::kOk);
  plugin().setParameterReal(kParamMasterVolume, 0.3f);  // the sound on the panel, no file's yet
  const std::string before = readBytes("0/0/0.kvx");
  view().saveButton();
  EXPECT_EQ(view().canvas()->modal(), nullptr) << "Save does not go through Save As";
  EXPECT_TRUE(readBytes("0/0/0.kvx") != before) << "Save stores into the engine's patch";
  EXPECT_TRUE(plugin().lockPatch());
  withLibrary([](PatchLibrary& lib) {
    EXPECT_EQ(lib.groups[0]->categories[0]->patches[0]->locked, 1) << "Lock reaches the patch that plays";
    return 0;
  });
}

// --- every name keeps its sound -------------------------------------------------------------

// The loudness of a held key 60 over ten stretches of the current patch, as the plug-in plays it.
std::vector<double> renderCurrent(plugintest::Instance& instance, EditorInterface& editor) {
  instance.plugin().changePatch(kChangeLibraryPatch, false);
  float left[256], right[256];
  float* outs[] = {left, right};
  auto block = [&] { instance.effect()->processReplacing(instance.effect(), nullptr, outs, 256); };
  for (int i = 0; i < 60; ++i) block();  // the fade out and in
  editor.playNote(60, 64);
  std::vector<double> loudness;
  for (int stretch = 0; stretch < 10; ++stretch) {
    double sum = 0;
    for (int b = 0; b < 9; ++b) {
      block();
      for (int i = 0; i < 256; ++i) sum += left[i] * left[i] + right[i] * right[i];
    }
    loudness.push_back(std::sqrt(sum / (9 * 256 * 2)));
  }
  editor.playNote(60, 0);
  for (int i = 0; i < 200; ++i) block();
  return loudness;
}

double distance(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0;
  for (std::size_t i = 0; i < a.size(); ++i) d += std::abs(a[i] - b[i]);
  return d;
}

// Each named patch of group g, category c rendered.
std::map<std::string, std::vector<double>> renderCategory(plugintest::Instance& instance, EditorInterface& editor, int g,
                                                          int c) {
  std::map<std::string, std::vector<double>> out;
  int count = 0;
  {
    EditorInterface::PatchHold hold(editor);
    count = hold.library()->groups[static_cast<std::size_t>(g)]->categories[static_cast<std::size_t>(c)]->patchCount();
  }
  for (int p = 0; p < count; ++p) {
    std::string name;
    {
      EditorInterface::PatchHold hold(editor);
      PatchLibrary& lib = *hold.library();
      lib.selectGroup(g);
      lib.selectCategory(c);
      lib.selectPatch(p);
      name = lib.currentPatch()->name;
    }
    out[name] = renderCurrent(instance, editor);
  }
  return out;
}

TEST_F(PatchManager, MovedCutAndRenamedPatchesKeepTheirSoundsOnDisk) {
  const auto original = renderCategory(*instance, view().editor(), 0, 0);
  ASSERT_EQ(original.size(), 3u);
  for (const auto& [a, la] : original)
    for (const auto& [b, lb] : original)
      if (a != b) {
        ASSERT_GT(distance(la, lb), 1e-3) << a << " and " << b << " must sound apart";
      }

  PM& m = openManager();
  click(PM::kPatches, 2);
  m.moveUp();
  m.moveUp();  // Slow Pad, Round Bass, Singing Lead
  click(PM::kPatches, 1);
  m.renameDone(PM::kPatches, "Deep Bass");
  click(PM::kPatches, 2);
  m.cut();  // Singing Lead
  click(PM::kCategories, 1);
  m.paste();  // into More, after its copies
  click(PM::kGroups, 1);
  m.moveUp();  // Factory becomes group 1
  m.ok();

  stop();
  start();  // a new plug-in reads the library from disk
  const auto basics = renderCategory(*instance, view().editor(), 1, 0);
  const auto more = renderCategory(*instance, view().editor(), 1, 1);
  EXPECT_EQ(treeOnDisk()[6], "Factory/Basics/Slow Pad");
  EXPECT_EQ(treeOnDisk()[7], "Factory/Basics/Deep Bass");
  const std::pair<std::vector<double>, std::string> takes[] = {
      {basics.at("Slow Pad"), "Slow Pad"}, {basics.at("Deep Bass"), "Round Bass"}, {more.at("Singing Lead"), "Singing Lead"}};
  for (const auto& [take, own] : takes) {
    std::string nearest;
    double best = 1e9;
    for (const auto& [name, reference] : original)
      if (distance(take, reference) < best) best = distance(take, reference), nearest = name;
    EXPECT_EQ(nearest, own);
  }
}

// --- archives -----------------------------------------------------------------------------

TEST_F(PatchManager, ExportThenImportRoundTripsAGroupThroughTheFileDialogs) {
  PM& m = openManager();
  click(PM::kGroups, 1);
  const std::string chosen = path("set");
  hl::queueFileAnswer(chosen);
  hl::clearShownMessages();
  press(PM::kExport);
  ASSERT_TRUE(exists("set.kvx"));
  EXPECT_EQ(messages(), std::vector<std::string>{"1 Group exported."});
  const auto shown = hl::shownFileDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].save);
  EXPECT_EQ(shown[0].options.title, "Save Export As");
  EXPECT_EQ(shown[0].options.filterName, "Quorvane Files");
  EXPECT_EQ(shown[0].options.filterPattern, "*.kvx");
  EXPECT_EQ(shown[0].options.initialName, "Untitled");

  // A cancelled dialog does nothing.
  press(PM::kImport);
  EXPECT_EQ(tree().size(), 12u);

  hl::queueFileAnswer(path("set.kvx"));
  hl::clearShownMessages();
  press(PM::kImport);
  EXPECT_EQ(messages(), std::vector<std::string>{"1 Group imported"});
  EXPECT_EQ(m.list(PM::kGroups)->items(), (std::vector<std::string>{"Factory", "Second", "Second 1"}));
  press(PM::kOk);
  const std::vector<std::string> disk = treeOnDisk();
  ASSERT_EQ(disk.size(), 18u);
  for (std::size_t i = 0; i < 6; ++i) {
    std::string copy = disk[12 + i];
    copy.replace(0, std::string("Second 1").size(), "Second");
    EXPECT_EQ(copy, disk[6 + i]);
  }
  withLibrary([](PatchLibrary& lib) {
    EXPECT_EQ(lib.groups[2]->categories[1]->patches[2]->writeText(), lib.groups[1]->categories[1]->patches[2]->writeText());
    return 0;
  });
}

// Export to a name without an ending beside a file of that name with ".kvx": the save dialog
// was asked to add the ending itself (on Windows its replace question then names the file);
// where it did not, the editor asks before replacing the file. Cancel leaves it byte for byte,
// OK replaces it whole with what an export to a new file writes.
TEST_F(PatchManager, ExportAsksBeforeReplacingTheFileItsEndingNames) {
  openManager();
  click(PM::kGroups, 1);
  hl::queueFileAnswer(path("fresh"));
  press(PM::kExport);
  const std::string exported = readBytes("fresh.kvx");
  ASSERT_FALSE(exported.empty());
  const std::string old(100000, 'x');  // longer than the export: a partial write would show
  for (const auto answer : {platform::MessageAnswer::Cancel, platform::MessageAnswer::Ok}) {
    const bool ok = answer == platform::MessageAnswer::Ok;
    writeBytes("bank.kvx", old);
    hl::clearShown();
    hl::clearShownMessages();
    hl::queueFileAnswer(path("bank"));
    hl::scriptMessageAnswers({answer});
    press(PM::kExport);
    const auto shown = hl::shownFileDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].options.defaultExtension, "kvx") << "the dialog adds the ending where it can";
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages()[0], PM::replaceFileQuestion(path("bank.kvx")));
    EXPECT_EQ(messages().size(), ok ? 2u : 1u) << "OK reports the export; Cancel says nothing more";
    EXPECT_TRUE(readBytes("bank.kvx") == (ok ? exported : old)) << (ok ? "replaced whole" : "left as it was");
    EXPECT_FALSE(exists("bank")) << "nothing written under the name typed";
  }
  // A name the dialog returns as it is written asks nothing more: the dialog asked about it.
  hl::clearShownMessages();
  hl::queueFileAnswer(path("bank.kvx"));
  press(PM::kExport);
  EXPECT_EQ(messages(), std::vector<std::string>{"1 Group exported."});
}

// --- a disk that fails during OK ------------------------------------------------------------

TEST_F(PatchManager, AWriteFailingDuringOkLosesNoPatchAndSaysSo) {
  std::map<std::string, std::string> before;
  withLibrary([&](PatchLibrary& lib) {
    for (const auto& g : lib.groups)
      for (const auto& c : g->categories)
        for (const auto& p : c->patches) before[p->name] = p->writeText();
    return 0;
  });
  PM& m = openManager();
  click(PM::kGroups, 1);
  press(PM::kUp);  // every patch of both groups is written under a new number
  hl::failRenamesAfter(3);
  hl::clearShownMessages();
  press(PM::kOk);
  hl::failRenamesAfter(-1);
  const std::vector<std::string> shown = messages();
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.back().find("could not be written completely"), std::string::npos) << shown.back();
  EXPECT_NE(shown.back().find(PM::kRescueFile), std::string::npos);
  (void)m;

  // Whatever the half-written folders hold, the rescue archive brings every patch back.
  stop();
  PatchLibrary fresh(folder_.string() + "/", '/');
  hl::clearShownMessages();
  fresh.importDump(path(PM::kRescueFile), true);
  std::map<std::string, std::string> found;
  for (const auto& g : fresh.groups)
    for (const auto& c : g->categories)
      for (const auto& p : c->patches) found[p->name] = p->writeText();
  for (const auto& [name, text] : before) {
    ASSERT_TRUE(found.count(name)) << name;
    EXPECT_EQ(found[name], text) << name;
  }
}

TEST_F(PatchManager, ADiskThatRefusesTheRescueIsLeftUntouched) {
  const std::string list = readBytes("groupList");
  const std::string first = readBytes("0/0/0.kvx");
  PM& m = openManager();
  click(PM::kGroups, 1);
  m.moveUp();
  hl::failRenamesAfter(0);
  hl::clearShownMessages();
  m.ok();
  hl::failRenamesAfter(-1);
  ASSERT_FALSE(messages().empty());
  EXPECT_NE(messages().back().find("on disk is unchanged"), std::string::npos) << messages().back();
  EXPECT_EQ(readBytes("groupList"), list);
  EXPECT_EQ(readBytes("0/0/0.kvx"), first);
}

// A second OK after one the disk cut short, whether it succeeds or fails in turn, never
// writes over or removes the archive the first one kept: a failing one keeps its own under a
// name of its own, a succeeding one removes only its own.
TEST_F(PatchManager, AKeptRescueArchiveIsNeitherWrittenOverNorRemoved) {
  const auto okAfterMovingTheSecondGroupUp = [&](int renamesBeforeTheDiskFails) {
    openManager();
    click(PM::kGroups, 1);
    press(PM::kUp);
    hl::failRenamesAfter(renamesBeforeTheDiskFails);
    hl::clearShownMessages();
    press(PM::kOk);
    hl::failRenamesAfter(-1);
  };
  okAfterMovingTheSecondGroupUp(3);
  ASSERT_TRUE(exists(PM::kRescueFile));
  ASSERT_FALSE(messages().empty());
  EXPECT_NE(messages().back().find(path(PM::kRescueFile)), std::string::npos) << messages().back();
  const std::string kept = readBytes(PM::kRescueFile);

  // The editor closed, a new one reads the half-written folders: an OK that succeeds.
  stop();
  start();
  okAfterMovingTheSecondGroupUp(-1);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(readBytes(PM::kRescueFile), kept);
  EXPECT_FALSE(exists("libraryrescue 1.kvx")) << "the succeeding OK removed its own archive";

  // Another OK the disk cuts short keeps its archive beside the first.
  okAfterMovingTheSecondGroupUp(3);
  ASSERT_TRUE(exists("libraryrescue 1.kvx"));
  EXPECT_NE(messages().back().find(path("libraryrescue 1.kvx")), std::string::npos) << messages().back();
  EXPECT_EQ(readBytes(PM::kRescueFile), kept);
}

// --- what OK writes -------------------------------------------------------------------------

// A patch file with a zero byte before its author and notes (a tool wrote one, a crash left
// one) is read whole. Moving the groups with the patch manager moves their folders: after OK
// and a new start the patch still has its author and notes, and every patch file holds the
// very bytes it held.
TEST_F(PatchManager, MovingGroupsKeepsEveryPatchFileAsItIs) {
  stop();
  std::string text = readBytes("1/1/2.kvx");
  text = text.substr(0, text.find("5 : PatchAuthor")) + std::string(1, '\0') +
         "5 : PatchAuthor = Me\n6 : PatchDate = today\n7 : PatchNotes = Written by hand.\n";
  writeBytes("1/1/2.kvx", text);
  const auto patchFiles = [&] {
    std::map<std::string, std::string> out;
    PatchLibrary fresh(folder_.string() + "/", '/');
    for (const auto& g : fresh.groups)
      for (const auto& c : g->categories)
        for (const auto& p : c->patches) {
          std::string bytes;
          platform::readBinaryFile(p->filePath(), bytes);
          out[p->name] = bytes;
          if (p->name == "Slow Pad 4") {
            EXPECT_EQ(p->author, "Me");
            EXPECT_EQ(p->notes, "Written by hand.");
          }
        }
    return out;
  };
  const auto before = patchFiles();
  ASSERT_EQ(before.at("Slow Pad 4"), text);
  start();
  openManager();
  click(PM::kGroups, 1);
  press(PM::kUp);
  press(PM::kOk);
  EXPECT_TRUE(messages().empty());
  stop();
  EXPECT_EQ(treeOnDisk()[0], "Second/Other/Round Bass 3");
  EXPECT_EQ(patchFiles(), before);
}

// OK without an edit writes nothing, whatever the lists read: a groupList of 100,000 names
// (or of binary garbage) gives as many groups without lists of their own, each with a
// fallback category, and none of them is written.
TEST_F(PatchManager, AnOkWithoutEditsWritesNothing) {
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "Group " + std::to_string(i) + "\r\n";
  std::string garbage(8192, '\0');
  uint32_t seed = 43;
  for (char& c : garbage) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
  const struct {
    const char* what;
    const char* list;
    std::string text;
  } cases[] = {
      {"100,000 group names", "groupList", many},
      {"8 KB of garbage for groupList", "groupList", garbage},
      {"8 KB of garbage for catagoryList", "1/catagoryList", garbage},
      {"a patchList naming its patches otherwise than their files", "0/0/patchList", "One\r\nTwo\r\nThree\r\n"},
      {"no edits at all", "0/0/patchList", readBytes("0/0/patchList")},
  };
  std::map<std::string, std::string> lists;
  for (const auto& c : cases) lists[c.list] = readBytes(c.list);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stop();
    for (const auto& [list, bytes] : lists) writeBytes(list, bytes);
    writeBytes(c.list, c.text);
    start();
    const auto before = qvtest::filesOf(folder_.string() + "/");
    const long writes = hl::fileWrites();
    openManager();
    press(PM::kOk);
    EXPECT_EQ(hl::fileWrites() - writes, 0);
    EXPECT_TRUE(qvtest::filesOf(folder_.string() + "/") == before);
  }
}

// --- program changes while open -----------------------------------------------------------

TEST_F(PatchManager, ProgramChangesWaitWhileTheManagerIsOpen) {
  // Slot 5 of group 0 plays Slow Pad, of group 1 Slow Pad 4.
  withLibrary([](PatchLibrary& lib) {
    lib.groups[0]->categories[0]->patches[2]->programSlot = 5;
    lib.groups[1]->categories[1]->patches[2]->programSlot = 5;
    for (auto& g : lib.groups) g->rebuildProgramMap();
    lib.publishProgramMaps();
    return 0;
  });
  float left[256], right[256];
  float* outs[] = {left, right};
  auto block = [&] { instance->effect()->processReplacing(instance->effect(), nullptr, outs, 256); };
  block();
  PM& m = openManager();
  plugintest::sendMidi(instance->effect(), {{0xC0, 5, 0}});
  for (int i = 0; i < 40; ++i) {
    block();
    idle();
  }
  withLibrary([](PatchLibrary& lib) {
    EXPECT_EQ(lib.currentPatch()->name, "Round Bass") << "the library does not change under the dialog";
    return 0;
  });
  EXPECT_EQ(m.list(PM::kPatches)->selection(), std::vector<int>{0});
  m.cancel();
  for (int i = 0; i < 40; ++i) {
    block();
    idle();
  }
  withLibrary([](PatchLibrary& lib) {
    EXPECT_EQ(lib.currentPatch()->name, "Slow Pad") << "the held change plays once the dialog is closed";
    return 0;
  });

  // A bank select and a program change, both held and played in their order.
  openManager();
  plugintest::sendMidi(instance->effect(), {{0xB0, 0, 1}, {0xC0, 5, 0}});
  for (int i = 0; i < 40; ++i) {
    block();
    idle();
  }
  EXPECT_EQ(withLibrary([](PatchLibrary& lib) { return lib.currentGroupIndex(); }), 0);
  manager().ok();
  for (int i = 0; i < 40; ++i) {
    block();
    idle();
  }
  withLibrary([](PatchLibrary& lib) {
    EXPECT_EQ(lib.currentGroupIndex(), 1);
    EXPECT_EQ(lib.currentPatch()->name, "Slow Pad 4");
    return 0;
  });
}

TEST_F(PatchManager, ClosingTheEditorOverTheDialogDropsItsEditsAndLiftsTheHold) {
  PM& m = openManager();
  clickRows(PM::kPatches, {0, 1});
  m.cut();
  instance->dispatch(effEditClose);
  EXPECT_FALSE(plugin().programChangeHold().holding());
  EXPECT_EQ(tree(), treeOnDisk());
  EXPECT_EQ(treeOnDisk().size(), 12u);
  withLibrary([](PatchLibrary& lib) {
    EXPECT_EQ(lib.groups[0]->categories[0]->patchCount(), 3) << "the cut is read back, not kept half-done";
    return 0;
  });
  ASSERT_EQ(instance->dispatch(effEditOpen, 0, 0, host->parentHandle()), 1);
}

TEST_F(PatchManager, EnterIsOkAndEscapeIsCancel) {
  PM& m = openManager();
  click(PM::kPatches, 2);
  m.moveUp();
  EXPECT_EQ(m.keyDown(27, 0), 0);
  EXPECT_EQ(view().canvas()->modal(), nullptr);
  EXPECT_EQ(tree(), treeOnDisk());
  EXPECT_EQ(tree()[2], "Factory/Basics/Slow Pad") << "Escape dropped the move";
  openManager();
  click(PM::kPatches, 2);
  manager().moveUp();
  EXPECT_EQ(manager().keyDown(13, 0), 0);
  EXPECT_EQ(treeOnDisk()[1], "Factory/Basics/Slow Pad");
  EXPECT_EQ(openManager().keyDown('a', 0), 2);
}

}  // namespace
