// Test controls of the headless platform: scripted answers for message boxes, a record of
// what was shown, and what a host does while a modal loop runs. Only the Linux build has
// them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::headless {

struct ShownMessage {
  std::string text;
  std::string caption;
  MessageButtons buttons;
};

// Answers given to the next message boxes, in order; Ok once the script runs out.
void scriptMessageAnswers(std::vector<MessageAnswer> answers);
// One more answer after those already given.
void queueMessageAnswer(MessageAnswer answer);
// Every message box shown since the last clear.
std::vector<ShownMessage> shownMessages();
void clearShownMessages();

// The modal loops. A Windows message box, question, file dialog or pop-up menu runs a loop
// that keeps dispatching the host's timer, so the host idles the editor, and may call the
// plug-in in any other way, before the box returns. The headless ones do the same once each,
// on the thread that shows them: first the idle of the host window of every editor window
// open on that thread (HostWindow::idle), then the hook a test registered here, when it
// registered it on that thread (it may run the editor's idle and host calls such as
// setParameter, getChunk, setChunk or a program change). A modal loop started from inside
// those calls runs nothing more. An empty hook removes it.
void setModalLoopHook(std::function<void()> hook);

// Windows' timer: with a period set, every sleep lasts a whole number of periods, as Sleep
// does on Windows (15.625 ms at its default resolution, so a pause of 5 ms lasts 15.625).
// 0, the default, sleeps as long as asked.
void setTimerPeriodMs(double ms);

// Beeps requested since the last clear.
int beepCount();
void clearBeeps();

// A failing disk: after `renames` more renames succeed, every rename fails (so every
// replaceFile fails and keeps the old file) until the failures are lifted with -1. Such a
// failure is no full disk or refusal (WriteFault::Other).
void failRenamesAfter(int renames);
// A failing disk, at single renames: of the renames from now on, number `first` (0: the next
// one) and the count-1 after it fail; count -1 makes every rename from `first` on fail. first
// -1 lifts it.
void failRenames(int first, int count = 1);
// A failing disk at the renames named: of the renames from now on, those numbered (0: the
// next one) fail; an empty list lifts it (as does failRenames(-1)).
void failRenamesAt(std::vector<long> renames);
// The renames tried since the process started.
long renamesMade();
// Where the renames refused by injection were tried: each one's number as diskChanges counts
// changes.
std::vector<long> refusedRenameChanges();

// A failing disk, at the write of each file (writeFile, which every replacement of a file
// uses): of the writes from now on, number `first` (0: the next one) and the count-1
// after it fail as on a full disk (WriteFault::DiskFull); count -1 makes every write from
// `first` on fail. first -1 lifts it.
void failFileWrites(int first, int count = 1);
// The file writes made since the process started; the difference of two readings counts the
// writes of what ran in between.
long fileWrites();

// The changes to the disk made since the process started: every folder made, file written,
// file or folder renamed, file or folder removed. The difference of two readings counts the
// changes of what ran in between.
long diskChanges();

// A write cut short as by a process that dies (a crash, a power cut): of the changes to the
// disk from now on, number `change` (0: the next one) and every one after it never reach the
// disk. With Exit the process ends just before that change, at once (_exit, with
// kCutShortExitStatus): no destructor and no rollback runs. With Freeze it goes on, and every
// change from then on reports success without touching the disk, so that the disk holds what
// the process had done before it would have died. change -1 lifts it.
enum class CutShort { Exit, Freeze };
void cutShortAtChange(long change, CutShort how = CutShort::Exit);
inline constexpr int kCutShortExitStatus = 86;

// What reached the disk, in order, while a record is kept: folders made, files written (with
// or without their flush), files flushed, folders flushed (the folder's path), renames, and
// files and folders removed. A change cut short (cutShortAtChange) is not recorded.
struct DiskEvent {
  enum class Kind { MakeFolder, Write, FlushFile, FlushFolder, Rename, Remove, RemoveFolder };
  Kind kind;
  std::string path;  // a rename's source
  std::string to;    // a rename's target
  bool flushed = false;  // a write flushed before it returned
};
// Starts a new record (true) or stops it (false).
void recordDiskEvents(bool on);
std::vector<DiskEvent> diskEvents();

// Adds a resource that findResource finds (before the linked-in ones), so tests can give
// the toolkit images of their own. Its bytes stay valid until the process ends.
void addResource(const std::string& name, const std::string& type, std::vector<unsigned char> bytes);

}  // namespace platform::headless
