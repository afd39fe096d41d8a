/*
 * Implements a Patch's constructors, its file round trip and its edits. load fills the stamp with
 * the path, the disk state and a hash of the raw file text. keepRecordAsOnDisk then stores a hash
 * of the re-written record, and recordChanged compares the record's current text against that
 * hash. fileNow compares the file now on disk against stamp.hash to detect a file written by
 * someone else. setParam, addMidiMapEntry and clearMidiMapEntries set dirty, and save writes only
 * when dirty is set.
 */
#include "library/patch.h"

#include <utility>

#include "platform/files.h"
#include "platform/textfile.h"

Patch::Patch() = default;

Patch::Patch(std::string fileName_, std::string name_, std::string folder_, char separator_,
             std::string author_, std::string date_, std::string notes_)
    : fileName(std::move(fileName_)),
      folder(std::move(folder_)),
      separator(separator_),
      name(std::move(name_)),
      notes(std::move(notes_)),
      author(std::move(author_)),
      date(std::move(date_)) {}

Patch::Patch(std::string fileName_, std::string name_, std::string folder_, char separator_)
    : fileName(std::move(fileName_)),
      folder(std::move(folder_)),
      separator(separator_),
      name(std::move(name_)) {
  // Reads the file at once; a missing file only updates the stamp.
  load();
}

Patch::Patch(std::string fileName_, std::string name_, std::string folder_, char separator_,
             const char* text, std::size_t length)
    : fileName(std::move(fileName_)), folder(std::move(folder_)), separator(separator_) {
  readText(text, length);
  // Assigned after readText so that the given name overrides any name the text holds.
  name = std::move(name_);
}

std::string Patch::filePath() const {
  std::string path = folder;
  path += separator;
  path += fileName;
  path += ".kvx";
  return path;
}

bool Patch::load() {
  std::string text;
  stamp.path = filePath();
  stamp.state = readDataFile(stamp.path, text, kPatchFileLimit);
  if (stamp.state == DiskState::Read) {
    stamp.hash = textHash(text);
    // readText replaces only the fields the text holds, so these are cleared first; otherwise a
    // file without them would keep old values.
    author.clear();
    date.clear();
    notes.clear();
    readText(text);
  }
  // Runs even when nothing was read, so that recordChanged measures edits from this point on.
  keepRecordAsOnDisk();
  return stamp.state == DiskState::Read;
}

void Patch::keepRecordAsOnDisk() { stamp.record = textHash(writeText()); }

bool Patch::recordChanged() const { return textHash(writeText()) != stamp.record; }

Patch::FileNow Patch::fileNow() const {
  if (stamp.state == DiskState::New) return FileNow::AsSeen;  // nothing of it was on disk
  if (stamp.state == DiskState::Unreadable) return FileNow::Unreadable;
  std::string now;
  const DiskState state = readDataFile(stamp.path, now, kPatchFileLimit);
  if (state == DiskState::Unreadable) return FileNow::Unreadable;
  // A gone file, or one with the same state and hash as last seen, counts as unchanged.
  if (state == DiskState::Missing || (state == stamp.state && textHash(now) == stamp.hash)) return FileNow::AsSeen;
  // A file that changed on disk but equals this record's text loses nothing when overwritten.
  return writeText() == now ? FileNow::AsSeen : FileNow::Changed;
}

bool Patch::save() const {
  if (!dirty) return true;
  // The old file stays whole until the new text is safely on disk.
  return platform::replaceFile(filePath(), writeText());
}

bool Patch::writeFile(std::FILE* file) const {
  if (!file) return false;
  const std::string text = writeText();
  // A short write returns false; an empty text writes nothing and returns true.
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

void Patch::setParam(int32_t kind, uint32_t key, int32_t intValue, double realValue,
                     uint32_t peerCode) {
  dirty = 1;
  // Only the first entry with this key is overwritten; later duplicates stay as they are.
  for (PatchParam& p : params) {
    if (p.key == key) {
      p.kind = kind;
      p.intValue = intValue;
      p.realValue = realValue;
      p.peerCode = peerCode;
      return;
    }
  }
  PatchParam p;
  p.key = key;
  p.peerCode = peerCode;
  p.realValue = realValue;
  p.intValue = intValue;
  p.kind = kind;
  params.push_back(p);
}

void Patch::addMidiMapEntry(const MidiMapEntry& entry) {
  dirty = 1;
  MidiMapEntry copy = entry;
  copy.range[kMidiSourceController] = {0.0f, 127.0f};
  copy.curve[kMidiSourceController] = kMidiCurveLinear;
  copy.invert[kMidiSourceController] = 0;
  midiMapEntries.push_back(copy);
}

void Patch::clearMidiMapEntries() {
  dirty = 1;
  midiMapEntries.clear();
}
