// The save-as dialog and its two name prompts, driven as a user drives them: the panel's
// Save and Save As buttons, clicks into the fields (the native edit boxes), typed text, the
// menus and the buttons of the dialog. Each test has its own data folder with the shipped
// library; what was saved is checked in memory, on disk and by ear after a reload.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/kvxsaveas.h"
#include "editor/panel_geometry.h"
#include "editor/quorvane_vstview.h"
#include "editor/quorvane_window.h"
#include "gui/cauguibutton.h"
#include "gui/cauguicanvas.h"
#include "gui/cauguipane.h"
#include "library/patch_library.h"
#include "platform/headless.h"
#include "platform/headless_gui.h"
#include "platform/host_frame.h"
#include "platform/textfile.h"
#include "tests/library/library_fixture.h"
#include "tests/plugin/data_folder_fixture.h"
#include "tests/plugin/plugin_object_test_util.h"
#include "tests/plugin/plugin_patch_test_util.h"
#include "tests/plugin/send_midi.h"

namespace {

namespace hl = platform::headless;
using platform::MessageAnswer;

// ---- the decisions, apart from any dialog ----

TEST(SaveAsDecision, TheNumberFieldAsAProgramSlot) {
  const struct {
    const char* text;
    int32_t slot;
  } cases[] = {{"", -1}, {"1", 0}, {"6", 5}, {"128", 127}, {"129", -1}, {"0", -1}, {"99999999999999999999", -1}};
  for (const auto& c : cases) EXPECT_EQ(programSlotFromText(c.text), c.slot) << '"' << c.text << '"';
}

TEST(SaveAsDecision, Table) {
  using O = SlotOccupant;
  const struct {
    bool library, sameName, samePlace;
    int32_t slot, oldSlot;
    O occupant;
    bool replace;
    // expected
    bool update, asks;
    int32_t slotAfter;
    bool clearOccupant;
  } cases[] = {
      // Same name, same place, the library patch the engine holds: in place.
      {true, true, true, -1, 3, O::None, true, true, false, -1, false},
      {true, true, true, 5, 5, O::EditedPatch, true, true, false, 5, false},
      {true, true, true, 7, 5, O::None, true, true, false, 7, false},
      // Another patch holds the number: asked; OK takes it over, Cancel keeps the old slot.
      {true, true, true, 7, 5, O::OtherPatch, true, true, true, 7, true},
      {true, true, true, 7, 5, O::OtherPatch, false, true, true, 5, false},
      // Another name, or another category: a new patch, and then even the edited patch's
      // number belongs to another patch.
      {true, false, true, 5, 5, O::EditedPatch, true, false, true, 5, true},
      {true, false, true, 5, 5, O::EditedPatch, false, false, true, -1, false},
      {true, true, false, -1, 5, O::None, true, false, false, -1, false},
      {true, true, false, 9, 5, O::None, true, false, false, 9, false},
      // After a chunk load or a reset (or with no patch in the category) nothing in the
      // library is the patch being edited: always a new patch.
      {false, true, true, -1, -1, O::None, true, false, false, -1, false},
      {false, true, true, 2, -1, O::OtherPatch, false, false, true, -1, false},
  };
  for (const auto& c : cases) {
    SaveAsFacts f;
    f.editingLibraryPatch = c.library;
    f.sameName = c.sameName;
    f.samePlace = c.samePlace;
    f.slot = c.slot;
    f.oldSlot = c.oldSlot;
    f.occupant = c.occupant;
    const SaveAsDecision d = decideSaveAs(f, c.replace);
    const std::string what = "library " + std::to_string(c.library) + " name " + std::to_string(c.sameName) +
                             " place " + std::to_string(c.samePlace) + " slot " + std::to_string(c.slot) +
                             " replace " + std::to_string(c.replace);
    EXPECT_EQ(d.updateInPlace, c.update) << what;
    EXPECT_EQ(d.asksToReplace, c.asks) << what;
    EXPECT_EQ(d.slot, c.slotAfter) << what;
    EXPECT_EQ(d.clearOccupant, c.clearOccupant) << what;
  }
}

TEST(SaveAsDecision, TheQuestionNamesTheOccupantAndTheNumberAsTyped) {
  EXPECT_EQ(KVXSaveAsInternal::replaceQuestion("Fat Bass", 12),
            "Patch 'Fat Bass' already occupies MIDI Patch Number 12.  Do you want to replace it with this patch?");
}

// ---- the dialog on the panel ----

ParameterEditor* makeWindow(Quorvane_VSTEdit& plugin) { return new Quorvane_Window(plugin, Quorvane_Window::kEffectClass); }

GuiPoint centre(const CAUGuiCtrl* c) {
  const GuiRect b = c->bounds();
  return {static_cast<int16_t>(b.x + b.w / 2), static_cast<int16_t>(b.y + b.h / 2)};
}

// Where a patch of the library stands.
struct Place {
  int group = -1, category = -1, patch = -1;
};

class SaveAs : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    hl::clearShownMessages();
    hl::clearShown();
    start();
  }
  void TearDown() override {
    stop();
    host.reset();
  }

  void start() {
    instance = std::make_unique<plugintest::Instance>(kEffectIdentity, makeWindow);
    ASSERT_EQ(instance->dispatch(effEditOpen, 0, 0, host->parentHandle()), 1);
    idle();
  }
  void stop() {
    if (!instance) return;
    instance->dispatch(effEditClose);
    instance.reset();
  }
  // A new plug-in reading the library from disk.
  void restart() {
    stop();
    start();
  }

  Quorvane_VSTEdit& plugin() const { return instance->plugin(); }
  Quorvane_VSTView& view() const { return *static_cast<Quorvane_Window*>(plugin().getEditor())->view(); }
  CAUGuiCanvas& canvas() const { return *view().canvas(); }
  KVXSaveAsInternal& dialog() const { return *view().saveAsDialog(); }
  hl::WindowDriver& window() const { return hl::driver(*static_cast<Quorvane_Window*>(plugin().getEditor())->window()); }
  PatchLibrary& library() const { return *plugin().library(); }
  void idle() const { instance->dispatch(effEditIdle); }

  void click(GuiPoint p) const {
    window().mouseDown({p.x, p.y});
    window().mouseUp({p.x, p.y});
    idle();
  }
  void click(const CAUGuiCtrl* c) const { click(centre(c)); }
  // The panel's buttons.
  void clickPanel(const char* what) const {
    const panel::Rect r = panel::findFixed(what)->rect;
    click(GuiPoint{static_cast<int16_t>(r.x + r.w / 2), static_cast<int16_t>(r.y + r.h / 2)});
  }
  void clickSave() const { clickPanel("save button"); }
  void clickSaveAs() const { clickPanel("save as button"); }
  // A click into the field opens its native box with the text selected; typing replaces it.
  void type(KVXTextEditor* field, const std::string& text) const {
    click(field);
    ASSERT_TRUE(field->hasNativeBox());
    if (text.empty()) {
      window().key(8);  // backspace empties the selection
    } else {
      ASSERT_TRUE(window().typeText(text));
    }
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const auto& m : hl::shownMessages()) texts.push_back(m.text);
    return texts;
  }

  // Loads the library patch at the place, as a patch menu does.
  void load(const Place& at) {
    {
      Quorvane_VST::PatchHold hold(plugin());
      library().selectGroup(at.group);
      library().selectCategory(at.category);
      library().selectPatch(at.patch);
    }
    plugin().changePatch(kChangeLibraryPatch, false);
    idle();
  }
  Place find(const std::string& name) const {
    Quorvane_VST::PatchHold hold(plugin());
    const PatchLibrary& l = library();
    for (std::size_t g = 0; g < l.groups.size(); ++g)
      for (std::size_t c = 0; c < l.groups[g]->categories.size(); ++c) {
        const auto& patches = l.groups[g]->categories[c]->patches;
        for (std::size_t p = 0; p < patches.size(); ++p)
          if (patches[p]->name == name) return {int(g), int(c), int(p)};
      }
    return {};
  }
  int patchCount() const {
    Quorvane_VST::PatchHold hold(plugin());
    int n = 0;
    for (const auto& g : library().groups)
      for (const auto& c : g->categories) n += c->patchCount();
    return n;
  }
  Patch& patchAt(const Place& at) const {
    return *library().groups[at.group]->categories[at.category]->patches[at.patch];
  }
  std::string fileOf(const Place& at) const {
    return std::to_string(at.group) + "/" + std::to_string(at.category) + "/" + std::to_string(at.patch) + ".kvx";
  }
  std::string listOf(const Place& at) const {
    return std::to_string(at.group) + "/" + std::to_string(at.category) + "/patchList";
  }

  // One second of a held middle C.
  std::vector<float> render() {
    std::vector<float> left(512), right(512), out;
    float* outputs[] = {left.data(), right.data()};
    plugintest::sendMidi(instance->effect(), {{0x90, 60, 100}});
    for (int b = 0; b < 86; ++b) {
      instance->effect()->processReplacing(instance->effect(), nullptr, outputs, 512);
      out.insert(out.end(), left.begin(), left.end());
    }
    plugintest::sendMidi(instance->effect(), {{0x80, 60, 0}});
    instance->effect()->processReplacing(instance->effect(), nullptr, outputs, 512);
    return out;
  }
  static double rms(const std::vector<float>& s) {
    double sum = 0;
    for (float v : s) sum += double(v) * v;
    return std::sqrt(sum / double(s.size()));
  }
  // Blocks of the host's audio thread.
  void process(int blocks) const {
    std::vector<float> left(256), right(256);
    float* outputs[] = {left.data(), right.data()};
    for (int b = 0; b < blocks; ++b) instance->effect()->processReplacing(instance->effect(), nullptr, outputs, 256);
  }
  // Every file of the data folder but the folder's lock: relative path -> bytes.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder_)) {
      const std::string relative = std::filesystem::relative(e.path(), folder_).string();
      if (e.is_regular_file() && relative != "folderLock") out[relative] = readBytes(relative);
    }
    return out;
  }
  // The data folder holds exactly these files again.
  void restoreFiles(const std::map<std::string, std::string>& saved) const {
    for (const auto& [relative, bytes] : files())
      if (!saved.count(relative)) std::filesystem::remove(folder_ / relative);
    for (const auto& [relative, bytes] : saved) writeBytes(relative, bytes);
  }
  // The library as it stands in memory: every patch's label, program number and text.
  std::string memory() const {
    Quorvane_VST::PatchHold hold(plugin());
    std::string out;
    for (const auto& g : library().groups)
      for (const auto& c : g->categories)
        for (std::size_t i = 0; i < c->patches.size(); ++i)
          out += (i < c->labels.size() ? c->labels[i] : "") + " " + std::to_string(c->patches[i]->programSlot) + " " +
                 std::to_string(c->patches[i]->dirty) + "\n" + c->patches[i]->writeText() + "\n";
    return out;
  }
  static double volumeIn(const std::string& text) {
    Patch p;
    p.readText(text);
    for (const PatchParam& q : p.params)
      if (q.key == kPatchVolumeKey) return q.realValue;
    return -1;
  }

  std::unique_ptr<platform::HostFrame> host = platform::HostFrame::create("host", 1010, 623, {0, 0});
  std::unique_ptr<plugintest::Instance> instance;
};

