#include "library/journaled_write.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "library/disk_state.h"
#include "library/text_lines.h"
#include "platform/files.h"
#include "platform/textfile.h"

namespace {

using Kind = JournaledWrite::Kind;
using Step = JournaledWrite::Step;

constexpr const char* kHeader = "Quorvane 3970 library journal 2";
// A journal of the first kind: planned and committed ones mean what they mean now. An undo
// journal of that kind listed every move into place, made or not, so that what it would take
// back cannot be told from what an earlier taking back restored: it is not carried out.
constexpr const char* kFirstHeader = "Quorvane 3970 library journal 1";
constexpr const char* kEnd = "end";

bool exists(const std::string& path) { return !platform::isMissing(path); }

// Takes back, from the last one on, each step before the commit that is done: a move aside
// whose target (a name of the write's own) is there and whose source is free, a file the
// write wrote (under a name of its own), a folder it made once it is empty again. What an
// earlier taking back restored is none of these, so this may run any number of times, after
// any part of an earlier run. False when a move could not be taken back or a file could not
// be removed.
bool undoBeforeCommit(const std::vector<Step>& steps) {
  bool whole = true;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    switch (it->kind) {
      case Kind::Aside:
        if (exists(it->to) && platform::isMissing(it->from) && !platform::renameToFree(it->to, it->from)) whole = false;
        break;
      case Kind::File:
        if (exists(it->from) && !platform::removeFile(it->from)) whole = false;
        break;
      case Kind::Folder:
        // Made by the write and emptied again: it goes (a folder something else was put into
        // stays, with what it holds).
        if (platform::isDirectory(it->from)) platform::removeFolder(it->from);
        break;
      case Kind::Commit:
      case Kind::Into:
      case Kind::Remove: break;
    }
  }
  return whole;
}

// Takes back the moves into place an undo journal lists (each was made), the last one first:
// its content goes back from its place to the write's own name. One whose own name is there
// again is taken back; one whose place is gone as well went along with the folder it was
// moved into, which a later step took back. Stops at the first that cannot be taken back, so
// that the ones taken back are always the last ones made.
bool undoMovesIntoPlace(const std::vector<Step>& steps) {
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if (it->kind != Kind::Into || exists(it->from) || platform::isMissing(it->to)) continue;
    if (!platform::renameToFree(it->to, it->from)) return false;
  }
  return true;
}

// Makes the renames of the steps last across a power cut: each folder a move touched, once.
void flushMoves(const std::vector<Step>& steps) {
  std::set<std::string> done;
  for (const Step& s : steps) {
    if (s.kind != Kind::Aside && s.kind != Kind::Into) continue;
    for (const std::string* p : {&s.from, &s.to})
      if (done.insert(p->substr(0, p->find_last_of("/\\") + 1)).second) platform::flushFolderOf(*p);
  }
}

// Makes each step after the commit that is not done yet, in order; the old contents go only
// once everything is in place. False when a move could not be made.
bool complete(const std::vector<Step>& steps) {
  bool whole = true;
  for (const Step& s : steps)
    if (s.kind == Kind::Into && exists(s.from) && !platform::renameToFree(s.from, s.to)) whole = false;
  if (!whole) return false;
  flushMoves(steps);
  for (const Step& s : steps)
    if (s.kind == Kind::Remove && exists(s.from)) platform::removeFile(s.from);
  return true;
}

bool hasTwoPaths(Kind k) { return k == Kind::Aside || k == Kind::Into; }

