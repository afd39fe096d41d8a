// The patch library: groups of categories of patches kept in the data folder, the reset and
// session patches, archives (export, import, clipboard), the selection and the per-group
// tables of MIDI program numbers.
//
// Threads. The library has no lock of its own. Every function not marked "audio thread" is
// called under the plug-in's patch lock (Quorvane_VST::PatchHold), on whichever thread holds
// it: the host's threads for getChunk, setChunk and patch changes, the GUI thread for the
// editor's tree edits, selections and the idle work, the constructing thread at start-up.
// Holding the lock, one thread at a time reads and changes the tree, the selection and the
// records. The functions marked "audio thread" take no lock and never block, allocate or
// free: they read the published program snapshot and a few atomic words, except
// audioTakeSelection, which the audio thread calls only while it holds the plug-in's patch
// state in place of the patch lock.
//
// Record lifetime. A Patch taken out of the tree (removal, revert) is not freed at once: it
// is retired, and reclaim() frees retired records only when
//   - the caller says no patch change it started is pending (GUI, chunk, reset changes),
//   - the audio thread has released the record of its last program change
//     (audioReleaseProgram) and the GUI thread has applied its selection request,
//   - and the audio thread no longer reads a program table published before the retirement.
// The plug-in calls reclaim() from its idle work.
//
// Messages. The library shows no message box (see library/library_messages.h): what its
// operations have to say waits in a list that the caller takes with takeMessages() after it
// has let go of the patch lock, and shows.
//
// Other instances. Every instance of every process that uses the data folder keeps its own
// library in memory. A change that writes the folder holds the folder's lock
// (platform::FolderLock) while it reads what it builds on and writes; before it writes a list
// or a patch file it compares what is on disk with what it last saw (the stamps). Entries
// another instance appended to a list are taken into this library first and kept; a list or
// patch file it would write that another instance changed otherwise refuses the change
// ("changed elsewhere") and nothing is written; so is one that carries a patch's record (a
// copy, a move, a patch taken out) whose file another instance changed since. A write of
// several changes records them in a journal first (JournaledWrite): a write that fails takes
// itself back, and one a crash cut short is completed or undone by the next hold of the lock
// of any instance, before anything is read or written under it. While a journal cannot be
// finished (no lock, or one the library cannot read or carry out), nothing is written and
// the tree is not read: a stand-in of one empty group takes its place, and the user is told
// once what the library waits for.
//
// What a write changes. Only a patch file whose record changed and a list whose names changed
// are written; an entry that changes its position moves (a rename of its file or folder, which
// takes what is inside along). The library never writes over, nor removes, what it did not
// read as the entry it writes: whatever stands where an entry goes, and the files of entries
// taken out of the tree, are moved into kRecoveredFolder (the first with a report).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/library_messages.h"
#include "library/name_list.h"
#include "library/patch.h"
#include "library/patch_group.h"
#include "library/program_snapshot.h"

namespace platform {
class FolderLock;
}

class PatchLibrary {
 public:
  // Under one hold of the folder's lock: creates the data folder tree when missing, finishes a
  // write cut short, installs "defaultLibrary" and "kreset.kvx" from the plug-in's resources
  // when missing, reads the reset and session patches and the tree (the first start installs
  // it), removes the temporaries writes cut short left and moves what one set aside, whose
  // journal is gone, into kRecoveredFolder. The library always ends with at least one group
  // holding one category; what it has to say is one message.
  PatchLibrary(std::string dataFolder, char separator);
  ~PatchLibrary();
  PatchLibrary(const PatchLibrary&) = delete;
  PatchLibrary& operator=(const PatchLibrary&) = delete;

  // ---- Messages (library_dump.cpp) ----
  // What the operations since the last call had for the user, in order; the list is left
  // empty. Caller: the one that held the patch lock, after letting go of it.
  LibraryMessages takeMessages();