TEST_F(SaveAs, SaveAsButtonOpensTheDialogFilledFromTheCurrentPatch) {
  const Place first{0, 0, 0};
  load(first);
  {
    Quorvane_VST::PatchHold hold(plugin());
    Patch& p = patchAt(first);
    p.author = "Halvorsk Sound Lab";
    p.date = "2026-12-11";
    p.programSlot = 11;
    p.showNotes = 1;
  }
  clickSaveAs();
  ASSERT_EQ(canvas().modal(), &dialog());
  EXPECT_EQ(view().pane()->activeChild(), &dialog());
  EXPECT_EQ(dialog().nameEditor()->text(), patchAt(first).name);
  EXPECT_EQ(dialog().authorEditor()->text(), "Halvorsk Sound Lab");
  EXPECT_EQ(dialog().dateEditor()->text(), "2026-12-11");
  EXPECT_EQ(dialog().numberEditor()->text(), "12") << "slot 11 shows as 12";
  EXPECT_EQ(dialog().showNotesBox()->position(), 1);
  EXPECT_EQ(dialog().groupMenu()->selected(), 0);
  EXPECT_EQ(dialog().categoryMenu()->selected(), 0);
  EXPECT_FALSE(dialog().groupMenu()->strings().empty());
  // A second press of Save As while it is up changes nothing.
  clickSaveAs();
  EXPECT_EQ(canvas().modal(), &dialog());
  // That click outside took the keyboard focus away; a click on the dialog brings it back.
  click(GuiPoint{static_cast<int16_t>(dialog().bounds().x + 10), static_cast<int16_t>(dialog().bounds().y + 10)});
  window().key(platform::key::kEscape);
  idle();
  EXPECT_EQ(canvas().modal(), nullptr);
  EXPECT_EQ(view().pane()->activeChild(), nullptr);
}

