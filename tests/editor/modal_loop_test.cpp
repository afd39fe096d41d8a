// The host inside the editor's modal loops. A Windows host idles the editor from a timer
// that keeps firing inside every message box, question, file dialog and pop-up menu the
// editor shows, and may call the plug-in in any other way from there. The headless platform
// does the same before each of them returns: the host window's timer (the editor's idle
// through the dispatcher) and the calls a test adds (setParameter, getChunk, setChunk, MIDI
// program changes with the audio running).
//
// No box may come up while the GUI thread holds the patch lock: the idle would wait on its
// own thread for ever. The host here looks before it calls and counts such a box instead of
// hanging (the test program also has a time limit). Each dialog path is driven through the
// window as a user drives it, and what the dialog does after its box must hold whatever the
// host did meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editor/kvx_dialog.h"
#include "editor/kvx_patch_manager.h"
#include "editor/kvxsaveas.h"
#include "editor/panel_geometry.h"
#include "editor/quorvane_vstview.h"
#include "editor/quorvane_window.h"
#include "gui/cauguibutton.h"
#include "gui/cauguicanvas.h"
#include "library/patch_library.h"
#include "params/param_ids.h"
#include "platform/headless.h"
#include "platform/headless_gui.h"
#include "platform/host_frame.h"
#include "tests/editor/editor_fixture.h"
#include "tests/editor/two_groups.h"
#include "tests/plugin/data_folder_fixture.h"
#include "tests/plugin/plugin_object_test_util.h"
#include "tests/plugin/send_midi.h"

namespace {

namespace hl = platform::headless;
using PM = KVXPatchManagerInternal;
using platform::MessageAnswer;

// Editor objects alive: one goes only with the plug-in object that owns it.
int gEditorsAlive = 0;

class CountedEditor final : public Quorvane_Window {
 public:
  explicit CountedEditor(Quorvane_VSTEdit& plugin) : Quorvane_Window(plugin, kEffectClass) { ++gEditorsAlive; }
  ~CountedEditor() override { --gEditorsAlive; }
};

ParameterEditor* makeWindow(Quorvane_VSTEdit& plugin) { return new CountedEditor(plugin); }

GuiPoint centreOf(const GuiRect& b) { return {static_cast<int16_t>(b.x + b.w / 2), static_cast<int16_t>(b.y + b.h / 2)}; }

class ModalLoops : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    writeBytes("defaultLibrary", editortest::twoGroups());
    hl::clearShown();
    hl::failRenamesAfter(-1);
    instance = std::make_unique<plugintest::Instance>(kEffectIdentity, makeWindow);
    ASSERT_EQ(instance->dispatch(effEditOpen, 0, 0, host->parentHandle()), 1);
    hostWindow().idle = [](void* self) { static_cast<ModalLoops*>(self)->hostTimer(); };
    hostWindow().idleContext = this;
    hl::setModalLoopHook([this] { hostCallsInside(); });
    hl::clearShownMessages();
  }
  void TearDown() override {
    hl::setModalLoopHook({});
    hostWindow().idle = nullptr;
    hl::failRenamesAfter(-1);
    hl::scriptMessageAnswers({});
    if (instance->effect()) instance->dispatch(effEditClose);  // not when the host unloaded it
    instance.reset();
    hl::clearShown();
    EXPECT_EQ(underHold, 0) << "a modal loop ran while the GUI thread held the patch lock";
  }

  hl::HostWindow& hostWindow() const { return *static_cast<hl::HostWindow*>(host->parentHandle()); }

  // The host window's timer.
  void hostTimer() {
    if (Quorvane_VST::patchWorkOnThisThread()) {
      ++underHold;  // the idle would take the lock again on this thread
      return;
    }
    ++timerIdles;
    idle();
  }
  // What else the host does while a box is up.
  void hostCallsInside() {
    ++loops;
    if (Quorvane_VST::patchWorkOnThisThread()) {
      ++underHold;
      return;
    }
    if (inside) inside();
  }

  // --- the host's calls ---
  void idle() const { instance->dispatch(effEditIdle); }
  std::string getChunk() const {
    void* data = nullptr;
    const intptr_t n = instance->dispatch(effGetChunk, 0, 0, &data);
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(n)) : std::string();
  }
  void setChunk(std::string bytes) const {
    instance->dispatch(effSetChunk, 0, static_cast<intptr_t>(bytes.size()), bytes.data());
  }
  void setParameter(int index, float value) const { instance->effect()->setParameter(instance->effect(), index, value); }
  float getParameter(int index) const { return instance->effect()->getParameter(instance->effect(), index); }
  // Audio blocks with the host's idle between them: long enough for a patch change's fade.
  void play(int blocks = 40) const {
    float left[256], right[256];
    float* outs[] = {left, right};
    for (int i = 0; i < blocks; ++i) {
      instance->effect()->processReplacing(instance->effect(), nullptr, outs, 256);
      idle();
    }
  }
  void programChange(int bank, int program) const {
    plugintest::sendMidi(instance->effect(), {{0xB0, 0, static_cast<unsigned char>(bank)},
                                              {0xC0, static_cast<unsigned char>(program), 0}});
    play();
  }

  // --- the editor as the user sees it ---
  Quorvane_VSTEdit& plugin() const { return instance->plugin(); }
  Quorvane_Window& editorWindow() const { return *static_cast<Quorvane_Window*>(plugin().getEditor()); }
  Quorvane_VSTView& view() const { return *editorWindow().view(); }
  CAUGuiCanvas& canvas() const { return *view().canvas(); }
  hl::WindowDriver& window() const { return hl::driver(*editorWindow().window()); }
  PM& manager() const { return *view().patchManager(); }
  KVXSaveAsInternal& saveAs() const { return *view().saveAsDialog(); }

  // The window is looked up once: the host may close the editor inside a menu the press opens.
  // A host that unloaded the plug-in there sends the window nothing more: it is gone.
  void click(GuiPoint p, bool alt = false) const {
    hl::WindowDriver& w = window();
    w.mouseDown({p.x, p.y}, {false, false, alt});
    if (!instance->effect()) return;
    w.mouseUp({p.x, p.y}, {false, false, alt});
  }
  void click(const CAUGuiCtrl* c) const { click(centreOf(c->bounds())); }
  void clickPanel(const char* what) const {
    const panel::Rect r = panel::findFixed(what)->rect;
    click(centreOf({r.x, r.y, r.w, r.h}));
  }
  PM& openManager() const {
    clickPanel("patch manager button");
    EXPECT_EQ(canvas().modal(), &manager());
    return manager();
  }
  // Rows of a manager list as the user clicks them, the later ones with Alt.
  void clickRows(int level, const std::vector<int>& rows) const {
    const KVXTextList* l = manager().list(level);
    for (std::size_t i = 0; i < rows.size(); ++i)
      click(GuiPoint{static_cast<int16_t>(l->bounds().x + 20),
                     static_cast<int16_t>(l->bounds().y + 6 + rows[i] * l->rowHeight() + l->rowHeight() / 2)},
            i > 0);
  }
  void press(int button) const { click(manager().button(button)); }
  // A click into a field opens its native box with the text selected; typing replaces it.
  void type(KVXTextEditor* field, const std::string& text) const {
    click(field);
    ASSERT_TRUE(field->hasNativeBox());
    if (text.empty())
      window().key(8);
    else
      ASSERT_TRUE(window().typeText(text));
  }

  template <class Fn>
  auto withLibrary(Fn&& fn) const {
    Quorvane_VST::PatchHold hold(plugin());
    return fn(*hold.library());
  }
  std::vector<std::string> tree() const {
    return withLibrary([](PatchLibrary& lib) { return editortest::treeOf(lib); });
  }
  // Where a patch of the given name is, as "group/category".
  std::string placeOf(const std::string& name) const {
    return withLibrary([&](PatchLibrary& lib) {
      for (std::size_t g = 0; g < lib.groups.size(); ++g)
        for (std::size_t c = 0; c < lib.groups[g]->categories.size(); ++c)
          for (const auto& p : lib.groups[g]->categories[c]->patches)
            if (p->name == name) return std::to_string(g) + "/" + std::to_string(c);
      return std::string("nowhere");
    });
  }
  static std::vector<std::string> messages() {
    std::vector<std::string> texts;
    for (const auto& m : hl::shownMessages()) texts.push_back(m.text);
    return texts;
  }
  void clearCounts() {
    hl::clearShownMessages();
    loops = timerIdles = 0;
  }

  std::unique_ptr<platform::HostFrame> host = platform::HostFrame::create("host", 1010, 623, {0, 0});
  std::unique_ptr<plugintest::Instance> instance;
  std::function<void()> inside;
  int loops = 0, timerIdles = 0, underHold = 0;
};

