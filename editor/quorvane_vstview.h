// The panel view of one open editor: the canvas with every control of the 1010 x 623 panel
// built from the geometry tables, the logo button's menu, the about box, the panel buttons'
// actions and the bridge the canvas talks to the plug-in through. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editor/patch_menus.h"
#include "editor/quorvane_keyboard.h"
#include "editor/kvx_dialogs.h"
#include "gui/canvas_plugin.h"
#include "gui/kvxinternalpopup.h"
#include "plugin/editor_interface.h"

class CAUGuiButton;
class CAUGuiCanvas;
class CAUGuiGraphic;
class CAUGuiPane;
class CanvasWindowLink;
class KVXPatchManagerInternal;
class KVXSaveAsInternal;
class KVXMidiMapInternals;
class KVXTextCtrl;
class Quorvane_Cable;
class Quorvane_VSTEdit;
namespace platform {
class PopupMenu;
class Window;
}  // namespace platform

// The menu behind the logo button: ten items, "Show Control Tips" (10) checked at first.
class LogoMenu {
 public:
  enum Item : int {
    kAbout = 1,
    kLoadMidiMap = 3,
    kSaveMidiMap = 4,
    kLoadMicrotuning = 6,
    kMidiBeat = 8,
    kShowTips = 10,
  };
  static constexpr int kItemCount = 10;  // separators included

  LogoMenu();
  ~LogoMenu();
  // Shows the menu at the screen point and returns the chosen id, 0 when dismissed;
  // choosing item 10 toggles its check mark.
  int track(platform::Window& owner, int16_t screenX, int16_t screenY);
  bool tipsChecked() const;
  platform::PopupMenu* menu() const { return menu_.get(); }

 private:
  std::unique_ptr<platform::PopupMenu> menu_;
};

// The about box: eleven lines over "aboutBack.png"; a button release on it or any key
// closes it.
class KVXAboutBox : public KVXInternalPopup {
 public:
  static constexpr int kLineCount = 11;
  KVXAboutBox(CAUGuiCanvas* canvas, const GuiRect& rect, CAUGuiGraphic* background, CAUGuiCtrl* covered);
  int mouseUp(GuiPoint p, bool altDown, bool ctrlDown) override;
  int keyDown(uint8_t key, int modifiers) override;
  int close();
  // The text of line 1..11.
  static const char* lineText(int line);
};

// What Save does with the state it finds, in the order it tests it: a sound that does not
// come from the current patch (or a change under way) goes through Save As.
enum class SaveDecision { SaveAs, RefuseLocked, Save };
SaveDecision decideSave(bool enginePlaysCurrentPatch, bool locked);
inline constexpr const char* kMapNotLoadedMessage = "The MIDI map file could not be read.";
inline constexpr const char* kMapNotSavedMessage = "The MIDI map could not be saved.";
inline constexpr const char* kLockedPatchMessage =
    "This patch is currently locked.  It must be unlocked in order to save it.";
inline constexpr const char* kPatchNotSavedMessage =
    "The patch could not be saved: its file could not be written. The sound on the panel is kept, and the library "
    "and its files are as they were.";