TEST_F(SaveAs, ANewNameAddsAPatchThatHoldsItsSoundAfterAReload) {
  const Place first{0, 0, 0};
  load(first);
  // The sound changed on the panel: the master volume far lower than the patch's.
  plugin().setParameterReal(kParamMasterVolume, 0.2f);
  const std::vector<float> played = render();
  const int patchesBefore = patchCount();
  const std::string originalFile = readBytes(fileOf(first));

  clickSaveAs();
  type(dialog().nameEditor(), "Quiet Copy");
  type(dialog().numberEditor(), "");
  click(dialog().okButton());
  EXPECT_EQ(canvas().modal(), nullptr) << "OK closes the dialog";
  EXPECT_TRUE(messages().empty());

  const Place copy = find("Quiet Copy");
  ASSERT_EQ(copy.group, 0);
  EXPECT_EQ(copy.category, 0);
  EXPECT_EQ(patchCount(), patchesBefore + 1);
  {
    Quorvane_VST::PatchHold hold(plugin());
    EXPECT_EQ(library().currentPatch(), &patchAt(copy)) << "the new patch is current";
    EXPECT_EQ(library().lastChangeSource, kChangeLibraryPatch);
  }
  EXPECT_TRUE(readBytes(fileOf(first)) == originalFile) << "the patch it came from is untouched";
  EXPECT_NE(readBytes(listOf(copy)).find("Quiet Copy"), std::string::npos);

  restart();
  const Place reloaded = find("Quiet Copy");
  ASSERT_EQ(reloaded.patch, copy.patch) << "the library on disk holds the new patch";
  load(first);
  const std::vector<float> untouched = render();
  restart();
  load(reloaded);
  const std::vector<float> heard = render();
  ASSERT_GT(rms(played), 1e-4) << "the patch plays";
  EXPECT_NEAR(rms(heard) / rms(played), 1.0, 0.01) << "the saved patch sounds as it played when saved";
  EXPECT_LT(rms(heard) / rms(untouched), 0.6) << "and not as the patch it came from";
}

TEST_F(SaveAs, SameNameSamePlaceUpdatesThePatchInPlace) {
  const Place first{0, 0, 0};
  load(first);
  const std::string name = patchAt(first).name;
  const int patchesBefore = patchCount();
  plugin().setParameterReal(kParamMasterVolume, 0.25f);
  clickSaveAs();
  type(dialog().authorEditor(), "Someone Else");
  window().key(platform::key::kEnter);  // Enter in a field is OK
  idle();
  EXPECT_EQ(canvas().modal(), nullptr);
  EXPECT_EQ(patchCount(), patchesBefore);
  const std::string file = readBytes(fileOf(first));
  EXPECT_NE(file.find("Someone Else"), std::string::npos);
  restart();
  EXPECT_EQ(patchAt(first).name, name);
  EXPECT_EQ(patchAt(first).author, "Someone Else");
}

// Two instances on one data folder (the instrument and the effect), each with its editor
// open and the library in memory, each save a new patch into the same category: both are on
// disk and listed, and each plays its own sound in a fresh instance.
TEST_F(SaveAs, TwoInstancesSavingIntoOneCategoryKeepBoth) {
  auto otherHost = platform::HostFrame::create("other host", 1010, 623, {0, 0});
  auto other = std::make_unique<plugintest::Instance>(kEffectIdentity, makeWindow);
  ASSERT_EQ(other->dispatch(effEditOpen, 0, 0, otherHost->parentHandle()), 1);
  const Place first{0, 0, 0};
  const auto saveAs = [&](const std::string& name, float volume) {
    load(first);
    plugin().setParameterReal(kParamMasterVolume, volume);
    clickSaveAs();
    type(dialog().nameEditor(), name);
    type(dialog().numberEditor(), "");
    click(dialog().okButton());
    EXPECT_EQ(canvas().modal(), nullptr) << name;
  };
  saveAs("Quiet One", 0.2f);
  // The other instance's panel, on the library it read before.
  std::swap(instance, other);
  std::swap(host, otherHost);
  saveAs("Loud One", 0.6f);
  std::swap(instance, other);
  std::swap(host, otherHost);
  other->dispatch(effEditClose);
  other.reset();
  EXPECT_TRUE(messages().empty());

  restart();
  const Place quiet = find("Quiet One"), loud = find("Loud One");
  ASSERT_EQ(quiet.category, 0) << "on disk and listed";
  ASSERT_EQ(loud.category, 0) << "on disk and listed";
  EXPECT_EQ(quiet.group, 0);
  EXPECT_EQ(loud.group, 0);
  load(quiet);
  EXPECT_FLOAT_EQ(plugin().paramValue(kParamMasterVolume), 0.2f);
  EXPECT_GT(rms(render()), 1e-4);
  load(loud);
  EXPECT_FLOAT_EQ(plugin().paramValue(kParamMasterVolume), 0.6f);
  EXPECT_GT(rms(render()), 1e-4);
}