// --- the patch manager -------------------------------------------------------------------------

TEST_F(ModalLoops, CopyAndCutReportWhileTheHostIdlesAndCalls) {
  openManager();
  clickRows(PM::kPatches, {1});
  std::string chunkInside;
  inside = [&] {
    chunkInside = getChunk();
    setParameter(kParamMasterVolume, 0.25f);
  };
  clearCounts();
  press(PM::kCopy);
  EXPECT_EQ(messages(), std::vector<std::string>{"1 Patch from Category Basics of Group Factory in clipboard."});
  EXPECT_EQ(loops, 1);
  EXPECT_EQ(timerIdles, 1) << "the editor idled inside the box";
  EXPECT_FALSE(chunkInside.empty());
  EXPECT_FLOAT_EQ(getParameter(kParamMasterVolume), 0.25f);

  // Both groups: the clipboard report, then the refusal, each a box of its own.
  clickRows(PM::kGroups, {0, 1});
  clearCounts();
  press(PM::kCut);
  EXPECT_EQ(messages(), (std::vector<std::string>{"2 Groups in clipboard.", PM::kCannotCutGroups}));
  EXPECT_EQ(loops, 2);
  EXPECT_EQ(tree().size(), 12u);

  clickRows(PM::kGroups, {1});
  clearCounts();
  press(PM::kCut);
  EXPECT_EQ(messages(), std::vector<std::string>{"1 Group in clipboard."});
  EXPECT_EQ(manager().list(PM::kGroups)->items(), std::vector<std::string>{"Factory"});
  clearCounts();
  press(PM::kPaste);
  EXPECT_EQ(messages(), std::vector<std::string>{"1 Group pasted"});
  EXPECT_EQ(timerIdles, 1);
}

TEST_F(ModalLoops, DeleteAsksWithoutTheHoldWhileTheHostRestoresItsChunk) {
  openManager();
  const std::string saved = getChunk();
  std::string chunkInside;
  inside = [&] {
    setChunk(saved);
    chunkInside = getChunk();
  };
  clickRows(PM::kPatches, {0, 2});
  hl::scriptMessageAnswers({MessageAnswer::Cancel});
  clearCounts();
  press(PM::kDelete);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "Are you sure you want to delete 2 Patches from Category Basics of Group Factory?",
                            PM::kDeletionCanceled}));
  EXPECT_EQ(loops, 2);
  EXPECT_EQ(timerIdles, 2);
  EXPECT_EQ(tree().size(), 12u);
  EXPECT_FALSE(chunkInside.empty());

  clickRows(PM::kPatches, {0, 2});
  hl::scriptMessageAnswers({MessageAnswer::Ok});
  clearCounts();
  press(PM::kDelete);
  EXPECT_EQ(loops, 1);
  EXPECT_EQ(manager().list(PM::kPatches)->items(), std::vector<std::string>{"2: Singing Lead"});

  // The refusals of whole levels.
  clickRows(PM::kGroups, {0, 1});
  clearCounts();
  press(PM::kDelete);
  EXPECT_EQ(messages(), std::vector<std::string>{PM::kCannotDeleteGroups});
  EXPECT_EQ(timerIdles, 1);
  clickRows(PM::kGroups, {1});
  clickRows(PM::kCategories, {0, 1});
  clearCounts();
  press(PM::kDelete);
  EXPECT_EQ(messages(), std::vector<std::string>{PM::kCannotDeleteCategories});
  EXPECT_EQ(timerIdles, 1);
  press(PM::kOk);
  EXPECT_EQ(tree().size(), 10u);
}

