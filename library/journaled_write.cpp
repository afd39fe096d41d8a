#include "library/journaled_write.h"

#include <set>
#include <string_view>
#include <utility>

#include "library/disk_state.h"
#include "library/text_lines.h"
#include "platform/files.h"
#include "platform/textfile.h"

namespace {

using Kind = JournaledWrite::Kind;
using Step = JournaledWrite::Step;

constexpr const char* kHeader = "Quorvane 3970 library journal 1";
constexpr const char* kEnd = "end";

bool exists(const std::string& path) { return !platform::isMissing(path); }

// Takes back each step of the list that is done, from the last one on; the moves into place
// only when the write was committed once (before that, a place may hold what is still to go
// aside). False when a move could not be taken back or a file could not be removed.
bool undo(const std::vector<Step>& steps, bool committedOnce) {
  bool whole = true;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    switch (it->kind) {
      case Kind::Into:
        if (!committedOnce) break;
        [[fallthrough]];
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
      case Kind::Remove: break;
    }
  }
  return whole;
}

// Makes each step after the commit that is not done yet, in order. False when a move could
// not be made.
bool complete(const std::vector<Step>& steps) {
  bool after = false, whole = true;
  for (const Step& s : steps) {
    if (s.kind == Kind::Commit) after = true;
    if (!after) continue;
    if (s.kind == Kind::Into && exists(s.from) && !platform::renameToFree(s.from, s.to)) whole = false;
    if (s.kind == Kind::Remove && exists(s.from)) platform::removeFile(s.from);
  }
  return whole;
}

// Makes the renames of the steps last across a power cut: each folder a move touched, once.
void flushMoves(const std::vector<Step>& steps, std::size_t from, std::size_t to) {
  std::set<std::string> done;
  for (std::size_t i = from; i < to && i < steps.size(); ++i) {
    const Step& s = steps[i];
    if (s.kind != Kind::Aside && s.kind != Kind::Into) continue;
    for (const std::string* p : {&s.from, &s.to})
      if (done.insert(p->substr(0, p->find_last_of("/\\") + 1)).second) platform::flushFolderOf(*p);
  }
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

// The steps a journal's text records, with whole paths; false for a text the library did not
// write (then nothing is to be carried out).
bool parseJournal(const std::string& text, const std::string& data, char separator, std::vector<Step>& steps) {
  std::vector<std::string> lines;
  for (std::string_view rest = text; !rest.empty();) lines.emplace_back(nextLine(rest));
  if (lines.size() < 2 || lines.front() != kHeader || lines.back() != kEnd) return false;
  bool committed = false;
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
      case Kind::Remove:
        if (!committed) return false;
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
  }
  return committed;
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

std::string JournaledWrite::journalText() const {
  std::string text = std::string(kHeader) + "\n";
  const auto relative = [&](const std::string& path) {
    std::string r = path.substr(data_.size());
    for (char& c : r)
      if (c == separator_) c = '/';
    return r;
  };
  for (const Step& s : steps_) {
    text += static_cast<char>(s.kind);
    if (s.kind != Kind::Commit) text += "\t" + relative(s.from);
    if (hasTwoPaths(s.kind)) text += "\t" + relative(s.to);
    text += "\n";
  }
  return text + kEnd + "\n";
}

JournaledWrite::Result JournaledWrite::run() {
  commit();
  failedStep_ = 0;
  const std::string planned = data_ + kFileName, committed = data_ + kCommittedFileName,
                    undoing = data_ + kUndoingFileName;
  // The journal first: whatever the write changes after this can be told and carried out by
  // the next start. A journal still there (one that could not be carried out) refuses it.
  if (pending(data_)) return Result::Undone;
  const std::string temp = platform::writeTemporary(planned, platform::toTextMode(journalText()));
  if (temp.empty()) return Result::Undone;
  if (!platform::renameToFree(temp, planned)) {
    platform::removeFile(temp);
    return Result::Undone;
  }
  platform::flushFolderOf(planned);
  // Takes back the steps before `through` after step `failed` failed; `journal` is where the
  // journal is now.
  const auto takeBack = [&](std::size_t through, std::size_t failed, const std::string& journal) {
    failedStep_ = failed;
    const bool whole = undo(std::vector<Step>(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(through)),
                            journal == undoing);
    flushMoves(steps_, 0, through);
    if (!whole) return Result::ToBeUndone;
    // A journal left here would undo again what is undone: harmless, so a failure to remove
    // it changes nothing of the outcome.
    platform::removeFile(journal);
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
        if (steps_[k].kind == Kind::File && !platform::flushFile(steps_[k].from)) return takeBack(i, k, planned);
      filesFlushed = true;
    }
    bool ok = true;
    switch (s.kind) {
      case Kind::Folder: ok = platform::makeDirectory(s.from); break;
      case Kind::File: ok = platform::writeFile(s.from, s.bytes, false); break;
      case Kind::Aside: ok = platform::renameToFree(s.from, s.to); break;
      default: break;
    }
    if (!ok) return takeBack(i + 1, i, planned);  // a file cut short by the failure goes too
  }
  if (!filesFlushed)
    for (std::size_t k = 0; k < i; ++k)
      if (steps_[k].kind == Kind::File && !platform::flushFile(steps_[k].from)) return takeBack(i, k, planned);
  // The moves aside too, before the journal says they are made.
  flushMoves(steps_, 0, i);
  if (!platform::renameToFree(planned, committed)) return takeBack(i, i, planned);
  platform::flushFolderOf(committed);

  const std::size_t commit = i;
  bool flushed = false;
  for (++i; i < steps_.size(); ++i) {
    const Step& s = steps_[i];
    if (s.kind == Kind::Into && !platform::renameToFree(s.from, s.to)) {
      // Taken back whole, once the journal says so; else the next start completes it.
      if (!platform::renameToFree(committed, undoing)) {
        failedStep_ = i;
        return Result::ToBeCompleted;
      }
      platform::flushFolderOf(undoing);
      return takeBack(i, i, undoing);
    }
    if (s.kind == Kind::Remove) {
      if (!flushed) flushMoves(steps_, commit, i);
      flushed = true;
      platform::removeFile(s.from);
    }
  }
  if (!flushed) flushMoves(steps_, commit, steps_.size());
  platform::removeFile(committed);
  return Result::Done;
}

bool JournaledWrite::pending(const std::string& dataFolder) {
  return exists(dataFolder + kFileName) || exists(dataFolder + kCommittedFileName) ||
         exists(dataFolder + kUndoingFileName);
}

std::string JournaledWrite::recover(const std::string& dataFolder, char separator) {
  // Under one name at a time: planned, committed, or committed and being taken back.
  std::string path;
  for (const char* name : {kCommittedFileName, kUndoingFileName, kFileName})
    if (path.empty() && exists(dataFolder + name)) path = dataFolder + name;
  if (path.empty()) return {};
  const bool completes = path == dataFolder + kCommittedFileName;
  std::string text;
  std::vector<Step> steps;
  if (readDataFile(path, text, kListFileLimit) != DiskState::Read || !parseJournal(text, dataFolder, separator, steps))
    return kUnreadable + path;
  const bool whole = completes ? complete(steps) : undo(steps, path == dataFolder + kUndoingFileName);
  flushMoves(steps, 0, steps.size());
  if (!whole || !platform::removeFile(path)) return kNotCarriedOut + path;
  return completes ? kCompleted : kUndone;
}