  // ---- Tree (library_tree.cpp) ----
  // Builds the tree from groupList, once a write cut short is finished (else the stand-in of a
  // library that cannot be read); only when groupList is missing, installs "defaultLibrary"
  // (installShippedLibrary). A groupList that is there but cannot be read is reported and
  // leaves the folder untouched: nothing is written to it until it can be read. Lists below
  // it that cannot be read are reported in one message. The library then holds at least one
  // group with one category (a fallback group or category takes what lies in its folder on
  // disk).
  void readGroupList();
  // 0 refused (empty name, or not written), 1 added (not made current), 2 the name exists:
  // that group is made current. The new group, its list and its category's list are
  // written with groupList.
  int addGroup(const std::string& groupName, const std::string& firstCategoryName);
  // A new category of the group (a group of this library), written with its group's list:
  // 0 refused (empty name, or not written), 1 added, 2 the name exists.
  int addCategory(PatchGroup& group, const std::string& name);
  // A new patch in the current category, written with its list and made current; null when
  // refused or not written. Its number is its position in the list as it is on disk.
  Patch* addPatch(const std::string& name, const std::string& author, const std::string& date,
                  const std::string& notes, int32_t showNotes, int32_t programSlot);
  // The same for a whole record: its name, texts, show-notes flag, program slot, parameters,
  // MIDI-map entries and beat settings. The file is in place before the list names it, so a
  // write that fails leaves the library and the disk as they were (null), never a listed
  // patch without its sound.
  //
  // slotHolder, a patch of the current group that holds the program slot the record takes,
  // gives it up in the same write: its slot is taken before the new patch is added, its file
  // and the new patch's change together, or neither does, and when nothing was saved it holds
  // the slot as before, on disk and in memory.
  Patch* addPatch(const Patch& record, Patch* slotHolder = nullptr);
  // Writes a patch of the tree (marked dirty) to its file. False when refused or not
  // written (reported); true also when the write is to be completed by the next start (its
  // record is then what the disk will hold). When another instance changed the library
  // meanwhile, the library is read again where nothing else of this instance waits to be
  // written, so that the same change can be tried again on what is there.
  bool writePatch(Patch& patch);
  // The same for a patch that takes program slot `slot` (-1: none) of its group, as Save As
  // stores a patch in place. slotHolder, the patch of that group that holds the slot, gives it
  // up in the same write: what both held is recorded and the holder's slot taken before the
  // patch takes it, so that no program map built in between takes it from either; both files
  // change together, or neither does. When the patch was not saved, the patch's slot and then
  // the holder's are given back: both hold what they held before, on disk and in memory.
  bool writePatch(Patch& patch, int32_t slot, Patch* slotHolder);
  // Whether the last refusal of addGroup, addCategory, addPatch, writePatch or
  // copyToClipboard came from another instance (its change, or its write in progress): the
  // library has reported that, and read itself again where it could; other refusals (a name,
  // a file that cannot be written) are the caller's to report.
  bool refusedForAnotherInstance() const { return refusedForAnotherInstance_; }
  // Writes what changed: every dirty patch, every list that differs from the disk, parents
  // before children, each file in full to its temporary before the first is renamed. On a
  // failure reports it (sync error, or another instance changed the library), keeps the
  // marks of what is not on disk and returns false.
  bool sync();
  // Drops the tree and reads it again when anything is dirty.
  void revert();
  bool hasGroupName(const std::string& name) const;
  void setDirty(int32_t mark);
  bool isDirty() const;

  // Removal and reordering for the patch manager. Indexes are checked; the affected
  // containers are marked dirty so the next sync writes everything under its new number.
  bool removeGroup(int group);
  bool removeCategory(int group, int category);
  bool removePatch(int group, int category, int patch);
  bool moveGroup(int from, int to);
  bool moveCategory(int group, int from, int to);
  bool movePatch(int group, int category, int from, int to);