TEST_F(ModalLoops, DeleteTakesNothingWhenTheRowsNoLongerNameWhatItAskedAbout) {
  openManager();
  clickRows(PM::kGroups, {1});
  // Something reorders the library while the question is up (here the test itself, for
  // whatever a host call or another instance might do): row 1 now names Factory.
  inside = [&] { withLibrary([](PatchLibrary& lib) { return lib.moveGroup(1, 0); }); };
  hl::scriptMessageAnswers({MessageAnswer::Ok});
  clearCounts();
  press(PM::kDelete);
  EXPECT_EQ(messages(), (std::vector<std::string>{"Are you sure you want to delete Group Second?", PM::kSelectionChanged}));
  EXPECT_EQ(tree().size(), 12u) << "neither group was deleted";
}

TEST_F(ModalLoops, ARefusedRenameAndTheMessagesOfOkAndSelect) {
  inside = [&] { getChunk(); };
  openManager();
  clickRows(PM::kPatches, {2});
  press(PM::kRename);
  type(manager().renamePrompt()->editor(), "   ");
  clearCounts();
  window().key(platform::key::kEnter);
  EXPECT_EQ(messages(), std::vector<std::string>{PM::kBlankName});
  EXPECT_EQ(timerIdles, 1);

  // A disk that refuses every write: OK and Select say so, with the host running.
  clickRows(PM::kGroups, {1});
  press(PM::kUp);
  hl::failRenamesAfter(0);
  clearCounts();
  press(PM::kOk);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_NE(messages()[0].find("on disk is unchanged"), std::string::npos) << messages()[0];
  EXPECT_EQ(timerIdles, 1);
  EXPECT_EQ(canvas().modal(), nullptr);

  openManager();
  clickRows(PM::kPatches, {1});
  clearCounts();
  press(PM::kSelect);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(timerIdles, 1);
  char name[64] = {};
  instance->dispatch(effGetProgramName, 0, 0, name);
  EXPECT_STREQ(name, "Singing Lead");
}

TEST_F(ModalLoops, ImportAndExportRunTheHostInTheirFileDialogsAndReports) {
  openManager();
  clickRows(PM::kGroups, {1});
  inside = [&] { setParameter(kParamMasterVolume, 0.5f); };
  hl::queueFileAnswer(path("set"));
  clearCounts();
  press(PM::kExport);
  EXPECT_EQ(messages(), std::vector<std::string>{"1 Group exported."});
  EXPECT_EQ(loops, 2) << "the file dialog and the report";
  EXPECT_EQ(timerIdles, 2);
  hl::queueFileAnswer(path("set.kvx"));
  clearCounts();
  press(PM::kImport);
  EXPECT_EQ(messages(), std::vector<std::string>{"1 Group imported"});
  EXPECT_EQ(loops, 2);
  EXPECT_EQ(manager().list(PM::kGroups)->items(), (std::vector<std::string>{"Factory", "Second", "Second 1"}));
  // A cancelled dialog runs the host too, and does nothing.
  clearCounts();
  press(PM::kImport);
  EXPECT_EQ(loops, 1);
  EXPECT_TRUE(messages().empty());
}

// --- save as, its prompts and Save ----------------------------------------------------------

TEST_F(ModalLoops, SaveAsAsksAboutTheNumberAsANumberWithTheHostRunning) {
  clickPanel("save as button");
  ASSERT_EQ(canvas().modal(), &saveAs());
  type(saveAs().nameEditor(), "Third Copy");
  type(saveAs().numberEditor(), "");
  ASSERT_TRUE(window().pasteText("003"));  // program 3: Slow Pad's
  std::string typed;
  ASSERT_TRUE(window().focusedEditText(typed));
  ASSERT_EQ(typed, "003");
  std::string chunkInside;
  inside = [&] { chunkInside = getChunk(); };
  hl::scriptMessageAnswers({MessageAnswer::Ok});
  clearCounts();
  click(saveAs().okButton());
  EXPECT_EQ(messages(), std::vector<std::string>{KVXSaveAsInternal::replaceQuestion("Slow Pad", 3)});
  EXPECT_NE(messages()[0].find("Number 3."), std::string::npos) << "the number as a number, not as typed";
  EXPECT_EQ(timerIdles, 1);
  EXPECT_FALSE(chunkInside.empty());
  EXPECT_EQ(canvas().modal(), nullptr);
  withLibrary([](PatchLibrary& lib) {
    EXPECT_EQ(lib.programMapEntry(2)->name, "Third Copy");
    return 0;
  });
}

TEST_F(ModalLoops, TheReplaceQuestionIsAskedAgainWhenTheNumberChangedHandsUnderIt) {
  clickPanel("save as button");
  type(saveAs().nameEditor(), "Takes Three");
  type(saveAs().numberEditor(), "3");
  // Under the first question Singing Lead takes program 3 from Slow Pad.
  bool first = true;
  inside = [&] {
    if (!std::exchange(first, false)) return;
    withLibrary([](PatchLibrary& lib) {
      return lib.setProgramSlot(*lib.groups[0]->categories[0]->patches[1], 2);
    });
  };
  hl::scriptMessageAnswers({MessageAnswer::Ok, MessageAnswer::Ok});
  clearCounts();
  click(saveAs().okButton());
  EXPECT_EQ(messages(), (std::vector<std::string>{KVXSaveAsInternal::replaceQuestion("Slow Pad", 3),
                                                  KVXSaveAsInternal::replaceQuestion("Singing Lead", 3)}));
  withLibrary([](PatchLibrary& lib) {
    EXPECT_EQ(lib.programMapEntry(2)->name, "Takes Three");
    EXPECT_EQ(lib.groups[0]->categories[0]->patches[1]->programSlot, -1) << "the holder asked about gave it up";
    return 0;
  });
}