class Quorvane_VSTView : private CanvasPlugin,
                         public KVXLoadMidiMapHandler,
                         public KVXSaveMidiMapHandler,
                         public KVXMidiBeatHandler,
                         public KVXTuningsHandler {
 public:
  Quorvane_VSTView(Quorvane_VSTEdit& plugin, platform::Window* window, int* width, int* height);
  ~Quorvane_VSTView() override;
  Quorvane_VSTView(const Quorvane_VSTView&) = delete;
  Quorvane_VSTView& operator=(const Quorvane_VSTView&) = delete;

  // Builds the whole panel at the canvas origin (x, y) and loads every control from the
  // plug-in's current values without reporting anything back.
  virtual void buildPanel(float x, float y);

  // A parameter's normalised value as the plug-in now holds it: the bound control (both
  // for Master Bypass) moves; a jack re-points its cord. GUI thread.
  void hostValue(int32_t index, float normalised);
  void idle();
  // The editor closes (the view may outlive it while a box of its own is up): the canvas's
  // boxes answer that it closed, and the patch manager and save as end as by Cancel.
  void close();

  // The two Master Bypass controls show the one that changed.
  void syncBypassPair(CAUGuiButton* changed);
  // Panel button actions.
  void logoButton();
  void saveButton();
  void saveAsButton();
  void patchManagerButton();
  void resetButton();
  // Shows what the library had to say about the last change (after the hold that made it).
  void showLibraryMessages();

  CAUGuiCanvas* canvas() const { return canvas_.get(); }
  CAUGuiPane* pane() const { return pane_; }
  CAUGuiButton* bypassSwitch() const { return bypassSwitch_; }
  CAUGuiButton* powerLight() const { return powerLight_; }
  KVXAboutBox* aboutBox() const { return aboutBox_.get(); }
  KVXPatchManagerInternal* patchManager() const { return patchManager_.get(); }
  KVXSaveAsInternal* saveAsDialog() const { return saveAs_.get(); }
  KVXMidiMapInternals* midiMapEditor() const { return midiMapEditor_.get(); }
  KVXLoadMidiMapInternal* loadMidiMapDialog() const { return loadMidiMap_.get(); }
  KVXSaveMidiMapInternal* saveMidiMapDialog() const { return saveMidiMap_.get(); }
  KVXMidiBeatInternal* midiBeatDialog() const { return midiBeat_.get(); }
  KVXTuningsInternal* tuningsDialog() const { return tunings_.get(); }
  int currentTuningIndex() const { return currentTuning_; }

  // What OK in the map, beat and tuning dialogs does.
  void onMidiMapChosen(KVXLoadMidiMapInternal* dialog) override;
  void onMidiMapNamed(KVXSaveMidiMapInternal* dialog) override;
  void onMidiBeatSet(KVXMidiBeatInternal* dialog) override;
  void onTuningChosen(KVXTuningsInternal* dialog) override;

  LogoMenu* logoMenu() const { return logoMenu_.get(); }
  Quorvane_Cable* jack(int jackIndex) const;  // 1..89
  Quorvane_Keyboard* keyboard() const { return keyboard_; }
  PatchMenu* patchMenu(int level) const { return level >= 0 && level < 3 ? patchMenus_[level] : nullptr; }
  VoicesMenu* voicesMenu() const { return voicesMenu_; }
  bool showTips() const { return showTips_; }
  // The plug-in through its editor interface; the patch buttons use the plug-in itself.
  EditorInterface& editor() { return editor_; }
  Quorvane_VSTEdit& plugin() const { return plugin_; }

 private:
  // The plug-in as the canvas sees it.
  void setParameterAutomated(int32_t index, float normalised) override;
  float getParameter(int32_t index) override;
  void beginEdit(int32_t index) override;
  void endEdit(int32_t index) override;
  float meterValue(int index) override;
  void beginUse() override;
  void endUse() override;
  void beforeModalLoop() override;
  bool tryReadingLibrary(const std::function<void()>& read) override;
  double meterClockHz() const override;
  double sampleRate() const override;
  const void* currentPatch() override;
  bool currentPatchLocked() override;
  bool currentPatchNotes(std::string& notes) override;
  const MidiMapEntry* midiMapEntry(int32_t index) override;
  void setMidiMapEntry(const MidiMapEntry& entry) override;

  CAUGuiGraphic* image(const char* name) const;
  void addPopups();
  void openLogoMenuDialog(int id);
  void addFixedControls();
  void addBoundControls();
  void addJacks();
  void loadFromPlugin();

  Quorvane_VSTEdit& plugin_;
  EditorInterface editor_;
  EditorPanelKeys panelKeys_{editor_};
  EditorPatchChooser patchChooser_{editor_};
  platform::Window* window_;
  bool showTips_ = false;
  std::unique_ptr<CAUGuiCanvas> canvas_;
  std::unique_ptr<CanvasWindowLink> link_;
  std::unique_ptr<LogoMenu> logoMenu_;
  std::unique_ptr<KVXAboutBox> aboutBox_;
  std::unique_ptr<KVXPatchManagerInternal> patchManager_;
  std::unique_ptr<KVXSaveAsInternal> saveAs_;
  std::unique_ptr<KVXMidiBeatInternal> midiBeat_;
  std::unique_ptr<KVXMidiMapInternals> midiMapEditor_;
  std::unique_ptr<KVXLoadMidiMapInternal> loadMidiMap_;
  std::unique_ptr<KVXSaveMidiMapInternal> saveMidiMap_;
  std::unique_ptr<KVXTuningsInternal> tunings_;
  int currentTuning_ = 0;
  // The entry midiMapEntry last handed to the canvas.
  MidiMapEntry shownEntry_{};
  CAUGuiPane* pane_ = nullptr;
  CAUGuiButton* bypassSwitch_ = nullptr;
  CAUGuiButton* powerLight_ = nullptr;
  CAUGuiButton* logoButton_ = nullptr;
  Quorvane_Keyboard* keyboard_ = nullptr;
  PatchMenu* patchMenus_[3] = {};  // by level
  VoicesMenu* voicesMenu_ = nullptr;
  CAUGuiGraphic* images_[29] = {};  // the shared images, in creation order
};