// A path of the journal: relative to the data folder, '/' between its names, none of which is
// empty, "." or "..", nor holds a drive's colon or the other separator. Anything else is a
// journal that was not written by the library.
bool validRelative(std::string_view path) {
  if (path.empty()) return false;
  for (std::size_t start = 0;;) {
    const std::size_t end = path.find('/', start);
    const std::string_view name = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (name.empty() || name == "." || name == ".." || name.find_first_of(":\\") != std::string_view::npos)
      return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// The journal's text: its steps with paths relative to the data folder.
std::string journalText(const std::vector<Step>& steps, const std::string& data, char separator) {
  std::string text = std::string(kHeader) + "\n";
  const auto relative = [&](const std::string& path) {
    std::string r = path.substr(data.size());
    for (char& c : r)
      if (c == separator) c = '/';
    return r;
  };
  for (const Step& s : steps) {
    text += static_cast<char>(s.kind);
    if (s.kind != Kind::Commit) text += "\t" + relative(s.from);
    if (hasTwoPaths(s.kind)) text += "\t" + relative(s.to);
    text += "\n";
  }
  return text + kEnd + "\n";
}

// Puts a journal of the steps at path, whole: written to a temporary, flushed, renamed into
// place (over the journal there, when replacing) and its folder flushed. False when it is not
// there.
bool placeJournal(const std::vector<Step>& steps, const std::string& path, const std::string& data, char separator,
                  bool replacing) {
  const std::string temp = platform::writeTemporary(path, platform::toTextMode(journalText(steps, data, separator)));
  if (temp.empty()) return false;
  if (!(replacing ? platform::renameReplacing(temp, path) : platform::renameToFree(temp, path))) {
    platform::removeFile(temp);
    return false;
  }
  platform::flushFolderOf(path);
  return true;
}

// Takes back a committed write from its undo journal (at path): first the moves into place it
// lists, then, once the journal no longer lists them, the steps before the commit. False when
// the disk refused a step; the journal then says what is left to do.
bool takeBackCommitted(std::vector<Step> steps, const std::string& path, const std::string& data, char separator) {
  if (std::any_of(steps.begin(), steps.end(), [](const Step& s) { return s.kind == Kind::Into; })) {
    const bool whole = undoMovesIntoPlace(steps);
    flushMoves(steps);
    if (!whole) return false;
    std::erase_if(steps, [](const Step& s) { return s.kind == Kind::Into; });
    if (!placeJournal(steps, path, data, separator, true)) return false;
  }
  const bool whole = undoBeforeCommit(steps);
  flushMoves(steps);
  return whole;
}

// Whether path, below the data folder, is a link or lies in a folder that is one: a journal's
// paths are never followed through a link (to a place outside the data folder, or inside it
// under another name).
bool throughLink(const std::string& path, const std::string& data, char separator) {
  for (std::size_t end = path.find(separator, data.size());; end = path.find(separator, end + 1)) {
    if (platform::isLink(path.substr(0, end))) return true;
    if (end == std::string::npos) return false;
  }
}

// The steps a journal's text records, with whole paths; false for a text the library did not
// write (then nothing is to be carried out). An undo journal lists no removal.
bool parseJournal(const std::string& text, const std::string& data, char separator, bool undo,
                  std::vector<Step>& steps) {
  std::vector<std::string> lines;
  for (std::string_view rest = text; !rest.empty();) lines.emplace_back(nextLine(rest));
  if (lines.size() < 2 || lines.back() != kEnd) return false;
  if (lines.front() != kHeader && (undo || lines.front() != kFirstHeader)) return false;
  bool committed = false, removing = false;
  const auto whole = [&](std::string_view relative) {
    std::string path = data + std::string(relative);
    for (std::size_t i = data.size(); i < path.size(); ++i)
      if (path[i] == '/') path[i] = separator;
    return path;
  };
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) return false;
    const Kind kind = static_cast<Kind>(line[0]);
    switch (kind) {
      case Kind::Commit:
        if (line.size() != 1 || committed) return false;
        committed = true;
        steps.push_back({kind, {}, {}, {}});
        continue;
      case Kind::Folder:
      case Kind::File:
      case Kind::Aside:
        if (committed) return false;
        break;
      case Kind::Into:
        if (!committed || removing) return false;
        break;
      case Kind::Remove:
        if (!committed || undo) return false;
        removing = true;
        break;
      default: return false;
    }
    if (line.size() < 3 || line[1] != '\t') return false;
    const std::string_view rest = std::string_view(line).substr(2);
    const std::size_t tab = rest.find('\t');
    if (hasTwoPaths(kind) != (tab != std::string_view::npos)) return false;
    const std::string_view first = rest.substr(0, tab);
    const std::string_view second = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
    if (!validRelative(first) || (hasTwoPaths(kind) && !validRelative(second))) return false;
    steps.push_back({kind, whole(first), hasTwoPaths(kind) ? whole(second) : std::string(), {}});
    if (throughLink(steps.back().from, data, separator) ||
        (hasTwoPaths(kind) && throughLink(steps.back().to, data, separator)))
      return false;
  }
  return committed;
}

