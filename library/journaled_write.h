// A write of the data folder that takes several changes to the disk, made so that wherever it
// ends (the host crashes, the power goes, a rename fails) the folder is brought to the state
// before the write or the state after it, whole: by the write itself when a change fails, by
// the next start (or the next write of any instance) when its process ended.
//
// A write is an ordered list of steps:
//   1. folders it makes and files it writes, each under a name nothing else holds;
//   2. moves aside: what stands where the write puts something, and what moves, goes to a
//      name of the write's own (or into "Recovered");
//   3. the commit;
//   4. moves into place: each from a name of the write's own to where it belongs, which is
//      free by then;
//   5. the removal of old contents the write set aside (files it replaced).
// Before its first change the whole list is recorded in the journal, a file of the data
// folder (written to a temporary, flushed, renamed into place); the commit renames the journal
// to its second name, and the journal goes after the last step. Every step can be told done or
// not done from the disk alone: a move aside is done when its target (a name of the write's
// own) is there, a move into place when its source (likewise) is gone. A journal under its
// first name is undone, from the last step back; under its second name it is completed; under
// a third (a move into place failed and the write is taken back) it is undone, moves into
// place included.
//
// The files and folders are flushed before the moves that depend on them, and the renames of
// each phase before the journal says that phase is over, so that after a power cut the disk
// never holds a later step without an earlier one the journal relies on.
#pragma once

#include <string>
#include <vector>

#include "library/library_messages.h"

class JournaledWrite {
 public:
  // Paths are whole paths below dataFolder (which ends in its separator).
  JournaledWrite(std::string dataFolder, char separator);

  // Phase 1: a folder that is not there yet; a file's content under a name nothing holds.
  void makeFolder(const std::string& path);
  void writeFile(const std::string& path, std::string bytes);
  // Phase 2: from (a place of the library) to a name nothing holds.
  void moveAside(const std::string& from, const std::string& to);
  // Phase 3: from here on the write is completed, never undone (run() adds it when missing).
  void commit();
  // Phases 4 and 5, after the commit: from (a name of the write's own) to its place, which
  // is free by then; the removal of a file the write set aside.
  void moveIntoPlace(const std::string& from, const std::string& to);
  void removeAfter(const std::string& path);

  enum class Result {
    Done,           // every step made; the journal is gone
    Undone,         // a step failed (or the journal could not be written): the disk is as before
    ToBeUndone,     // a step failed, and the disk would not take every step back: the journal
                    // stays, and the next start (or write) undoes the rest
    ToBeCompleted   // a step failed after the commit, and the disk would not take the commit
                    // back: the journal stays, and the next start (or write) completes it
  };
  Result run();
  // The step that failed (its position in the order the steps were added), when run() did
  // not return Done.
  std::size_t failedStep() const { return failedStep_; }

  // Finds a journal that a write cut short left (the caller holds the folder's lock), and
  // completes or undoes its write. Nothing to say when there is none; else what the user is
  // told (completed, undone, or a journal that cannot be read or carried out, left in place).
  static std::string recover(const std::string& dataFolder, char separator);
  // Whether a journal is there (one that could not be read or carried out): then nothing
  // that looks left over may be removed, as it may be the journal's.
  static bool pending(const std::string& dataFolder);

  static constexpr const char* kFileName = "~libraryJournal";
  static constexpr const char* kCommittedFileName = "~libraryJournal.commit";
  // A committed write whose move into place failed, being taken back.
  static constexpr const char* kUndoingFileName = "~libraryJournal.undo";

  static constexpr const char* kCompleted =
      "Quorvane 3970 found a change of its patch library that was cut short (the host or the computer stopped "
      "while it was being written). The change was completed.";
  static constexpr const char* kUndone =
      "Quorvane 3970 found a change of its patch library that was cut short (the host or the computer stopped "
      "while it was being written). The change was undone: the library is as it was before it.";
  // Followed by the journal's path.
  static constexpr const char* kUnreadable =
      "Quorvane 3970 found the record of a change of its patch library that was cut short, but cannot read it. "
      "Nothing was done with it, and it is left as it is: ";
  static constexpr const char* kNotCarriedOut =
      "Quorvane 3970 found a change of its patch library that was cut short and could not finish it now; the next "
      "start tries again. Its record: ";

  enum class Kind : char { Folder = 'F', File = 'W', Aside = 'A', Commit = 'C', Into = 'I', Remove = 'R' };
  struct Step {
    Kind kind;
    std::string from;   // the one path of Folder, File and Remove
    std::string to;
    std::string bytes;  // File: the content (not in the journal)
  };

 private:
  std::string journalText() const;
  std::string data_;
  char separator_;
  std::vector<Step> steps_;
  bool committed_ = false;
  std::size_t failedStep_ = 0;
};