TEST_F(ModalLoops, SaveAsRefusalsAndThePromptsMessagesComeAfterTheHold) {
  inside = [&] { getChunk(); };
  clickPanel("save as button");
  KVXSaveAsInternal& d = saveAs();
  // Per refusal: the button that opens its prompt (none for Save As itself), the field typed
  // into, the OK pressed, the message.
  const struct {
    CAUGuiCtrl* opens;
    KVXTextEditor* field;
    const char* text;
    CAUGuiCtrl* ok;
    const char* message;
  } cases[] = {
      {nullptr, d.nameEditor(), "  ", d.okButton(), KVXSaveAsInternal::kBlankPatchMessage},
      {d.newCategoryButton(), d.newCategoryPopup()->editor(), "Basics", d.newCategoryPopup()->okButton(),
       KVXSaveAsInternal::kCategoryExistsMessage},
      {d.newGroupButton(), d.newGroupPopup()->groupEditor(), "Mine", d.newGroupPopup()->okButton(),
       KVXSaveAsInternal::kBlankGroupMessage},
  };
  for (const auto& c : cases) {
    if (c.opens) click(c.opens);
    type(c.field, c.text);
    clearCounts();
    click(c.ok);
    EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(timerIdles, 1) << c.message;
    EXPECT_EQ(canvas().modal(), &d) << "the dialog stays open";
  }
  // A patch the library cannot add: a folder stands where the category's list goes.
  std::filesystem::remove(path("0/0/patchList"));
  std::filesystem::create_directories(path("0/0/patchList"));
  type(d.nameEditor(), "Nowhere");
  type(d.numberEditor(), "");
  clearCounts();
  click(d.okButton());
  EXPECT_EQ(messages(), std::vector<std::string>{KVXSaveAsInternal::kPatchNotAddedMessage});
  EXPECT_EQ(timerIdles, 1);
  click(d.cancelButton());
  EXPECT_EQ(canvas().modal(), nullptr);
}

TEST_F(ModalLoops, SaveThatCannotWriteSaysSoAndLosesNothing) {
  const std::string file = readBytes("0/0/0.kvx");
  const std::string record = withLibrary([](PatchLibrary& lib) { return lib.currentPatch()->writeText(); });
  plugin().setParameterReal(kParamMasterVolume, 0.2f);  // the sound edited on the panel
  const float edited = getParameter(kParamMasterVolume);
  hl::failRenamesAfter(0);
  clearCounts();
  clickPanel("save button");
  EXPECT_EQ(messages(), std::vector<std::string>{kPatchNotSavedMessage});
  EXPECT_EQ(timerIdles, 1);
  EXPECT_EQ(readBytes("0/0/0.kvx"), file) << "the file on disk is as it was";
  EXPECT_EQ(withLibrary([](PatchLibrary& lib) { return lib.currentPatch()->writeText(); }), record)
      << "the library holds the patch as it was";
  EXPECT_FLOAT_EQ(getParameter(kParamMasterVolume), edited) << "the edited sound stays on the panel";

  // Once the disk takes writes again Save stores the edited sound.
  hl::failRenamesAfter(-1);
  clearCounts();
  clickPanel("save button");
  EXPECT_TRUE(messages().empty());
  EXPECT_NE(readBytes("0/0/0.kvx"), file);

  // A locked patch is refused with the host running as well.
  plugin().lockPatch();
  clearCounts();
  clickPanel("save button");
  EXPECT_EQ(messages(), std::vector<std::string>{kLockedPatchMessage});
  EXPECT_EQ(timerIdles, 1);
}

// Another instance on the same data folder saved the patch first: Save refuses, says so once
// (the library's own words, not also "could not be saved"), keeps both the other's file and the
// sound on the panel, and the next Save stores it over what is there now.
TEST_F(ModalLoops, SaveRefusedForAnotherInstancesChangeSaysSoOnce) {
  {
    PatchLibrary other(path(""), '/');
    Patch& first = *other.currentPatch();
    first.author = "The other instance";
    ASSERT_TRUE(other.writePatch(first));
  }
  const std::string theirs = readBytes("0/0/0.kvx");
  plugin().setParameterReal(kParamMasterVolume, 0.2f);
  const float edited = getParameter(kParamMasterVolume);
  clearCounts();
  clickPanel("save button");
  EXPECT_EQ(messages(), std::vector<std::string>{PatchLibrary::kChangedElsewhere});
  EXPECT_EQ(timerIdles, 1);
  EXPECT_EQ(readBytes("0/0/0.kvx"), theirs) << "the other instance's save stays";
  EXPECT_FLOAT_EQ(getParameter(kParamMasterVolume), edited) << "the edited sound stays on the panel";

  clearCounts();
  clickPanel("save button");
  EXPECT_TRUE(messages().empty());
  EXPECT_NE(readBytes("0/0/0.kvx"), theirs);
}

// --- pop-up menus ---------------------------------------------------------------------------

TEST_F(ModalLoops, AProgramChangeInsideTheGroupMenuDoesNotMoveTheSave) {
  clickPanel("save as button");
  type(saveAs().nameEditor(), "Kept Here");
  type(saveAs().numberEditor(), "");
  // While the menu is open the sequencer selects bank 1, program 1, and the audio runs.
  bool first = true;
  inside = [&] {
    if (std::exchange(first, false)) programChange(1, 0);
  };
  window().queueMenuAnswer(0);  // dismissed
  click(saveAs().groupMenu());
  EXPECT_EQ(saveAs().groupMenu()->selected(), 0);
  click(saveAs().okButton());
  EXPECT_EQ(placeOf("Kept Here"), "0/0") << "saved where the dialog shows, not where the program change went";
  // The held change plays once the dialog is closed.
  play();
  EXPECT_EQ(withLibrary([](PatchLibrary& lib) { return lib.currentGroupIndex(); }), 1);
}