// Reads the journal at path, a regular file of the data folder (never a link, nor what one
// points to).
bool readJournal(const std::string& path, const std::string& data, char separator, bool undo,
                 std::vector<Step>& steps) {
  std::string text;
  return !platform::isLink(path) && readDataFile(path, text, kListFileLimit) == DiskState::Read &&
         parseJournal(text, data, separator, undo, steps);
}

}  // namespace

JournaledWrite::JournaledWrite(std::string dataFolder, char separator)
    : data_(std::move(dataFolder)), separator_(separator) {}

void JournaledWrite::makeFolder(const std::string& path) { steps_.push_back({Kind::Folder, path, {}, {}}); }

void JournaledWrite::writeFile(const std::string& path, std::string bytes) {
  steps_.push_back({Kind::File, path, {}, std::move(bytes)});
}

void JournaledWrite::moveAside(const std::string& from, const std::string& to) {
  steps_.push_back({Kind::Aside, from, to, {}});
}

void JournaledWrite::commit() {
  if (!committed_) steps_.push_back({Kind::Commit, {}, {}, {}});
  committed_ = true;
}

void JournaledWrite::moveIntoPlace(const std::string& from, const std::string& to) {
  commit();
  steps_.push_back({Kind::Into, from, to, {}});
}

void JournaledWrite::removeAfter(const std::string& path) {
  commit();
  steps_.push_back({Kind::Remove, path, {}, {}});
}

