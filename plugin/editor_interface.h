// The editor's one view of the plug-in: its parameters with their texts, the display values,
// the keys held and played, the panel keyboard and buttons, and the patch library under the
// plug-in's patch lock. Each member names the thread it belongs to.
//
// The editor object itself derives from ParameterEditor, which the plug-in tells of every
// parameter change on whatever thread made it, the audio thread included.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "params/display_values.h"
#include "params/midimap_entry.h"
#include "params/param_flags.h"
#include "plugin/aeffeditor.h"
#include "plugin/published_keys.h"

class Patch;
class PatchLibrary;
class Quorvane_VSTEdit;

// An editor that shows parameter values.
class ParameterEditor : public AEffEditor {
 public:
  using AEffEditor::AEffEditor;

  // Called by the plug-in after every parameter change, with the normalised value it now
  // holds, on the thread that made the change: the host's threads, the GUI thread and the
  // audio thread (MIDI controllers through the map). It must be wait-free: no lock, no
  // allocation, no window call. This one marks the parameter changed; the GUI thread takes
  // the marks on its timer (takeChangedParameters) and redraws.
  virtual void setParameter(int32_t index, float normalised) {
    (void)normalised;
    changed_.mark(index);
  }

 protected:
  // GUI thread: fn(index) for every parameter changed since the last call, ascending.
  template <typename Fn>
  void takeChangedParameters(Fn&& fn) {
    changed_.take(fn);
  }

 private:
  ParamFlags changed_;
};

class EditorInterface {
  struct Held;  // the patch lock taken by a PatchHold

 public:
  explicit EditorInterface(Quorvane_VSTEdit& plugin) : plugin_(plugin) {}

  // --- Parameters 1..178 (others: 0, empty texts, ignored) ---

  // The stored value, normalised 0..1. Any thread.
  float getParameter(int index) const;
  // A panel edit as the host sees it: beginEdit when a control is grabbed, setParameter for
  // each move (stored, routed at the audio thread's next block, the host told), endEdit
  // when it is let go. GUI thread.
  void beginEdit(int index);
  void setParameter(int index, float normalised);
  void endEdit(int index);
  // A plain value set from the panel (stored and routed; the host is not told). GUI thread.
  void setParameterReal(int index, float plain);
  // The name (at most 51 characters), the unit label and the display text (at most 8 each)
  // the host sees. Any thread.
  std::string parameterName(int index) const;
  std::string parameterLabel(int index) const;
  std::string parameterDisplay(int index) const;

  // --- What the engine and the notes show ---

  // The engine's display value; 0 for an index outside DisplayValue. Any thread.
  float displayValue(int which) const;
  // The held keys and each voice context's key, as the audio thread published them at the
  // end of its last block (or the host's thread while no audio runs). Any thread.
  KeySnapshot keys() const;

  // --- The panel keyboard and buttons (GUI thread; played at the audio thread's next sample) ---

  void playNote(int key, int velocity);
  void triggerEnvelopes(bool pressed);
  void setPortamento(bool pressed);

  // --- MIDI maps, beat settings and tunings (GUI thread) ---

  // The stored plain value of a parameter (beat settings and offsets); 0 outside 1..178.
  float parameterValue(int index) const;
  // A copy of the map's first entry of a parameter; false when it has none.
  bool midiMapEntry(int parameter, MidiMapEntry& out) const;
  // Stores a whole entry as the map editor gives it: the parameter's first entry takes
  // exactly its sources (keep mask 0); a parameter without an entry gains one.
  void setMidiMapEntry(const MidiMapEntry& entry);
  // The names of the map files, and the map loaded or saved last (index and name).
  std::vector<std::string> midiMapNames() const;
  int currentMidiMapIndex() const;
  std::string currentMidiMapName() const;
  // Makes map `index` the current one and reads its file; false when it does not open.
  bool loadMidiMap(int index);
  // Saves the map under a name (over the file of that name, or as a new one the list file
  // gains); false, nothing written, for a blank name or a file that cannot be written.
  bool saveMidiMap(const std::string& name);
  // Applies tuning file `index` over the keyboard's tuning; false when it does not open
  // or is refused.
  bool loadTuning(int index);