  // ---- Patch manager edits (library_manager.cpp) ----
  // Renames a group, category or patch of the tree. The name is trimmed and cut to
  // kMaxEntryNameLength characters; a blank name or an index that names nothing is refused
  // (false). What holds the name is marked dirty (the list of the container, and for a
  // patch its file) so that the next sync writes it.
  bool renameGroup(int group, const std::string& name);
  bool renameCategory(int group, int category, const std::string& name);
  bool renamePatch(int group, int category, int patch, const std::string& name);
  // Whether the record is one of the tree's patches now (compared by identity only).
  bool containsPatch(const Patch* patch) const;
  // The tree's record of the file and name of a record read before (one a reading of the
  // library again took out of the tree, and retired); null when the tree has none.
  Patch* recordOfSameFile(const Patch& before) const;
  // sync() with a rescue archive of the whole library written first, once the sync knows it
  // changes the disk, at rescuePath or, when something is there (a rescue archive kept
  // before), at the first free "<name> 1.kvx", "<name> 2.kvx", ... beside it; archivePath
  // tells where. When the archive cannot be written, or the sync fails before it changed
  // anything, nothing is synced (the disk is untouched); when the sync fails half-way the
  // archive stays and holds every patch of the library; else this sync's own archive is
  // removed, and no other. ChangedElsewhere: another instance changed what this one would
  // write; nothing was written, the edits stay in memory and the caller tells the user (not
  // reported here).
  enum class SafeSyncResult { Synced, NothingWritten, RescueKept, ChangedElsewhere };
  SafeSyncResult syncWithRescue(const std::string& rescuePath, std::string* archivePath = nullptr);
  static constexpr std::size_t kMaxEntryNameLength = kMaxListNameLength;

  // ---- Archives (library_dump.cpp) ----
  // Writes the selection as a dump and reports it. Returns the dump's kind (0 groups,
  // 1 categories, 2 patches), or -1 when nothing was written (selection error, write error).
  int writeDump(const std::string& path, std::vector<int> groupIndexes,
                std::vector<int> categoryIndexes, std::vector<int> patchIndexes,
                bool clipboard);
  // The archive text of the groups (indexes checked by the caller).
  std::string groupsDump(const std::vector<int>& groupIndexes) const;
  // Adds a dump's content as new groups. Returns the number of groups added.
  int importDump(const std::string& path, bool quiet);
  // Adds one group from a group block's text; returns the rest of the text after it.
  std::string_view importGroupDump(std::string_view text);
  // Pastes the clipboard dump into the library (type 0), into the group (type 1) or into
  // the category of that group (type 2). Returns the number of items added, -1 when the
  // indexes name nothing.
  int pasteDump(const std::string& path, int clipboardType, int groupIndex, int categoryIndex);
  std::string clipboardPath() const { return folder + "clipboard"; }
  std::string clipboardTypePath() const { return folder + "clipboardtype"; }
  // Copies the selection to the clipboard: its dump into "clipboard" and its kind into
  // "clipboardtype" (one decimal integer, no line break), together under the folder's lock,
  // and reports it as writeDump does. Returns the kind, or -1 when the two were not written
  // whole (selection error, write error, the lock did not come, a write left to its journal,
  // which is reported as such), or when another instance changed the file of a patch the
  // selection holds since this library read it: that is refused as another instance's change
  // of a list is (reportRefusal), and nothing is written.
  int copyToClipboard(const std::vector<int>& groupIndexes, const std::vector<int>& categoryIndexes,
                      const std::vector<int>& patchIndexes);
  // The "clipboardtype" file, read under the folder's lock. -1 when unreadable.
  int readClipboardType();

  // ---- Selection (library_selection.cpp) ----
  int currentGroupIndex() const { return currentGroup; }
  std::vector<std::string> getGroupNames() const { return groupNames; }
  int currentCategoryIndex() const;
  std::vector<std::string> getCategoryNames() const;
  // -1 when the current category has no patches.
  int currentPatchIndex() const;
  // The current patch, or null.
  Patch* currentPatch() const;
  // The current category's labels; an empty category shows "No Patch".
  std::vector<std::string> patchNames();
  // The patch of program slot 0..127 of the current group, or null.
  Patch* programMapEntry(int slot) const;