JournaledWrite::Result JournaledWrite::run() {
  commit();
  failedStep_ = 0;
  // The moves into place before the removals (as the journal lists them).
  const auto afterCommit =
      std::find_if(steps_.begin(), steps_.end(), [](const Step& s) { return s.kind == Kind::Commit; }) + 1;
  std::stable_partition(afterCommit, steps_.end(), [](const Step& s) { return s.kind == Kind::Into; });
  const std::string planned = data_ + kFileName, committed = data_ + kCommittedFileName,
                    undoing = data_ + kUndoingFileName;
  // The journal first: whatever the write changes after this can be told and carried out by
  // the next start. A journal still there (one that could not be carried out) refuses it.
  if (pending(data_) || !placeJournal(steps_, planned, data_, separator_, false)) return Result::Undone;
  // Takes back the steps before `through` after step `failed` failed, before the commit.
  const auto takeBack = [&](std::size_t through, std::size_t failed) {
    failedStep_ = failed;
    const std::vector<Step> made(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(through));
    const bool whole = undoBeforeCommit(made);
    flushMoves(made);
    if (!whole) return Result::ToBeUndone;
    // A journal left here would undo again what is undone: harmless, so a failure to remove
    // it changes nothing of the outcome.
    platform::removeFile(planned);
    return Result::Undone;
  };

  std::size_t i = 0;
  bool filesFlushed = false;
  for (; steps_[i].kind != Kind::Commit; ++i) {
    const Step& s = steps_[i];
    // The files are on the disk before anything moves (a folder that moves aside takes the
    // files written into it along).
    if (s.kind == Kind::Aside && !filesFlushed) {
      for (std::size_t k = 0; k < i; ++k)
        if (steps_[k].kind == Kind::File && !platform::flushFile(steps_[k].from)) return takeBack(i, k);
      filesFlushed = true;
    }
    bool ok = true;
    switch (s.kind) {
      case Kind::Folder: ok = platform::makeDirectory(s.from); break;
      case Kind::File: ok = platform::writeFile(s.from, s.bytes, false); break;
      case Kind::Aside: ok = platform::renameToFree(s.from, s.to); break;
      default: break;
    }
    if (!ok) return takeBack(i + 1, i);  // a file cut short by the failure goes too
  }
  if (!filesFlushed)
    for (std::size_t k = 0; k < i; ++k)
      if (steps_[k].kind == Kind::File && !platform::flushFile(steps_[k].from)) return takeBack(i, k);
  // The moves aside too, before the journal says they are made.
  flushMoves(std::vector<Step>(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(i)));
  if (!platform::renameToFree(planned, committed)) return takeBack(i, i);
  platform::flushFolderOf(committed);

  const std::size_t commit = i;
  for (i = commit + 1; i < steps_.size() && steps_[i].kind == Kind::Into; ++i) {
    if (platform::renameToFree(steps_[i].from, steps_[i].to)) continue;
    // Taken back whole: first the undo journal records which moves into place were made and
    // takes the commit's place; without it the next start completes the write.
    failedStep_ = i;
    const std::vector<Step> made(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(i));
    if (!placeJournal(made, undoing, data_, separator_, false)) return Result::ToBeCompleted;
    if (!platform::removeFile(committed)) return Result::ToBeUndone;  // the undo journal holds
    if (!takeBackCommitted(made, undoing, data_, separator_)) return Result::ToBeUndone;
    platform::removeFile(undoing);  // left, it takes back nothing more: harmless
    return Result::Undone;
  }
  // Everything is in place: the old contents go.
  flushMoves(std::vector<Step>(steps_.begin() + static_cast<std::ptrdiff_t>(commit), steps_.end()));
  for (; i < steps_.size(); ++i) platform::removeFile(steps_[i].from);
  platform::removeFile(committed);
  return Result::Done;
}

std::string JournaledWrite::pendingPath(const std::string& dataFolder) {
  // An undo journal is the newest record of its write: a commit left beside it is what it
  // replaced.
  for (const char* name : {kUndoingFileName, kCommittedFileName, kFileName})
    if (exists(dataFolder + name)) return dataFolder + name;
  return {};
}

JournaledWrite::Recovery JournaledWrite::recover(const std::string& dataFolder, char separator) {
  using Outcome = Recovery::Outcome;
  const std::string path = pendingPath(dataFolder);
  if (path.empty()) return {};
  const std::string committed = dataFolder + kCommittedFileName;
  const bool undo = path == dataFolder + kUndoingFileName, completes = path == committed;
  std::vector<Step> steps;
  if (!readJournal(path, dataFolder, separator, undo, steps)) return {Outcome::Unreadable, path};
  bool whole = false;
  if (undo) {
    whole = (platform::isMissing(committed) || platform::removeFile(committed)) &&
            takeBackCommitted(steps, path, dataFolder, separator);
  } else if (completes) {
    whole = complete(steps);
  } else {
    whole = undoBeforeCommit(steps);
    flushMoves(steps);
  }
  if (!whole || !platform::removeFile(path)) return {Outcome::NotCarriedOut, path};
  return {completes ? Outcome::Completed : Outcome::Undone, path};
}

std::string JournaledWrite::Recovery::message() const {
  switch (outcome) {
    case Outcome::None: return {};
    case Outcome::Completed: return kCompleted;
    case Outcome::Undone: return kUndone;
    case Outcome::Unreadable: return kUnreadable + path + kUnreadableHelp;
    case Outcome::NotCarriedOut: return kNotCarriedOut + path;
  }
  return {};
}