TEST_F(ModalLoops, ThePanelsMenusKeepTheirChoiceWhateverTheHostDoesInsideThem) {
  const std::string saved = getChunk();
  inside = [&] {
    setChunk(saved);
    setParameter(kParamMasterVolume, 0.3f);
  };
  // The patch menu: the second patch chosen while the host restores its chunk.
  window().queueMenuAnswer(2);
  clearCounts();
  click(view().patchMenu(PatchMenu::kPatches));
  EXPECT_EQ(loops, 1);
  play();
  char name[64] = {};
  instance->dispatch(effGetProgramName, 0, 0, name);
  EXPECT_STREQ(name, "Singing Lead");
  // The logo menu opens the map dialog; a map that cannot be read says so.
  window().queueMenuAnswer(LogoMenu::kLoadMidiMap);
  clearCounts();
  clickPanel("logo button");
  ASSERT_EQ(canvas().modal(), view().loadMidiMapDialog());
  EXPECT_EQ(timerIdles, 1);
  view().loadMidiMapDialog()->open(7, {"0", "1", "2", "3", "4", "5", "6", "No File"});
  clearCounts();
  click(view().loadMidiMapDialog()->okButton());
  EXPECT_EQ(messages(), std::vector<std::string>{kMapNotLoadedMessage});
  EXPECT_EQ(timerIdles, 1);
  // A map list that cannot be written: a folder stands where it goes.
  std::filesystem::remove(path("midiMapList"));
  std::filesystem::create_directories(path("midiMapList"));
  window().queueMenuAnswer(LogoMenu::kSaveMidiMap);
  clickPanel("logo button");
  ASSERT_EQ(canvas().modal(), view().saveMidiMapDialog());
  type(view().saveMidiMapDialog()->nameEditor(), "Mine");
  clearCounts();
  click(view().saveMidiMapDialog()->okButton());
  EXPECT_EQ(messages(), std::vector<std::string>{kMapNotSavedMessage});
  EXPECT_EQ(timerIdles, 1);
}

TEST_F(ModalLoops, TheHostWindowsTimerAloneRunsInsideEveryKindOfLoop) {
  hl::setModalLoopHook({});
  openManager();
  clickRows(PM::kPatches, {0});
  clearCounts();
  press(PM::kCopy);  // a message box
  EXPECT_EQ(timerIdles, 1);
  hl::scriptMessageAnswers({MessageAnswer::Cancel});
  press(PM::kDelete);  // a question and its message
  EXPECT_EQ(timerIdles, 3);
  press(PM::kImport);  // a file dialog, cancelled
  EXPECT_EQ(timerIdles, 4);
  press(PM::kCancel);
  clickPanel("logo button");  // a pop-up menu, dismissed
  EXPECT_EQ(timerIdles, 5);
  EXPECT_EQ(loops, 0);
}

// --- the patch lock and the GUI thread -----------------------------------------------------

// The host's calls inside a box take the patch lock: a box started while the GUI thread holds
// it stops debug and test builds at once instead of waiting for itself in a host.
TEST_F(ModalLoops, ABoxStartedUnderThePatchLockIsAFailedAssertion) {
#if defined(QV_CHECKS)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Quorvane_VST::PatchHold hold(plugin());
        showMessage(&canvas(), "shown under the lock");
      },
      "holds the patch lock");
#else
  GTEST_SKIP() << "a release build has no assertions";
#endif
}

// The idle reads the library only when the patch lock is free at that moment: another thread
// that holds it (a host's thread in setChunk, say) never stalls the GUI thread, and the panel
// catches up at the first idle after.
TEST_F(ModalLoops, TheIdleOnlyTriesThePatchLock) {
  const std::string shown = view().patchMenu(PatchMenu::kPatches)->shownText();
  std::mutex m;
  std::condition_variable cv;
  bool held = false, released = false, timedOut = false;
  std::thread holder([&] {
    Quorvane_VST::PatchHold hold(plugin());
    hold.library()->selectPatch(1);
    std::unique_lock<std::mutex> lock(m);
    held = true;
    cv.notify_all();
    timedOut = !cv.wait_for(lock, std::chrono::seconds(30), [&] { return released; });
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return held; });
  }
  idle();
  EXPECT_EQ(view().patchMenu(PatchMenu::kPatches)->shownText(), shown);
  {
    std::lock_guard<std::mutex> lock(m);
    released = true;
  }
  cv.notify_all();
  holder.join();
  EXPECT_FALSE(timedOut) << "the idle waited for the lock until the other thread let go";
  idle();
  EXPECT_EQ(view().patchMenu(PatchMenu::kPatches)->shownText(),
            withLibrary([](PatchLibrary& lib) { return lib.patchNames()[1]; }));
}

// --- the host closes the editor inside a box --------------------------------------------------