  // --- The patch library ---

  // Loads the library's current patch: held notes are released, the output fades out, the
  // patch is applied and the output fades back in. Waits for the fade (at most about 5 s;
  // not at all while no audio runs). GUI thread.
  void loadLibraryPatch();
  // While on, MIDI bank selects and program changes wait and are played when it goes off,
  // so the library does not change under a dialog that edits it. GUI thread.
  void holdProgramChanges(bool on);

  // The plug-in's patch lock, the one every patch change, getChunk and setChunk take: while
  // a hold lives, the editor alone reads and edits the library's tree, selection and
  // records. Taking it waits for a patch change another thread is applying (never for the
  // audio thread). GUI thread; never kept across idle calls, so never across a message box,
  // question, file dialog or pop-up menu either (the host idles from inside their loops):
  // what the library has to say (PatchLibrary::takeMessages) is shown after the hold.
  // A hold made while another hold of this editor lives shares that one.
  class PatchHold {
   public:
    explicit PatchHold(EditorInterface& editor);
    // Takes the lock only when no other holder has it now (the canvas's idle, which never
    // waits): held() tells.
    PatchHold(EditorInterface& editor, std::try_to_lock_t);
    ~PatchHold();
    PatchHold(const PatchHold&) = delete;
    PatchHold& operator=(const PatchHold&) = delete;
    bool held() const;
    // The library; null when the plug-in has none (it is then silent) or the lock was not
    // taken.
    PatchLibrary* library() const;
    // The engine's patch is no longer in the library: Save goes through Save As.
    void markEngineOutsideLibrary();
    // The engine's sound came from the library's current patch (applied, not merely
    // selected) and no patch change is under way: Save may store it there.
    bool enginePlaysCurrentPatch() const;
    // Save As in place: the engine's state with the author, date, notes, show-notes flag and
    // program slot of `form` into `target`, the current library patch, and its file written;
    // the engine then holds that patch (Save writes it again). False, with the record, its
    // label and the program map as they were, when the file could not be written. slotHolder,
    // the patch that held the slot `form` takes, gives it up in the same write, or keeps it.
    bool storeEngine(Patch& target, const Patch& form, Patch* slotHolder = nullptr);
    // Save As as a new patch of the current category: `form`'s name, texts, flag and slot
    // with the engine's state, written whole and made current; the engine then holds it.
    // Null, with the library and the disk as they were, when it could not be written.
    // slotHolder as for storeEngine.
    Patch* storeEngineAsNew(const Patch& form, Patch* slotHolder = nullptr);
    // Save: the engine's state into the library's current patch and its file written. False,
    // with the library and the disk as they were, when the file cannot be written, and when
    // the engine does not play that patch or it is locked.
    bool saveCurrentPatch();

   private:
    EditorInterface& editor_;
    std::unique_ptr<Held> own_;  // null when this hold shares an outer one
  };

  // An event or a box of the editor is being handled: the plug-in object stays until the last
  // one has ended, should the host unload it (effClose) from inside a box meanwhile. The
  // endUse that ends the last use of an unloaded plug-in deletes it with its editor, this
  // interface included: its caller then touches nothing of them. GUI thread.
  void beginUse();
  void endUse();

  // A message box, question, file dialog or pop-up menu is about to run its modal loop on the
  // GUI thread. The host's calls from inside the loop take the patch lock, so a box shown
  // while this thread holds it would wait for itself: in debug and test builds, a failed
  // assertion.
  static void beforeModalLoop();

 private:
  Quorvane_VSTEdit& plugin_;
  Held* held_ = nullptr;  // the hold of this editor in force now
};