  int selectGroup(int index);
  int selectCategory(int index);
  int selectPatch(int index);
  // Makes the patch's group, category and position current; its position, or -1 when the
  // patch is not in the library (then the first patch of the first group is selected).
  int selectPatchObject(const Patch* patch);
  // Selects the patch in the current group's program slot; false when empty or out of range.
  bool selectProgram(int program);
  // Rebuilds the current group's program map and publishes the program snapshot.
  void rebuildProgramMap();
  // Gives a patch of the current group a program slot (-1: none), marked dirty, and
  // rebuilds that group's program map. False when the patch is not in the current group.
  bool setProgramSlot(Patch& patch, int32_t slot);
  // Publishes every group's program map to the audio thread.
  void publishProgramMaps();

  // Audio thread: bank select. Changes the group program changes use when bank names a
  // group; the GUI-side selection follows in applyAudioSelection().
  void audioSelectGroup(int bank);
  // Audio thread: program change. The patch of the program in the audio-side group, or null.
  // The GUI-side selection follows in applyAudioSelection().
  const Patch* audioSelectProgram(int program);
  // Audio thread: the patch change started from the last program change is applied or
  // dropped; its record may be reclaimed.
  void audioReleaseProgram() { audioHold_.store(nullptr); }
  // Audio thread, while it holds the patch state in place of the patch lock: takes the
  // selection the audio thread asked for into the current group, category and patch as
  // applyAudioSelection does, without allocating (the program maps are kept current by every
  // change of the tree; an empty category's placeholder label is made when its names are next
  // asked for).
  void audioTakeSelection();
  // Patch lock: forgets the patch the last program change asked for (a later patch change
  // took its place); a group asked for by bank select stays asked for.
  void dropAudioProgram() {
    requestedPatch_.store(nullptr);
    audioHold_.store(nullptr);
  }
  // Patch lock (the plug-in's idle work): applies the selection the audio thread asked for.
  // True when changed.
  bool applyAudioSelection();
  // Patch lock (the plug-in's idle work): frees retired records (see the lifetime rule at
  // the top).
  void reclaim(bool patchChangePending);
  std::size_t retiredCount() const { return retired_.size(); }

  // The patch of the tree the engine's sound came from (applied, or saved as; not merely
  // selected), kept for the shell; null when the sound came from none (the reset or session
  // patch, or a patch that left the library). Compared by identity, and read only while the
  // tree holds it (containsPatch): a record taken out of the tree keeps it until the record
  // is freed (reclaim clears it then), and reading the tree again points it at the record of
  // the same file and name. Under the patch lock, or on the audio thread while it holds the
  // plug-in's patch state.
  const Patch* enginePatch() const { return enginePatch_.load(); }
  void setEnginePatch(const Patch* patch) { enginePatch_.store(patch); }

  Patch resetPatch;
  Patch sessionPatch;
  int32_t lastChangeSource = 0;  // 0 library patch, 1 reset, 2 session; kept for the shell
  int32_t dirty = 0;
  std::string folder;
  char separator = '\\';
  int32_t currentGroup = 0;
  std::vector<std::string> groupNames;
  std::vector<std::unique_ptr<PatchGroup>> groups;
  // What was last seen of groupList on disk.
  ListStamp listStamp;
  // Where groups taken out of the library had their folders; the next write of groupList
  // moves them into kRecoveredFolder.
  std::vector<std::string> removedPlaces;