TEST_F(SaveAs, AfterAChunkLoadOrAResetNoLibraryPatchIsOverwritten) {
  const Place first{0, 0, 0};
  load(first);
  const std::string name = patchAt(first).name;
  const std::string originalFile = readBytes(fileOf(first));
  for (const char* how : {"chunk", "reset"}) {
    SCOPED_TRACE(how);
    hl::clearShownMessages();
    if (std::string(how) == "chunk") {
      // The host restores a session saved with the same patch, then changed on the panel.
      plugin().setParameterReal(kParamMasterVolume, 0.3f);
      const std::string chunk = plugintest::chunkText(plugin());
      load(first);
      plugintest::loadChunk(plugin(), chunk);
    } else {
      clickPanel("reset button");
    }
    idle();
    const int patchesBefore = patchCount();
    // Save opens Save As: the engine does not hold the current library patch.
    clickSave();
    ASSERT_EQ(canvas().modal(), &dialog());
    // The session patch carries the library patch's name; the same name and place save it
    // as a new patch beside it.
    type(dialog().nameEditor(), name);
    type(dialog().numberEditor(), "");
    click(dialog().okButton());
    EXPECT_EQ(canvas().modal(), nullptr);
    EXPECT_EQ(patchCount(), patchesBefore + 1);
    EXPECT_TRUE(readBytes(fileOf(first)) == originalFile) << "the library patch is untouched";
    load(first);
  }
}

TEST_F(SaveAs, ATakenNumberAsksAndReplaceClearsTheOldOccupantsSlot) {
  // The shipped library numbers its patches: program 5 belongs to a patch of group 0.
  const Place first{0, 0, 0};
  load(first);
  std::string occupant;
  {
    Quorvane_VST::PatchHold hold(plugin());
    ASSERT_NE(library().programMapEntry(4), nullptr);
    occupant = library().programMapEntry(4)->name;
  }
  const Place second = find(occupant);
  for (MessageAnswer answer : {MessageAnswer::Cancel, MessageAnswer::Ok}) {
    const std::string name = answer == MessageAnswer::Ok ? "Takes Five" : "Leaves Five";
    SCOPED_TRACE(name);
    hl::clearShownMessages();
    hl::scriptMessageAnswers({answer});
    clickSaveAs();
    type(dialog().nameEditor(), name);
    type(dialog().numberEditor(), "5");
    click(dialog().okButton());
    ASSERT_EQ(messages(), std::vector<std::string>{KVXSaveAsInternal::replaceQuestion(occupant, 5)});
    EXPECT_EQ(hl::shownMessages()[0].buttons, platform::MessageButtons::OkCancel);
    const Place added = find(name);
    ASSERT_GE(added.patch, 0);
    Quorvane_VST::PatchHold hold(plugin());
    if (answer == MessageAnswer::Cancel) {
      EXPECT_EQ(patchAt(added).programSlot, -1) << "a new patch without the number";
      EXPECT_EQ(library().programMapEntry(4), &patchAt(second));
    } else {
      EXPECT_EQ(patchAt(added).programSlot, 4);
      EXPECT_EQ(library().programMapEntry(4), &patchAt(added));
      EXPECT_EQ(patchAt(second).programSlot, -1) << "the old occupant gave the slot up";
      EXPECT_EQ(library().groups[second.group]->categories[second.category]->labels[second.patch], occupant)
          << "its label lost the number";
      EXPECT_EQ(library().groups[0]->categories[0]->labels[added.patch], "5: " + name);
    }
  }
  restart();
  const Place taker = find("Takes Five");
  Quorvane_VST::PatchHold hold(plugin());
  EXPECT_EQ(patchAt(second).programSlot, -1) << "the occupant's file was written without the slot";
  EXPECT_EQ(library().programMapEntry(4), &patchAt(taker));
}

TEST_F(SaveAs, AFailedAddStopsWithAMessageAndLeavesTheDialogOpen) {
  const Place first{0, 0, 0};
  load(first);
  const int patchesBefore = patchCount();
  // The category's list cannot be written: a folder stands where the file goes.
  const std::string list = path(listOf(first));
  std::filesystem::remove(list);
  std::filesystem::create_directories(list);
  clickSaveAs();
  type(dialog().nameEditor(), "Nowhere");
  type(dialog().numberEditor(), "");
  click(dialog().okButton());
  EXPECT_EQ(messages(), std::vector<std::string>{KVXSaveAsInternal::kPatchNotAddedMessage});
  EXPECT_EQ(canvas().modal(), &dialog()) << "the dialog stays open";
  EXPECT_EQ(patchCount(), patchesBefore);
  EXPECT_EQ(find("Nowhere").patch, -1);

  hl::clearShownMessages();
  type(dialog().nameEditor(), "   ");
  click(dialog().okButton());
  EXPECT_EQ(messages(), std::vector<std::string>{KVXSaveAsInternal::kBlankPatchMessage});
  EXPECT_EQ(canvas().modal(), &dialog());
  click(dialog().cancelButton());
  EXPECT_EQ(canvas().modal(), nullptr);
}

TEST_F(SaveAs, ALockedPatchIsNotUpdatedInPlace) {
  const Place first{0, 0, 0};
  load(first);
  plugin().lockPatch();
  const std::string file = readBytes(fileOf(first));
  plugin().setParameterReal(kParamMasterVolume, 0.2f);
  clickSave();
  EXPECT_EQ(messages(), std::vector<std::string>{kLockedPatchMessage});
  EXPECT_EQ(canvas().modal(), nullptr);
  hl::clearShownMessages();
  clickSaveAs();
  click(dialog().okButton());
  EXPECT_EQ(messages(), std::vector<std::string>{kLockedPatchMessage});
  EXPECT_EQ(canvas().modal(), &dialog());
  EXPECT_TRUE(readBytes(fileOf(first)) == file);
}

