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
// to its second name, and the journal goes after the last step. A journal under its first
// name is undone, from the last step back; under its second name it is completed.
//
// Taking a write back, and carrying a journal out, may itself be cut short or refused and run
// again any number of times; each run must leave what an earlier one restored as it is. Every
// step before the commit can be told done from the disk alone, also after a taking back: a
// move aside is done when its target (a name of the write's own) is there and its source is
// free, a file written is one of the write's own names. A move into place cannot: once the
// write's own file has been moved back and removed, its place holds the restored old content,
// just as it would hold the new one. So when a move into place fails, the write first records
// which moves into place it made, in a third journal (the undo journal, which replaces the
// commit); those are taken back first, in reverse order, each done once its source is there
// again; then the undo journal is written again without them, and what is left is undone as
// a write that never reached its commit.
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
  // completes or undoes its write.
  struct Recovery {
    enum class Outcome {
      None,           // no journal
      Completed,
      Undone,
      Unreadable,     // not a journal the library wrote (or one whose paths go through a link):
                      // left as it is, nothing carried out
      NotCarriedOut   // the disk refused a step: the journal stays for the next try
    };
    Outcome outcome = Outcome::None;
    std::string path;  // the journal's
    // What the user is told; empty for None.
    std::string message() const;
  };
  static Recovery recover(const std::string& dataFolder, char separator);
  // The journal that is there (one that could not be read or carried out, or one another
  // instance is writing), or an empty string: while one is, nothing that looks left over may
  // be removed, as it may be the journal's.
  static std::string pendingPath(const std::string& dataFolder);
  static bool pending(const std::string& dataFolder) { return !pendingPath(dataFolder).empty(); }

  static constexpr const char* kFileName = "~libraryJournal";
  static constexpr const char* kCommittedFileName = "~libraryJournal.commit";
  // A committed write whose move into place failed, being taken back: it lists the moves into
  // place that were made, until they are taken back.
  static constexpr const char* kUndoingFileName = "~libraryJournal.undo";

  static constexpr const char* kCompleted =
      "Quorvane 3970 found a change of its patch library that was cut short (the host or the computer stopped "
      "while it was being written). The change was completed.";
  static constexpr const char* kUndone =
      "Quorvane 3970 found a change of its patch library that was cut short (the host or the computer stopped "
      "while it was being written). The change was undone: the library is as it was before it.";
  // kUnreadable, the journal's path, then kUnreadableHelp.
  static constexpr const char* kUnreadable =
      "Quorvane 3970 found the record of a change of its patch library that was cut short, but cannot read it. "
      "Nothing was done with it, and it is left as it is: ";
  static constexpr const char* kUnreadableHelp =
      "\nNo change of the patch library is written while it is there. To let the library write again, move that "
      "file out of the data folder: the next start then moves what the change had set aside into a folder of its "
      "own in \"Recovered\", and removes nothing.";
  // Followed by the journal's path.
  static constexpr const char* kNotCarriedOut =
      "Quorvane 3970 found a change of its patch library that was cut short and could not finish it now; the next "
      "start (or the next change of the library) tries again. Its record: ";

  enum class Kind : char { Folder = 'F', File = 'W', Aside = 'A', Commit = 'C', Into = 'I', Remove = 'R' };
  struct Step {
    Kind kind;
    std::string from;   // the one path of Folder, File and Remove
    std::string to;
    std::string bytes;  // File: the content (not in the journal)
  };

 private:
  std::string data_;
  char separator_;
  std::vector<Step> steps_;
  bool committed_ = false;
  std::size_t failedStep_ = 0;
};