  // Reports of changes refused because another instance changed the library.
  static constexpr const char* kChangedElsewhere =
      "Another Quorvane 3970 changed the patch library while this one had it open, so nothing was written. "
      "The library was read again from disk: please try your change again.";
  static constexpr const char* kChangedElsewhereKept =
      "Another Quorvane 3970 changed the patch library while this one had it open, so nothing was written. "
      "Your changes are kept until the editor closes; Cancel in the patch manager reads the library as it "
      "is now.";
  static constexpr const char* kWriteUnfinished =
      "Quorvane 3970 could not finish a change of its patch library: a file of its data folder could not be moved, "
      "neither into place nor back. The next start (or the next change of the library) finishes it.";
  static constexpr const char* kFolderBusy =
      "Another Quorvane 3970 is writing the patch library, so nothing was written. Please try again.";
  // Followed by what it waits for: the journal of a change that was cut short, or the data
  // folder while another instance writes it.
  static constexpr const char* kWaiting =
      "The patch library is waiting for a change to be finished, so it is not read and nothing is written to it "
      "until then: ";
  static constexpr const char* kGroupListUnreadable =
      "Quorvane 3970: unable to open groupList. The patch library is left as it is on disk and nothing is "
      "saved to it.";
  static constexpr const char* kCategoryListUnreadable = "Quorvane 3970: unable to open catagoryList";
  static constexpr const char* kPatchListUnreadable = "Quorvane 3970: unable to open patchList";
  // Followed by the path: a listed patch whose file is not a regular file or is too large.
  static constexpr const char* kPatchFileUnreadable = "Quorvane 3970: unable to open the patch file";
  // Followed by the folder and a full stop: what stood where a write had to go.
  static constexpr const char* kRecoveredReport =
      "Files in the data folder that were not part of the patch library stood where it had to write. They "
      "were moved, unchanged, into ";

  // Followed by the folder and a full stop: what a write cut short had set aside, found at a
  // start with no journal to take it back.
  static constexpr const char* kSetAsideReport =
      "Quorvane 3970 found entries of its patch library that a change cut short had set aside, without the record "
      "that takes them back. They were moved, unchanged, into ";
  // The folder of the data folder that receives what stood where a write had to go, and what
  // this library read as entries that were taken out since: one folder per write, named by
  // its time, in which each keeps its path in the data folder.
  static constexpr const char* kRecoveredFolder = "Recovered";
  // A group, category or patch that moves steps aside for the moment of the write under its
  // name with this marker, a tag and a count ("~3.kvx.aside<tag>-<n>", platform::uniquePath):
  // it holds the user's entry, not a temporary, and only the write's journal takes it back.
  static constexpr const char* kAsideMarker = ".aside";
  // Reports of a first start that could not install the shipped library (the last two are
  // followed by the data folder's path).
  static constexpr const char* kInstallDiskFull =
      "Quorvane 3970 could not install its patch library: the disk is full. Nothing was written; the next start "
      "installs it once the disk has room.";
  static constexpr const char* kInstallNotWritable =
      "Quorvane 3970 could not install its patch library: its data folder cannot be written. Nothing was written; "
      "the next start installs it once the folder can be written. Data folder: ";
  static constexpr const char* kInstallNotWritten =
      "Quorvane 3970 could not install its patch library: a file of its data folder could not be written. Nothing "
      "was written; the next start tries again. Data folder: ";
  static constexpr const char* kInstallNotFinished =
      "Quorvane 3970 could not finish installing its patch library: a file of its data folder could not be moved "
      "into place. The next start finishes it. Data folder: ";
  static constexpr const char* kInstallArchiveUnusable =
      "Quorvane 3970 could not install its patch library: the archive \"defaultLibrary\" in its data folder holds no "
      "library it can read. Nothing was written; remove that file and the next start installs the shipped library.";

 private:
  // The outcome of a write of the library's files.
  enum class WriteResult {
    Written,           // everything that needed it is on disk
    NothingWritten,    // a file could not be written; no file was replaced
    PartlyWritten,     // a step failed and the disk would not take the write back: its journal
                       // stays, and the next start (or write) completes or undoes it
    ChangedElsewhere,  // another instance changed a list or file this write builds on, or the
                       // tree in memory is a stand-in for a library that could not be read
    Busy,              // the folder's lock did not come
    Waiting            // a change cut short waits to be finished (its journal could not be
                       // carried out): nothing is written until it is
  };
  // How far a write reaches: a patch's file, a category (its list and patches), a group (its
  // list and everything below) or, with all null, the whole library. A write reaches up to
  // the highest level above whose list is not on disk as it stands in memory.
  struct WriteScope {
    PatchGroup* group = nullptr;
    PatchCategory* category = nullptr;
    Patch* patch = nullptr;
  };
  struct TreeWrite;
  // Holds the folder's lock (counted: an inner hold of the same library takes nothing). The
  // outer hold, once it has the lock, first finishes a change that was cut short (its
  // journal), so that whatever is read or written under it builds on a whole library.
  class FolderHold {
   public:
    explicit FolderHold(PatchLibrary& library);
    ~FolderHold();
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;