TEST_F(SaveAs, MenusFollowTheLibraryAndCancelRestoresTheSelection) {
  const Place first{0, 0, 0};
  load(first);
  clickSaveAs();
  ASSERT_GE(dialog().groupMenu()->strings().size(), 2u);
  // A dismissed menu keeps the group.
  window().queueMenuAnswer(0);
  click(dialog().groupMenu());
  EXPECT_EQ(dialog().groupMenu()->selected(), 0);
  {
    Quorvane_VST::PatchHold hold(plugin());
    EXPECT_EQ(library().currentGroupIndex(), 0);
  }
  // Choosing the second group selects it in the library and refills the categories.
  window().queueMenuAnswer(2);
  click(dialog().groupMenu());
  {
    Quorvane_VST::PatchHold hold(plugin());
    EXPECT_EQ(library().currentGroupIndex(), 1);
    EXPECT_EQ(dialog().categoryMenu()->strings(), library().getCategoryNames());
  }
  click(dialog().cancelButton());
  Quorvane_VST::PatchHold hold(plugin());
  EXPECT_EQ(library().currentGroupIndex(), 0);
  EXPECT_EQ(library().currentCategoryIndex(), 0);
  EXPECT_EQ(library().currentPatchIndex(), 0);
}

TEST_F(SaveAs, ChangingOnlyTheCategoryAddsACopyThere) {
  const Place first{0, 0, 0};
  load(first);
  const std::string name = patchAt(first).name;
  clickSaveAs();
  click(dialog().newCategoryButton());
  ASSERT_EQ(dialog().getChildPopup(), dialog().newCategoryPopup());
  EXPECT_EQ(dialog().newCategoryPopup()->promptLabel()->text(), "Please Enter The New Category Name:");
  type(dialog().newCategoryPopup()->editor(), "Copies");
  click(dialog().newCategoryPopup()->okButton());
  EXPECT_EQ(dialog().getChildPopup(), nullptr);
  EXPECT_EQ(dialog().categoryMenu()->strings().back(), "Copies");
  EXPECT_EQ(dialog().categoryMenu()->selected(), int(dialog().categoryMenu()->strings().size()) - 1);
  click(dialog().okButton());
  const Place copy = find(name);
  EXPECT_EQ(copy.group, 0);
  EXPECT_EQ(copy.category, 0) << "the original stays first";
  Quorvane_VST::PatchHold hold(plugin());
  const PatchCategory& copies = *library().groups[0]->categories.back();
  ASSERT_EQ(copies.patchCount(), 1);
  EXPECT_EQ(copies.patches[0]->name, name);
  EXPECT_EQ(library().currentPatch(), copies.patches[0].get());
}

TEST_F(SaveAs, NewCategoryAndNewGroupRefuseBlankAndExistingNames) {
  load({0, 0, 0});
  clickSaveAs();
  std::string existingCategory;
  {
    Quorvane_VST::PatchHold hold(plugin());
    existingCategory = library().getCategoryNames()[0];
  }
  const struct {
    const char* name;
    const char* message;
  } categories[] = {{"  ", KVXSaveAsInternal::kBlankCategoryMessage}};
  for (const auto& c : categories) {
    hl::clearShownMessages();
    click(dialog().newCategoryButton());
    type(dialog().newCategoryPopup()->editor(), c.name);
    window().key(platform::key::kEnter);
    idle();
    EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << '"' << c.name << '"';
  }
  hl::clearShownMessages();
  click(dialog().newCategoryButton());
  type(dialog().newCategoryPopup()->editor(), existingCategory);
  click(dialog().newCategoryPopup()->okButton());
  EXPECT_EQ(messages(), std::vector<std::string>{KVXSaveAsInternal::kCategoryExistsMessage});

  // New group: Tab alternates between the fields; a blank category name is refused.
  hl::clearShownMessages();
  click(dialog().newGroupButton());
  KVXNewGroupInternal& group = *dialog().newGroupPopup();
  ASSERT_EQ(dialog().getChildPopup(), &group);
  type(group.groupEditor(), "Mine");
  window().key(platform::key::kTab);
  EXPECT_TRUE(group.categoryEditor()->hasNativeBox());
  window().key(platform::key::kTab);
  EXPECT_TRUE(group.groupEditor()->hasNativeBox());
  click(group.okButton());
  EXPECT_EQ(messages(), std::vector<std::string>{KVXSaveAsInternal::kBlankGroupMessage});
  // Escape closes it without a word.
  hl::clearShownMessages();
  click(dialog().newGroupButton());
  window().key(platform::key::kEscape);
  idle();
  EXPECT_EQ(dialog().getChildPopup(), nullptr);
  EXPECT_TRUE(messages().empty());
  // A new group with its first category is made, selected and shown.
  click(dialog().newGroupButton());
  type(group.groupEditor(), "Mine");
  window().key(platform::key::kTab);
  ASSERT_TRUE(window().typeText("Firsts"));
  click(group.okButton());
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(dialog().groupMenu()->strings().back(), "Mine");
  EXPECT_EQ(dialog().categoryMenu()->strings(), std::vector<std::string>{"Firsts"});
  // Cancel keeps the group in the library; the selection comes back.
  click(dialog().cancelButton());
  Quorvane_VST::PatchHold hold(plugin());
  EXPECT_EQ(library().getGroupNames().back(), "Mine");
  EXPECT_EQ(library().currentGroupIndex(), 0);
}

// The one folder of "Recovered" (empty when there is none, or more than one).
std::filesystem::path recoveredBatch(const std::filesystem::path& data) {
  const auto root = data / PatchLibrary::kRecoveredFolder;
  if (!std::filesystem::is_directory(root)) return {};
  std::vector<std::filesystem::path> batches(std::filesystem::directory_iterator(root), {});
  return batches.size() == 1 ? batches[0] : std::filesystem::path{};
}