// Building the panel shows a box when an image cannot be loaded. A host that closes the editor
// from inside it finds the open refused, no window left and nothing read after it was freed.
// In a process of its own: the broken image would stay for every later test of this one.
TEST_F(ModalLoops, ACloseInsideABoxOfTheOpeningRefusesTheOpen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  instance->dispatch(effEditClose);
  EXPECT_EXIT(
      {
        hl::addResource("ok.png", "PNG", {1, 2, 3});
        inside = [this] { instance->dispatch(effEditClose); };
        const intptr_t opened = instance->dispatch(effEditOpen, 0, 0, host->parentHandle());
        inside = nullptr;
        const bool refused = opened == 0 && hostWindow().child == nullptr && editorWindow().view() == nullptr;
        std::_Exit(refused && messages() == std::vector<std::string>{"fail to load image=ok.png\n"} ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The same box with a host that unloads the plug-in from inside it (effEditClose, effClose):
// the open is refused, and the plug-in object goes once the open call has returned.
TEST_F(ModalLoops, AnUnloadInsideABoxOfTheOpeningRefusesTheOpenAndFreesThePlugin) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  instance->dispatch(effEditClose);
  EXPECT_EXIT(
      {
        hl::addResource("ok.png", "PNG", {1, 2, 3});
        bool keptInside = false;
        inside = [&] {
          instance->dispatch(effEditClose);
          instance->close();
          keptInside = gEditorsAlive == 1;
        };
        AEffect* effect = instance->effect();
        const intptr_t opened = effect->dispatcher(effect, effEditOpen, 0, 0, host->parentHandle(), 0);
        inside = nullptr;
        const bool freed = keptInside && gEditorsAlive == 0 && hl::openWindowCount() == 0;
        std::_Exit(opened == 0 && freed && !instance->effect() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A chord latched on the panel keyboard ends when the host closes the editor inside a box: a
// host does not idle a closed editor, so nothing after the close would end it. The output
// falls to silence within the sound's release.
TEST_F(ModalLoops, ACloseInsideABoxEndsTheNotesOfThePanelKeyboard) {
  instance->dispatch(effMainsChanged, 0, 1);
  Quorvane_Keyboard& keyboard = *view().keyboard();
  const GuiRect b = keyboard.bounds();
  click(GuiPoint{static_cast<int16_t>(b.x + b.w / 2), static_cast<int16_t>(b.y + b.h - 4)});  // the hold strip
  ASSERT_TRUE(keyboard.hold());
  for (int x : {100, 160, 220}) {
    const GuiPoint key{static_cast<int16_t>(b.x + x), static_cast<int16_t>(b.y + 30)};
    click(key);
    ASSERT_TRUE(keyboard.holds(keyboard.keyAt(key)));
  }
  const auto tailLevel = [&](int frames) {
    const std::vector<float> out = editortest::render(plugin(), frames);
    return editortest::rms(out, out.size() / 2);
  };
  const double playing = tailLevel(22050);
  ASSERT_GT(playing, 1e-3) << "the chord sounds";
  inside = [&] { instance->dispatch(effEditClose); };
  hl::queueMenuAnswer(0);  // the patch menu, dismissed
  click(view().patchMenu(PatchMenu::kPatches));
  inside = nullptr;
  ASSERT_EQ(editorWindow().view(), nullptr);
  const double after = tailLevel(4 * 44100);  // no idle: the host idles no closed editor
  EXPECT_LT(after, 1e-5);
  EXPECT_LT(after, playing * 1e-3);
}

class ClosingTheEditor;

// A way to a box of the editor: what the user does first, the action that shows the box (and
// any after it), inside which of them the host closes the editor (1: the first), and what else
// must hold once the editor is open again.
struct BoxPath {
  const char* name;
  std::function<void(ClosingTheEditor&)> prepare;
  std::function<void(ClosingTheEditor&)> show;
  int closeInside = 1;
  std::function<void(ClosingTheEditor&)> afterwards = {};
};

void PrintTo(const BoxPath& path, std::ostream* out) { *out << path.name; }

class ClosingTheEditor : public ModalLoops, public ::testing::WithParamInterface<BoxPath> {
 public:
  static std::vector<BoxPath> paths();

 protected:
  struct Selection {
    int group, category, patch;
    friend bool operator==(const Selection&, const Selection&) = default;
  };
  Selection selection() const {
    return withLibrary([](PatchLibrary& lib) {
      return Selection{lib.currentGroupIndex(), lib.currentCategoryIndex(), lib.currentPatchIndex()};
    });
  }
  std::vector<float> parameters() const {
    std::vector<float> values;
    for (int i = 1; i < instance->effect()->numParams; ++i) values.push_back(getParameter(i));
    return values;
  }
  // The library as a fresh instance reads it from the folder.
  std::vector<std::string> treeOnDisk() const { return editortest::treeOf(PatchLibrary(path(""), '/')); }
  void openLogoMenuItem(int item) const {
    hl::queueMenuAnswer(item);
    clickPanel("logo button");
  }
  // The host unloads the plug-in inside the box, with or without closing the editor first.
  void unloadInsideTheBox(bool editorClosedFirst);
};

std::vector<BoxPath> ClosingTheEditor::paths() {
  using T = ClosingTheEditor;
  const auto manager = [](std::vector<int> rows, int level = PM::kPatches) {
    return [rows, level](T& t) {
      t.openManager();
      t.clickRows(level, rows);
    };
  };
  const auto pressing = [](int button) { return [button](T& t) { t.press(button); }; };
  const auto importing = [](T& t) {
    t.openManager();
    t.writeBytes("archive.kvx", editortest::twoGroups());
    hl::queueFileAnswer(t.path("archive.kvx"));
  };
  const auto savingAs = [](const char* name, const char* number) {
    return [name, number](T& t) {
      t.clickPanel("save as button");
      t.type(t.saveAs().nameEditor(), name);
      t.type(t.saveAs().numberEditor(), number);
    };
  };
  const auto clicking = [](CAUGuiCtrl* (*control)(T&)) { return [control](T& t) { t.click(control(t)); }; };
  // Save as with its new group or new category prompt open and a name typed into it; its OK.
  const auto prompting = [savingAs](bool group, const char* name) {
    return [savingAs, group, name](T& t) {
      savingAs("Kept", "")(t);
      KVXSaveAsInternal& d = t.saveAs();
      t.click(group ? d.newGroupButton() : d.newCategoryButton());
      t.type(group ? d.newGroupPopup()->groupEditor() : d.newCategoryPopup()->editor(), name);
    };
  };
  const auto promptOk = [](bool group) {
    return [group](T& t) {
      KVXSaveAsInternal& d = t.saveAs();
      t.click(group ? d.newGroupPopup()->okButton() : d.newCategoryPopup()->okButton());
    };
  };
  return {
      // The patch manager: its reports and refusals, Delete's question, its file dialogs.
      {"CopysReport", manager({1}), pressing(PM::kCopy), 1, [](T& t) { EXPECT_TRUE(t.exists("clipboard")); }},
      {"CutsReport", manager({1}), pressing(PM::kCut)},
      {"DeleteQuestionAnsweredOk",
       [manager](T& t) {
         manager({0, 2})(t);
         hl::scriptMessageAnswers({MessageAnswer::Ok});
       },
       pressing(PM::kDelete)},
      {"DeletionCanceled",
       [manager](T& t) {
         manager({0, 2})(t);
         hl::scriptMessageAnswers({MessageAnswer::Cancel});
       },
       pressing(PM::kDelete), 2},
      {"DeleteRefusal", manager({0, 1}, PM::kGroups), pressing(PM::kDelete)},
      {"ImportFileDialog", importing, pressing(PM::kImport)},
      {"ImportsReport", importing, pressing(PM::kImport), 2},
      {"ExportFileDialog",
       [manager](T& t) {
         manager({1}, PM::kGroups)(t);
         hl::queueFileAnswer(t.path("set"));
       },
       pressing(PM::kExport), 1, [](T& t) { EXPECT_FALSE(t.exists("set.kvx")); }},
      {"ExportReplaceQuestion",
       [manager](T& t) {
         manager({1}, PM::kGroups)(t);
         t.writeBytes("set.kvx", "kept");
         hl::queueFileAnswer(t.path("set"));
         hl::scriptMessageAnswers({MessageAnswer::Ok});
       },
       pressing(PM::kExport), 2, [](T& t) { EXPECT_EQ(t.readBytes("set.kvx"), "kept"); }},
      {"RenameRefusal",
       [manager](T& t) {
         manager({2})(t);
         t.press(PM::kRename);
         t.type(t.manager().renamePrompt()->editor(), "   ");
       },
       [](T& t) { t.window().key(platform::key::kEnter); }},
      // Save as: the replace question, a refusal, its group menu and its two prompts' refusals.
      {"SaveAsReplaceQuestion", savingAs("Third Copy", "3"), clicking([](T& t) -> CAUGuiCtrl* { return t.saveAs().okButton(); }),
       1, [](T& t) { EXPECT_EQ(t.placeOf("Third Copy"), "nowhere"); }},
      {"SaveAsRefusal", savingAs("  ", ""), clicking([](T& t) -> CAUGuiCtrl* { return t.saveAs().okButton(); })},
      {"SaveAsGroupMenu",
       [savingAs](T& t) {
         savingAs("Kept", "")(t);
         hl::queueMenuAnswer(2);
       },
       clicking([](T& t) -> CAUGuiCtrl* { return t.saveAs().groupMenu(); })},
      {"NewCategoryRefusal", prompting(false, "Basics"), promptOk(false)},
      {"NewGroupRefusal", prompting(true, "Mine"), promptOk(true)},
      // The panel: its patch and voices menus, the logo menu, Save's refusal.
      {"PatchMenu", [](T&) { hl::queueMenuAnswer(2); },
       clicking([](T& t) -> CAUGuiCtrl* { return t.view().patchMenu(PatchMenu::kPatches); })},
      {"VoicesMenu", [](T&) { hl::queueMenuAnswer(3); },
       clicking([](T& t) -> CAUGuiCtrl* { return t.view().voicesMenu(); })},
      {"LogoMenu", [](T&) {}, [](T& t) { t.openLogoMenuItem(LogoMenu::kMidiBeat); }},
      {"SaveRefusal", [](T& t) { t.plugin().lockPatch(); }, [](T& t) { t.clickPanel("save button"); }},
      // The map and tuning dialogs behind the logo menu: their menus and messages.
      {"LoadMapMenu",
       [](T& t) {
         t.openLogoMenuItem(LogoMenu::kLoadMidiMap);
         t.view().loadMidiMapDialog()->open(0, {"0", "1"});
         hl::queueMenuAnswer(2);
       },
       clicking([](T& t) -> CAUGuiCtrl* { return t.view().loadMidiMapDialog()->menu(); })},
      {"LoadMapRefusal",
       [](T& t) {
         t.openLogoMenuItem(LogoMenu::kLoadMidiMap);
         t.view().loadMidiMapDialog()->open(1, {"0", "No File"});
       },
       clicking([](T& t) -> CAUGuiCtrl* { return t.view().loadMidiMapDialog()->okButton(); })},
      {"SaveMapRefusal",
       [](T& t) {
         std::filesystem::remove(t.path("midiMapList"));
         std::filesystem::create_directories(t.path("midiMapList"));
         t.openLogoMenuItem(LogoMenu::kSaveMidiMap);
         t.type(t.view().saveMidiMapDialog()->nameEditor(), "Mine");
       },
       clicking([](T& t) -> CAUGuiCtrl* { return t.view().saveMidiMapDialog()->okButton(); })},
      {"TuningsMenu",
       [](T& t) {
         t.writeBytes("Tunings/0.tun", std::string(16, 'x'));
         t.openLogoMenuItem(LogoMenu::kLoadMicrotuning);
         hl::queueMenuAnswer(1);
       },
       clicking([](T& t) -> CAUGuiCtrl* { return t.view().tuningsDialog()->menu(); })},
  };
}

// The host closes the editor from its timer inside the box. Nothing of the editor is read
// after it was freed (the AddressSanitizer build checks), no box follows, what the box was
// about is not done and the dialog's edits go as by Cancel: the editor opened afresh finds the
// library, its files, the selection, the patch and every parameter as they were.
TEST_P(ClosingTheEditor, InsideTheBoxLeavesEverythingAsItWas) {
  const BoxPath& box = GetParam();
  const std::vector<std::string> before = tree();
  const Selection selected = selection();
  const std::vector<float> values = parameters();
  const std::string program = instance->text(effGetProgramName);
  box.prepare(*this);
  const int begun = plugintest::countHostCalls(audioMasterBeginEdit);
  const int ended = plugintest::countHostCalls(audioMasterEndEdit);
  clearCounts();
  bool closed = false;
  inside = [&] {
    if (loops != box.closeInside) return;
    instance->dispatch(effEditClose);
    closed = true;
  };
  box.show(*this);
  inside = nullptr;
  ASSERT_TRUE(closed) << "the host closed the editor inside box " << box.closeInside;
  EXPECT_EQ(loops, box.closeInside) << "no box came after the close";
  EXPECT_EQ(editorWindow().view(), nullptr);
  EXPECT_FALSE(plugin().programChangeHold().holding()) << "program changes play again";
  EXPECT_EQ(plugintest::countHostCalls(audioMasterBeginEdit) - begun,
            plugintest::countHostCalls(audioMasterEndEdit) - ended)
      << "every gesture the host heard of ended";
  idle();
  EXPECT_EQ(editorWindow().closedViewsKept(), 0) << "the closed panel went at the host's next idle";

  ASSERT_EQ(instance->dispatch(effEditOpen, 0, 0, host->parentHandle()), 1);
  idle();
  EXPECT_EQ(canvas().modal(), nullptr);
  EXPECT_EQ(tree(), before);
  EXPECT_EQ(treeOnDisk(), before);
  EXPECT_EQ(selection(), selected);
  EXPECT_EQ(view().patchMenu(PatchMenu::kPatches)->shownText(),
            withLibrary([](PatchLibrary& lib) { return lib.patchNames()[static_cast<std::size_t>(lib.currentPatchIndex())]; }));
  EXPECT_EQ(instance->text(effGetProgramName), program);
  EXPECT_EQ(parameters(), values);
  if (box.afterwards) box.afterwards(*this);
}

// A host that closes the project while the box is up unloads the plug-in (effClose) from
// inside it, most after closing the editor (effEditClose), some without: the unload then
// closes the editor itself. Nothing is read after it was freed (the AddressSanitizer build
// checks); after the unload nothing writes to the disk, shows another box or calls the host,
// and what the box was about is not done; the plug-in object and its editor stay while the
// code that showed the box is on the stack and go, with every window, edit box and menu of
// the editor, once that code has returned.
void ClosingTheEditor::unloadInsideTheBox(bool editorClosedFirst) {
  const BoxPath& box = GetParam();
  const std::vector<std::string> before = treeOnDisk();
  box.prepare(*this);
  clearCounts();
  bool unloaded = false, keptInside = false;
  long diskChanges = 0;
  std::size_t hostCalls = 0;
  inside = [&] {
    if (loops != box.closeInside) return;
    if (editorClosedFirst) instance->dispatch(effEditClose);
    instance->close();
    unloaded = true;
    keptInside = gEditorsAlive == 1;
    diskChanges = hl::diskChanges();
    hostCalls = frametest::hostCalls().size();
  };
  box.show(*this);
  inside = nullptr;
  ASSERT_TRUE(unloaded) << "the host unloaded the plug-in inside box " << box.closeInside;
  EXPECT_EQ(loops, box.closeInside) << "no box came after the unload";
  EXPECT_EQ(hl::diskChanges(), diskChanges) << "nothing was written after the unload";
  EXPECT_EQ(frametest::hostCalls().size(), hostCalls) << "the host was not called after the unload";
  EXPECT_TRUE(keptInside) << "the plug-in stayed while the box's code was on the stack";
  EXPECT_EQ(gEditorsAlive, 0) << "the plug-in and its editor went once that code returned";
  EXPECT_EQ(hl::openWindowCount() + hl::openEditBoxCount() + hl::openMenuCount(), 0);
  EXPECT_EQ(treeOnDisk(), before);
}

TEST_P(ClosingTheEditor, AndUnloadingThePluginInsideTheBox) { unloadInsideTheBox(true); }

TEST_P(ClosingTheEditor, ByUnloadingThePluginAloneInsideTheBox) { unloadInsideTheBox(false); }

// A host that moves the editor to another window closes and opens it again from its timer,
// here inside Delete's question: the new panel works at once, the question of the old one
// deletes nothing, and the old panel goes at the first idle after its question.
TEST_F(ModalLoops, TheEditorOpenedAgainInsideABoxOfTheClosedOne) {
  openManager();
  clickRows(PM::kPatches, {1});
  const std::vector<std::string> before = tree();
  hl::scriptMessageAnswers({MessageAnswer::Ok});
  inside = [this] {
    instance->dispatch(effEditClose);
    ASSERT_EQ(instance->dispatch(effEditOpen, 0, 0, host->parentHandle()), 1);
    idle();
    EXPECT_EQ(editorWindow().closedViewsKept(), 1) << "the panel showing the question stays while it is up";
  };
  clearCounts();
  press(PM::kDelete);
  inside = nullptr;
  EXPECT_EQ(loops, 1);
  EXPECT_EQ(tree(), before);
  idle();
  EXPECT_EQ(editorWindow().closedViewsKept(), 0);
  EXPECT_EQ(canvas().modal(), nullptr);
  openManager();
  EXPECT_EQ(manager().list(PM::kPatches)->items().size(), 3u);
}

// A save that was made stays made: the dialog ends with it, so a close inside the message that
// follows (here a file nobody listed stood where the new patch went, and the message says
// where it was moved) cancels nothing. The editor opened again shows the new patch current,
// as the engine holds it.
TEST_F(ModalLoops, ASaveMadeStaysWhenTheEditorClosesInsideItsMessage) {
  const std::string unlisted = "0/0/" + std::to_string(withLibrary([](PatchLibrary& lib) {
                                 return static_cast<int>(lib.groups[lib.currentGroupIndex()]->categories[0]->patches.size());
                               })) + ".kvx";
  ASSERT_TRUE(platform::writeBinaryFile(path(unlisted), "4 : PatchName = Not Listed\n"));
  clickPanel("save as button");
  type(saveAs().nameEditor(), "Mine");
  type(saveAs().numberEditor(), "");
  int boxes = 0;
  inside = [&] {
    if (++boxes == 1) instance->dispatch(effEditClose);  // inside the message
  };
  clearCounts();
  click(saveAs().okButton());
  inside = nullptr;
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages().back().rfind(PatchLibrary::kRecoveredReport, 0), 0u) << messages().back();
  EXPECT_FALSE(plugin().programChangeHold().holding());
  ASSERT_EQ(instance->dispatch(effEditOpen, 0, 0, host->parentHandle()), 1);
  idle();
  EXPECT_EQ(placeOf("Mine"), "0/0");
  EXPECT_EQ(withLibrary([](PatchLibrary& lib) { return lib.currentPatch()->name; }), "Mine");
  EXPECT_EQ(instance->text(effGetProgramName), "Mine");
}

INSTANTIATE_TEST_SUITE_P(EveryBox, ClosingTheEditor, ::testing::ValuesIn(ClosingTheEditor::paths()),
                         [](const ::testing::TestParamInfo<BoxPath>& info) { return std::string(info.param.name); });

}  // namespace