   private:
    PatchLibrary& library_;
  };
  bool folderLocked() const;
  // Holding the folder's lock: completes or undoes a write that a process ended, or that an
  // instance could neither make nor take back (JournaledWrite::recover), and says so (a
  // journal it cannot carry out, once).
  void finishCutShortWrite();
  // Under a hold: what keeps the tree on disk from being taken as the library now: the
  // journal of a change that is not finished, or the data folder while another instance keeps
  // its lock. Empty when the tree on disk is whole.
  std::string unsettledPath() const;
  // Under a hold, before a write reads what it builds on: Written when it may go on, else why
  // it may not (Busy, NothingWritten when the lock cannot be had at all, Waiting, or
  // ChangedElsewhere while the tree in memory stands in for one that could not be read).
  WriteResult mayWrite() const;
  // mayWrite before a change reads what it builds on, reporting a refusal: true when refused.
  bool refusedBeforeReading();
  // The stand-in tree of a library that cannot be read now (unsettled names why): one empty
  // group with one empty category, read from nothing and never written; told once.
  void standInForUnsettled(const std::string& unsettled);

  // library_sync.cpp
  // beforeChange runs once the write knows it changes the disk, before it changes anything;
  // false from it stops the write (NothingWritten).
  WriteResult writeTree(WriteScope scope, const std::function<bool()>& beforeChange = {});
  // Compares the group's or category's list with the disk and takes in what another
  // instance appended to it.
  ListChange refreshGroupList();
  ListChange refreshCategoryList(PatchGroup& group);
  ListChange refreshPatchList(PatchCategory& category);
  // Folder and file names from positions, everywhere.
  void renumber();
  // Names that would not stand as one line of a list (blank, or holding a line break) are
  // mended; a blank one becomes the untitled name of its list.
  void mendBlankNames();
  // Reports a write that another instance stopped (changed what it builds on, or kept the
  // lock): the change is refused, and the library is read again when it can be. Returns
  // whether it reported.
  bool reportRefusal(WriteResult result);
  // reportRefusal, and the sync error of the failing level for a failed write.
  void reportWrite(WriteResult result);
  // After another instance's change refused a change: reads the library again when nothing
  // of this instance waits to be written, keeping the selection by its names. True when read.
  bool readAgainIfClean();
  const char* failedLevel_ = "Library";