// A patchList that names fewer patches than its folder holds (cut short, or with a line of
// blanks): Save As of a new patch goes where the first unlisted file lies. That file, the
// user's "Acid Bass", is moved unchanged into "Recovered" and the user is told where, once;
// the new patch is saved.
TEST_F(SaveAs, ANewPatchNeverReplacesAFileItsListDoesNotName) {
  for (const char* list : {"Round Bass\r\nSub Bass\r\n", "Round Bass\r\n   \r\nSub Bass\r\n"}) {
    SCOPED_TRACE(list);
    stop();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    start();
    stop();
    const std::string acid = readBytes("0/0/2.kvx");
    ASSERT_NE(acid.find("Acid Bass"), std::string::npos);
    writeBytes("0/0/patchList", list);
    start();
    load({0, 0, 0});
    hl::clearShownMessages();
    clickSaveAs();
    type(dialog().nameEditor(), "Saved Beside");
    type(dialog().numberEditor(), "");
    click(dialog().okButton());
    const std::filesystem::path batch = recoveredBatch(folder_);
    ASSERT_FALSE(batch.empty());
    EXPECT_EQ(messages(), std::vector<std::string>{PatchLibrary::kRecoveredReport + batch.string() + "."});
    std::string kept;
    ASSERT_TRUE(platform::readBinaryFile((batch / "0/0/2.kvx").string(), kept));
    EXPECT_EQ(kept, acid);
    restart();
    EXPECT_EQ(find("Saved Beside").patch, 2);
  }
}

// An emptied groupList reads as one group "User" in folder 0; a New Group of Save As goes
// to folder 1, which holds the user's "Leads" with "Singing Lead". Everything in that folder
// is moved unchanged into "Recovered" before the new group is written there, the user is
// told where, once, and the patch is saved into the new group.
TEST_F(SaveAs, ANewGroupNeverReplacesAFolderItsListDoesNotName) {
  stop();
  const auto leads = qvtest::filesOf((folder_ / "1").string());
  ASSERT_NE(readBytes("1/0/0.kvx").find("Singing Lead"), std::string::npos);
  writeBytes("groupList", "");
  start();
  load({0, 0, 0});
  hl::clearShownMessages();
  clickSaveAs();
  click(dialog().newGroupButton());
  KVXNewGroupInternal& group = *dialog().newGroupPopup();
  type(group.groupEditor(), "Mine");
  window().key(platform::key::kTab);
  ASSERT_TRUE(window().typeText("First"));
  click(group.okButton());
  const std::filesystem::path batch = recoveredBatch(folder_);
  ASSERT_FALSE(batch.empty());
  EXPECT_EQ(messages(), std::vector<std::string>{PatchLibrary::kRecoveredReport + batch.string() + "."});
  EXPECT_EQ(qvtest::filesOf((batch / "1").string()), leads);
  type(dialog().nameEditor(), "Mine Too");
  type(dialog().numberEditor(), "");
  click(dialog().okButton());
  restart();
  EXPECT_EQ(find("Mine Too").group, 1);
  Quorvane_VST::PatchHold hold(plugin());
  EXPECT_EQ(library().getGroupNames(), (std::vector<std::string>{"User", "Mine"}));
}

// Another instance renamed a category of the group while the dialog was open: New Category
// is refused, and the user is told at once, once; a later Save says nothing more.
TEST_F(SaveAs, ANewCategoryRefusedForAnotherInstancesChangeSaysSoAtOnce) {
  load({0, 0, 0});
  clickSaveAs();
  {
    PatchLibrary other(path(""), '/');
    ASSERT_TRUE(other.renameCategory(0, 0, "Renamed Elsewhere"));
    ASSERT_TRUE(other.sync());
  }
  hl::clearShownMessages();
  click(dialog().newCategoryButton());
  type(dialog().newCategoryPopup()->editor(), "Fresh");
  click(dialog().newCategoryPopup()->okButton());
  EXPECT_EQ(messages(), std::vector<std::string>{PatchLibrary::kChangedElsewhere});
  EXPECT_EQ(dialog().categoryMenu()->strings()[0], "Renamed Elsewhere") << "the group as it is now";

  hl::clearShownMessages();
  click(dialog().cancelButton());
  load({0, 0, 0});
  clickSave();
  EXPECT_TRUE(messages().empty());
}

// While the dialog is open a program change would move the library's selection away from
// what its menus show: bank selects and program changes wait until it closes, however it
// closes.
TEST_F(SaveAs, ProgramChangesWaitWhileTheDialogIsOpen) {
  for (const char* how : {"ok", "cancel", "editor closed"}) {
    SCOPED_TRACE(how);
    clickSaveAs();
    EXPECT_TRUE(plugin().programChangeHold().holding());
    if (std::string(how) == "ok") {
      type(dialog().nameEditor(), "Waiting");
      click(dialog().okButton());
    } else if (std::string(how) == "cancel") {
      click(dialog().cancelButton());
    } else {
      instance->dispatch(effEditClose);
    }
    EXPECT_FALSE(plugin().programChangeHold().holding());
  }
}

// Save stores the sound only into the library patch it came from. After a lone bank select
// the selection names another group's patch; while a program change fades out (even one back
// to the patch that plays), or the reload of an empty slot after a bank select does, it names
// a patch the engine does not play yet.
// Save then offers Save As, Lock locks nothing, and every patch file stays as it was; once
// the change has been applied, Save stores into the patch it brought.
TEST_F(SaveAs, SaveAndLockReachOnlyThePatchTheSoundCameFrom) {
  const struct {
    const char* what;
    std::vector<plugintest::Midi> midi;
    int blocks;  // processed before Save
  } cases[] = {
      {"a lone bank select", {{0xB0, 0, 1}}, 2},
      {"a program change still fading", {{0xC0, 1, 0}}, 1},
      {"a program change back to the patch that plays, still fading", {{0xC0, 0, 0}}, 1},
      {"an empty slot's reload after a bank select, still fading", {{0xB0, 0, 1}, {0xC0, 100, 0}}, 1},
  };
  instance->dispatch(effMainsChanged, 0, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load({0, 0, 0});
    plugin().setParameterReal(kParamMasterVolume, 0.3f);  // the sound on the panel is no file's
    process(2);
    const auto before = files();
    plugintest::sendMidi(instance->effect(), c.midi);
    process(c.blocks);
    hl::clearShownMessages();
    clickSave();
    EXPECT_EQ(canvas().modal(), &dialog()) << "Save As is offered";
    EXPECT_EQ(dialog().nameEditor()->text(), patchAt({0, 0, 0}).name) << "on the patch the sound came from";
    click(dialog().cancelButton());
    clickPanel("lock button");
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(files() == before) << "no patch file changed";
    // The change ends; what it brought is what Save stores into.
    process(60);
    idle();
    clickSave();
    const bool bankOnly = c.midi.size() == 1 && c.midi[0].status == 0xB0;
    EXPECT_EQ(canvas().modal() == nullptr, !bankOnly)
        << (bankOnly ? "the bank's patch was never applied: Save As again" : "Save stores into the patch the change applied");
    if (canvas().modal()) click(dialog().cancelButton());
  }
}

// Save As against a disk that fails at each of its writes in turn (each file it writes, each
// rename it makes): afterwards the library in memory and every file on disk are as before,
// and the dialog says so and stays open; or the patch is saved whole and listed. Both for a
// new patch and for the patch updated in place.
TEST_F(SaveAs, AFailingDiskLeavesEverythingAsItWasOrTheWholePatch) {
  const Place first{0, 0, 0};
  const auto start = files();
  for (const bool asNew : {true, false}) {
    const std::string name = asNew ? "Saved Whole" : patchAt(first).name;
    // One save as a user makes it, the disk failing as asked (-1: not at all); true when saved.
    // `writes` and `renames` get the number of files OK wrote and of renames it made.
    long writes = 0, renames = 0;
    const auto saveAs = [&](int failingWrite, int failingRename) {
      restoreFiles(start);
      restart();
      load(first);
      plugin().setParameterReal(kParamMasterVolume, 0.3f);  // the sound no file holds yet
      const std::string memoryBefore = memory();
      hl::clearShownMessages();
      clickSaveAs();
      if (asNew) {
        type(dialog().nameEditor(), name);
        type(dialog().numberEditor(), "");
      } else {
        type(dialog().authorEditor(), "Someone Else");
      }
      if (failingWrite >= 0) hl::failFileWrites(failingWrite);
      if (failingRename >= 0) hl::failRenames(failingRename);
      const long writesBefore = hl::fileWrites(), renamesBefore = hl::renamesMade();
      click(dialog().okButton());
      writes = hl::fileWrites() - writesBefore;
      renames = hl::renamesMade() - renamesBefore;
      hl::failFileWrites(-1);
      hl::failRenamesAfter(-1);
      if (canvas().modal() == &dialog()) {
        EXPECT_FALSE(messages().empty()) << "the user is told";
        EXPECT_TRUE(memory() == memoryBefore) << "the library in memory is as it was";
        EXPECT_TRUE(files() == start) << "every file is as it was";
        click(dialog().cancelButton());
        return false;
      }
      const Place saved = find(name);
      EXPECT_EQ(saved.category, 0) << "the patch is listed";
      if (saved.patch < 0) return true;
      const std::string file = readBytes(fileOf(saved));
      EXPECT_NEAR(volumeIn(file), 0.3, 1e-6) << "its file holds the sound";
      EXPECT_EQ(file.find("Someone Else") != std::string::npos, !asNew);
      EXPECT_NE(readBytes(listOf(saved)).find(name), std::string::npos);
      return true;
    };
    SCOPED_TRACE(asNew ? "a new patch" : "in place");
    ASSERT_TRUE(saveAs(-1, -1));
    const long allWrites = writes, allRenames = renames;
    ASSERT_GT(allWrites, 0);
    ASSERT_GT(allRenames, 0);
    for (int n = 0; n < allWrites; ++n) {
      SCOPED_TRACE("write " + std::to_string(n) + " fails");
      saveAs(n, -1);
    }
    for (int n = 0; n < allRenames; ++n) {
      SCOPED_TRACE("rename " + std::to_string(n) + " fails");
      saveAs(-1, n);
    }
  }
  restoreFiles(start);
}

// One row of the table: the patch loaded before Save As (in place: the patch saved), the patch
// that holds the number, and whether the name is kept.
struct TakenNumber {
  const char* name;
  Place loaded, holder;
  bool inPlace;
};
// "Pads and Strings": Slow Pad, Warm Pad, ... and String Ensemble, ... each with a number.
constexpr Place kSlowPad{2, 0, 0}, kWarmPad{2, 0, 1}, kStringEnsemble{2, 1, 0};
const TakenNumber kTakenNumbers[] = {
    {"InPlaceHolderInAnEarlierCategory", kStringEnsemble, kSlowPad, true},
    {"InPlaceHolderInALaterCategory", kSlowPad, kStringEnsemble, true},
    {"InPlaceHolderEarlierInItsCategory", kWarmPad, kSlowPad, true},
    {"InPlaceHolderLaterInItsCategory", kSlowPad, kWarmPad, true},
    {"NewHolderInAnEarlierCategory", kStringEnsemble, kSlowPad, false},
    {"NewHolderInALaterCategory", kSlowPad, kStringEnsemble, false},
    {"NewHolderInItsCategory", kWarmPad, kSlowPad, false},
};

void PrintTo(const TakenNumber& row, std::ostream* out) { *out << row.name; }

class SaveAsTakenNumber : public SaveAs, public ::testing::WithParamInterface<TakenNumber> {};

INSTANTIATE_TEST_SUITE_P(Rows, SaveAsTakenNumber, ::testing::ValuesIn(kTakenNumbers),
                         [](const auto& info) { return std::string(info.param.name); });