  // Where a patch of the tree is: group, category and position. No allocation.
  struct PatchPlace {
    int group = 0;
    int category = 0;
    int32_t position = 0;
  };
  bool findPatch(const Patch* patch, PatchPlace& place) const;
  // A program slot handed from the patch that holds it to the one a write saves, in memory
  // before the write (so that the write takes the holder's file along), with what each held
  // before, to be given back when the saved patch did not reach the disk.
  struct SlotHandOver {
    struct Held {
      Patch* patch = nullptr;
      int32_t slot = -1;
      int32_t dirty = 0;
    };
    Held holder;  // gave the slot up
    Held taker;   // took it (none for a patch that is not in the tree yet)
    // The holder's file is not what this library read (another instance wrote it, and may
    // have given the slot to a patch of its own): the write that takes the slot is refused.
    bool changedElsewhere = false;
  };
  // Records what holder and taker hold, takes the slot from holder and gives taker `slot`
  // (-1: none), then rebuilds their groups' program maps once, so that no map built between
  // the two changes takes the slot from either. Either may be null.
  SlotHandOver handSlotOver(Patch* holder, Patch* taker, int32_t slot);
  // The taker's slot back, then the holder's slot and mark, then one rebuild: both hold what
  // they held before the hand-over.
  void giveSlotBack(const SlotHandOver& handOver);
  // Sets a patch's slot in whichever group holds it (marked dirty), without a rebuild; its
  // group, or null when no group holds it.
  PatchGroup* setSlotInGroup(Patch& patch, int32_t slot);
  // How far a write of `patch` (or of its category) reaches when a slot holder changes with
  // it: its category, its group, or the whole library, whichever holds both.
  WriteScope scopeWith(PatchCategory& category, Patch* patch, const Patch* slotHolder);
  // The current group, and its first category when its own is out of range; the current
  // category of a group, and its first patch when its own is out of range. No allocation.
  void makeGroupCurrent(int index);
  void makeCategoryCurrent(PatchGroup& group, int index);
  // Writes "defaultLibrary" and "kreset.kvx" from the plug-in's resources where missing.
  void installFirstStartFiles();
  // First start: the archive "defaultLibrary" (the plug-in's own when the file is missing)
  // becomes the library, in the group folders that are free; a folder already at a group's
  // place is listed as a group of its own. Written whole or not at all: what a failed
  // install wrote is removed again (groupList with it) and the report says why; the tree
  // stays in memory, marked to be written.
  void installShippedLibrary();
  // One report of the catagoryList and patchList files, and one of the patch files, that
  // could not be read.
  void reportUnreadFiles();
  // Under the folder's lock at start, unless a journal waits: removes the temporaries that
  // writes cut short left in the library's folders, files and folders built under a
  // temporary's name (nothing of any other name, nor a link), and moves what a write set
  // aside, whose journal is gone, into kRecoveredFolder.
  void clearWhatWritesLeft();
  void ensureGroupWithCategory();
  void appendGroup(std::unique_ptr<PatchGroup> group);
  void retire(std::unique_ptr<PatchGroup> group);
  void retire(std::unique_ptr<PatchCategory> category);
  void retire(std::unique_ptr<Patch> patch);
  PatchGroup* group(int index) const;
  PatchCategory* currentCategoryObject() const;
  // Adds a text for the user to the messages.
  void report(std::string_view text);
  // Reads an archive file and checks its header; reports a file that is none.
  bool readArchive(const std::string& path, std::string& text, std::string_view& body);
  // The dump of a selection (as writeDump gives it) and its report; the kind, or -1 for a
  // selection that names no dump. carried, when given, receives every patch the dump holds.
  int selectionDump(const std::vector<int>& groupIndexes, const std::vector<int>& categoryIndexes,
                    const std::vector<int>& patchIndexes, bool clipboard, std::string& out,
                    std::string& message, std::vector<const Patch*>* carried = nullptr) const;
  // Adds an archive's content (after its header) as new groups; the report, unless quiet.
  // Returns the number of groups added.
  int importArchive(std::string_view body, bool quiet);
  // A new empty group at the end's position, its name made unique among names, the
  // library's group names and those added since.
  std::unique_ptr<PatchGroup> newGroup(const std::string& name, NameSet& names) const;
  // Appends the group; its name is taken in names from then on.
  void appendNewGroup(std::unique_ptr<PatchGroup> group, NameSet& names);
  bool addGroupBlock(const dump::GroupBlock& block, bool uniqueCategoryNames, NameSet& names);

  ProgramSnapshotPublisher programs_;
  std::atomic<int32_t> audioGroup_{0};
  std::atomic<int32_t> requestedGroup_{-1};
  std::atomic<const Patch*> requestedPatch_{nullptr};
  std::atomic<const Patch*> audioHold_{nullptr};
  std::atomic<const Patch*> enginePatch_{nullptr};
  std::vector<std::unique_ptr<Patch>> retired_;
  bool retiredSincePublish_ = false;
  std::unique_ptr<platform::FolderLock> folderLock_;
  int folderHolds_ = 0;
  // The tree in memory stands in for a library that could not be read (what was named why);
  // empty when it was read from a whole library.
  std::string standingInFor_;
  // What kept the library from being read or written that the user was told of last (a
  // journal, or the data folder), so that it is told once; and whether that journal is one
  // the library cannot read.
  std::string toldUnsettled_;
  bool journalUnreadable_ = false;
  bool refusedForAnotherInstance_ = false;
  LibraryMessages messages_;
};