// Save As with the MIDI Patch Number another patch of the group holds, the replace question
// answered OK, as a user makes it: in place (the name kept in the loaded patch's category, so
// the dialog updates that patch) and as a new patch, the holder in an earlier or a later
// category or in the same one; made, against a disk that fails at each file it writes and at
// each rename (alone, and with every rename after it), and refused because another instance
// changed the category meanwhile. The number is with the saved patch exactly when the save is
// made, else with its holder: in memory (the program map, both patches' numbers, the label
// that shows it), after a later write of the whole library, and in an instance that reads the
// disk anew; program change N plays whichever holds it.
TEST_P(SaveAsTakenNumber, ATakenNumberStaysWithItsPatchUnlessTheSaveIsMade) {
  const TakenNumber& row = GetParam();
  const std::string holder = patchAt(row.holder).name;
  const int32_t slot = patchAt(row.holder).programSlot;
  const std::string taker = row.inPlace ? patchAt(row.loaded).name : "Taker";
  const int32_t takersSlot = row.inPlace ? patchAt(row.loaded).programSlot : -1;
  ASSERT_GE(slot, 0);
  ASSERT_NE(slot, takersSlot);
  const auto start = files();
  // Who holds the number, and program change N plays: the taker exactly when saved.
  const auto numberIsWith = [&](bool saved) {
    plugintest::sendMidi(instance->effect(), {{0xB0, 0, 2}, {0xC0, static_cast<uint8_t>(slot), 0}});
    process(30);
    idle();
    EXPECT_EQ(instance->text(effGetProgramName), saved ? taker : holder);
    const Place h = find(holder), t = find(taker);
    ASSERT_GE(h.patch, 0) << "the holder is in the library";
    EXPECT_EQ(t.patch >= 0, saved || row.inPlace) << "the taker is in the library";
    Quorvane_VST::PatchHold hold(plugin());
    EXPECT_EQ(patchAt(h).programSlot, saved ? -1 : slot) << holder;
    if (t.patch >= 0) {
      EXPECT_EQ(patchAt(t).programSlot, saved ? slot : takersSlot) << taker;
    }
    const Place with = saved ? t : h;
    if (with.patch < 0) return;
    EXPECT_EQ(library().programMapEntry(slot), &patchAt(with));
    EXPECT_EQ(library().groups[with.group]->categories[with.category]->labels[with.patch],
              std::to_string(slot + 1) + ": " + (saved ? taker : holder));
  };
  long writes = 0, renames = 0;
  // One Save As taking the number, the fault made just before OK; true when saved.
  const auto saveAs = [&](const std::function<void()>& fault) -> bool {
    restoreFiles(start);
    restart();
    load(row.loaded);
    hl::clearShownMessages();
    clickSaveAs();
    if (!row.inPlace) type(dialog().nameEditor(), taker);
    type(dialog().numberEditor(), std::to_string(slot + 1));
    hl::scriptMessageAnswers({MessageAnswer::Ok});  // the holder gives the number up
    fault();
    const long writesBefore = hl::fileWrites(), renamesBefore = hl::renamesMade();
    click(dialog().okButton());
    writes = hl::fileWrites() - writesBefore;
    renames = hl::renamesMade() - renamesBefore;
    hl::failFileWrites(-1);
    hl::failRenames(-1);
    const bool saved = canvas().modal() != &dialog();
    if (!saved) {
      EXPECT_GT(messages().size(), 1u) << "the user is told";
      click(dialog().cancelButton());
    }
    {
      SCOPED_TRACE("in memory");
      numberIsWith(saved);
    }
    {
      SCOPED_TRACE("after a later write of the whole library");
      {
        Quorvane_VST::PatchHold hold(plugin());
        library().setDirty(1);
        EXPECT_TRUE(library().sync());
      }
      numberIsWith(saved);
    }
    {
      SCOPED_TRACE("read from disk");
      restart();
      numberIsWith(saved);
    }
    return saved;
  };
  ASSERT_TRUE(saveAs([] {})) << "the save is made";
  const long allWrites = writes, allRenames = renames;
  ASSERT_GT(allWrites, 1);
  ASSERT_GT(allRenames, 1);
  for (long n = 0; n < allWrites; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " fails");
    EXPECT_FALSE(saveAs([n] { hl::failFileWrites(static_cast<int>(n)); }));
  }
  for (long n = 0; n < allRenames; ++n) {
    SCOPED_TRACE("rename " + std::to_string(n) + " fails");
    EXPECT_FALSE(saveAs([n] { hl::failRenames(static_cast<int>(n)); }));
  }
  // The disk takes nothing back either: the write's journal stays, and the next write (or
  // start) finishes it. Saved when the write had committed, and then the user is told that it
  // waits; not saved when it had not.
  bool savedBefore = false, everSaved = false;
  for (long n = 0; n < allRenames; ++n) {
    SCOPED_TRACE("rename " + std::to_string(n) + " and every later one fail");
    const bool saved = saveAs([n] { hl::failRenames(static_cast<int>(n), -1); });
    EXPECT_FALSE(savedBefore && !saved) << "a failure later in the write saves no less";
    if (saved) {
      const auto said = messages();
      EXPECT_EQ(std::count(said.begin(), said.end(), PatchLibrary::kWriteUnfinished), 1);
    }
    savedBefore = saved;
    everSaved = everSaved || saved;
  }
  EXPECT_TRUE(everSaved) << "the last move into place fails after the commit";
  {
    SCOPED_TRACE("another instance changed the category");
    EXPECT_FALSE(saveAs([&] {
      PatchLibrary other(path(""), '/');
      ASSERT_TRUE(other.renamePatch(row.loaded.group, row.loaded.category, 3, "Renamed Elsewhere"));
      ASSERT_TRUE(other.sync());
    }));
    const auto said = messages();
    EXPECT_EQ(std::count(said.begin(), said.end(), PatchLibrary::kChangedElsewhere), 1) << "the library was read again";
    EXPECT_EQ(std::count(said.begin(), said.end(), PatchLibrary::kChangedElsewhereKept), 0);
  }
  restoreFiles(start);
}

}  // namespace
