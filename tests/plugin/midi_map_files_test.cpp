/*
 * Tests a holder that reads map names from the data folder's "midiMapList", loads and saves maps
 * as numbered files "N.mmap" named by their list position, and tracks the current map's name and
 * index. Each test writes files through the DataFolderTest fixture, drives the holder, then checks
 * its fields and the bytes left on disk. Many cases make a save fail, through a refused name, a
 * folder where the file would go, a file-size limit or injected write failures, and check that
 * earlier files and the name list stay as they were. A second holder on a fresh map rereads what
 * was saved to show that names and entries come back.
 */
#include "plugin/midi_map_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "platform/headless.h"
#include "tests/plugin/data_folder_fixture.h"

namespace {

using Names = std::vector<std::string>;

// Does the same as the fixture's controllerOf, for maps the fixture does not hold; if no entry
// controls the parameter it records a failure and returns the zero controller of the
// value-initialized entry.
int controllerFrom(const MidiMap& map, int parameter) {
  MidiMapEntry e{};
  EXPECT_TRUE(map.findByParameter(parameter, e));
  return e.controller;
}

class MidiMapFiles : public DataFolderTest {
 protected:
  // Declared before holder, so it is constructed first and holder can take it in its initializer.
  MidiMap map;
  MidiMapHolder holder{map};

  int controllerOf(int parameter) {
    MidiMapEntry e{};
    EXPECT_TRUE(map.findByParameter(parameter, e));
    return e.controller;
  }
};

TEST_F(MidiMapFiles, StartsWithTheDefaultMapAndName) {
  EXPECT_EQ(holder.currentMapName, "Default Map");
  EXPECT_EQ(holder.currentMapIndex, 0);
  EXPECT_TRUE(holder.mapNames.empty());
  EXPECT_EQ(holder.map, &map);
}

TEST_F(MidiMapFiles, MissingListLeavesTheNames) {
  holder.mapNames = {"Kept"};
  // With no list file the read fails and the names already held are kept, not cleared.
  EXPECT_FALSE(holder.readMidiMapList());
  EXPECT_EQ(holder.mapNames, Names{"Kept"});
}

TEST_F(MidiMapFiles, ListLinesEndAtCrOrLfOrBoth) {
  struct Case {
    const char* name;
    std::string bytes;
    Names names;
  };
  // Trailing spaces and tabs are trimmed but leading ones are kept; blank lines between names keep
  // their slot, blank lines at the end are dropped, and an empty file is a successful read of no
  // names.
  const Case cases[] = {
      {"crlf", "Alpha\r\nBeta\r\n", {"Alpha", "Beta"}},
      {"lf", "Alpha\nBeta", {"Alpha", "Beta"}},
      {"cr", "Alpha\rBeta\r", {"Alpha", "Beta"}},
      {"trailingBlanks", "Alpha \t\r\nBeta  \n", {"Alpha", "Beta"}},
      {"leadingBlanksKept", "  Alpha\n", {"  Alpha"}},
      // A blank line keeps its place: "Gamma" stays map 2, the file 2.mmap.
      {"blankLine", "Alpha\r\n\r\nGamma\r\n", {"Alpha", "", "Gamma"}},
      {"blankLinesAtTheEnd", "Alpha\n\n \n", {"Alpha"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes("midiMapList", c.bytes);
    // Seeded before each read so every case shows that the read replaces the names rather than
    // appending to them.
    holder.mapNames = {"old"};
    EXPECT_TRUE(holder.readMidiMapList());
    EXPECT_EQ(holder.mapNames, c.names);
  }
}

TEST_F(MidiMapFiles, LoadReadsTheNumberedFileAndTakesItsName) {
  writeBytes("midiMapList", "Alpha\r\n\r\nGamma\r\n");
  // Channel 0, controller 20, parameter 23, in the field order the save test below checks.
  writeBytes("2.mmap", "4: 0, 20, 23, 1, 0.000000, 127.000000, 0, 0\r\n");
  ASSERT_TRUE(holder.readMidiMapList());
  ASSERT_TRUE(holder.loadMidiMap(2));
  EXPECT_EQ(holder.currentMapName, "Gamma");
  EXPECT_EQ(controllerOf(23), 20);
  EXPECT_EQ(controllerOf(33), 0);  // controller sources the file does not give are cleared

  // A file beyond the list's names loads and keeps the current name.
  writeBytes("7.mmap", "4: 0, 21, 23, 1, 0.000000, 127.000000, 0, 0\n");
  ASSERT_TRUE(holder.loadMidiMap(7));
  EXPECT_EQ(holder.currentMapName, "Gamma");
  EXPECT_EQ(controllerOf(23), 21);
}

TEST_F(MidiMapFiles, MissingMapFileChangesNothing) {
  writeBytes("midiMapList", "Alpha\n");
  ASSERT_TRUE(holder.readMidiMapList());
  EXPECT_FALSE(holder.loadMidiMap(0));
  // Negative indexes fail like missing files; 74 is the default map's controller for parameter 23,
  // so the map is untouched.
  EXPECT_FALSE(holder.loadMidiMap(-1));
  EXPECT_EQ(holder.currentMapName, "Default Map");
  EXPECT_EQ(controllerOf(23), 74);
}

TEST_F(MidiMapFiles, SavingANewNameAppendsItToTheList) {
  writeBytes("midiMapList", "Alpha\r\n\r\nGamma\r\n");
  ASSERT_TRUE(holder.readMidiMapList());
  ASSERT_TRUE(map.setEntry(0, [] {
    MidiMapEntry e = blankMidiMapEntry(23);
    e.sourceBits = kMidiBitController;
    e.controller = 30;
    e.channel = 4;
    e.range[kMidiSourceController] = {1.5f, 90.0f};
    return e;
  }()));
  // Trailing blanks are trimmed from the name, which is new, so it takes index 3 after the blank
  // slot at 1.
  ASSERT_TRUE(holder.saveMidiMap("Delta  "));
  EXPECT_EQ(holder.currentMapIndex, 3);
  EXPECT_EQ(holder.currentMapName, "Delta");
  EXPECT_EQ(readBytes("midiMapList"), "Alpha\r\n\r\nGamma\r\nDelta\r\n");
  const std::string text = readBytes("3.mmap");
  EXPECT_NE(text.find("4: 4, 30, 23, 1, 1.500000, 90.000000, 0, 0\r\n"), std::string::npos);

  MidiMap other;
  // A separate holder and map read the list and file back, so the check does not rely on anything
  // the saver keeps in memory.
  MidiMapHolder reader(other);
  ASSERT_TRUE(reader.readMidiMapList());
  ASSERT_TRUE(reader.loadMidiMap(3));
  EXPECT_EQ(reader.currentMapName, "Delta");
  EXPECT_EQ(other.entries().size(), map.entries().size());
  MidiMapEntry e;
  ASSERT_TRUE(other.findByParameter(23, e));
  EXPECT_EQ(e.controller, 30);
  EXPECT_EQ(e.channel, 4);
  EXPECT_EQ(e.range[kMidiSourceController].low, 1.5f);
}

TEST_F(MidiMapFiles, SavingAKnownNameOverwritesItsFileOnly) {
  writeBytes("midiMapList", "Alpha\n\nGamma\n");
  ASSERT_TRUE(holder.readMidiMapList());
  writeBytes("2.mmap", "stale");
  // Removed after reading so the test can show that saving a listed name leaves the list file
  // unwritten.
  std::filesystem::remove(path("midiMapList"));
  ASSERT_TRUE(holder.saveMidiMap("Gamma"));
  EXPECT_EQ(holder.currentMapIndex, 2);
  EXPECT_FALSE(exists("midiMapList"));  // not rewritten
  EXPECT_FALSE(exists("1.mmap"));
  // The stale bytes must be replaced by the default map, whose first line gives controller 82 for
  // parameter 33.
  EXPECT_EQ(readBytes("2.mmap").rfind("4: 0, 82, 33, 1,", 0), 0u);
}

TEST_F(MidiMapFiles, UnusableNamesAreRefused) {
  holder.mapNames = {"Alpha"};
  // Empty or blank-only names are refused, and a name holding CR or LF would split into two lines
  // of the list.
  for (const char* name : {"", "   ", "Two\nLines", "Cr\rName"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(holder.saveMidiMap(name));
    EXPECT_EQ(holder.mapNames, Names{"Alpha"});
    EXPECT_EQ(holder.currentMapIndex, 0);
  }
  EXPECT_FALSE(exists("midiMapList"));
  EXPECT_FALSE(exists("1.mmap"));
}

TEST_F(MidiMapFiles, UnwritableMapFileChangesNothing) {
  holder.mapNames = {"Alpha"};
  std::filesystem::create_directories(path("1.mmap"));  // a folder where the file would go
  // The failing save must leave the names, index and current name as they were and create no list.
  EXPECT_FALSE(holder.saveMidiMap("Beta"));
  EXPECT_EQ(holder.mapNames, Names{"Alpha"});
  EXPECT_EQ(holder.currentMapIndex, 0);
  EXPECT_EQ(holder.currentMapName, "Default Map");
  EXPECT_FALSE(exists("midiMapList"));
}

// A disk that fills up while a map is saved: the map saved before stays whole, and the
// list keeps its names.
TEST_F(MidiMapFiles, AFullDiskKeepsTheMapsSavedBefore) {
  ASSERT_TRUE(holder.saveMidiMap("Alpha"));
  const std::string alpha = readBytes("0.mmap"), list = readBytes("midiMapList");
  // Longer than the 64-byte limit set below, so any rewrite of this file must exceed it.
  ASSERT_GT(alpha.size(), 100u);
  map.setEntry(0, [] {
    MidiMapEntry e = blankMidiMapEntry(23);
    e.sourceBits = kMidiBitController;
    e.controller = 31;
    return e;
  }());
  // Files may grow to 64 bytes from here on; a longer write fails as on a full disk.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, writing past the limit makes the write fail with an error instead of
  // ending the process.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool savedOver = holder.saveMidiMap("Alpha");
  const bool savedNew = holder.saveMidiMap("Beta");
  // Restored before the checks, so the reads below and later tests run without the limit.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(savedOver);
  EXPECT_FALSE(savedNew);
  // Byte-for-byte equal, so the failed overwrite did not cut the earlier file short.
  EXPECT_EQ(readBytes("0.mmap"), alpha);
  EXPECT_EQ(readBytes("midiMapList"), list);
}

// A failing disk at each write of a map save (the map file, the list): the maps saved
// before stay, and the new one is listed exactly when the save succeeded.
TEST_F(MidiMapFiles, AFailingWriteNeverLosesAMap) {
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    // A fresh folder each round, so files left by the previous round cannot affect this one.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    MidiMap first;
    MidiMapHolder saver(first);
    ASSERT_TRUE(saver.saveMidiMap("Alpha"));
    const std::string alpha = readBytes("0.mmap");
    platform::headless::failFileWrites(n);
    const bool saved = saver.saveMidiMap("Beta");
    // Passing -1 switches the injected failure off before the list is reread.
    platform::headless::failFileWrites(-1);
    MidiMap other;
    MidiMapHolder reader(other);
    ASSERT_TRUE(reader.readMidiMapList());
    EXPECT_EQ(reader.mapNames, saved ? (Names{"Alpha", "Beta"}) : Names{"Alpha"});
    EXPECT_EQ(readBytes("0.mmap"), alpha);
  }
}

// Two instances (the instrument and the effect) each save a new map, the second without
// having seen the first's: both maps keep their names and files.
TEST_F(MidiMapFiles, TwoInstancesSavingNewMapsKeepBoth) {
  writeBytes("midiMapList", "Alpha\r\n");
  MidiMap mapA, mapB;
  MidiMapHolder a(mapA), b(mapB);
  ASSERT_TRUE(a.readMidiMapList());
  // Both holders read the same one-name list, so b's copy lacks "From A" when b saves.
  ASSERT_TRUE(b.readMidiMapList());
  mapA.setEntry(0, [] {
    MidiMapEntry e = blankMidiMapEntry(23);
    e.sourceBits = kMidiBitController;
    e.controller = 41;
    return e;
  }());
  ASSERT_TRUE(a.saveMidiMap("From A"));
  ASSERT_TRUE(b.saveMidiMap("From B"));
  // b's save keeps "From A" on the list and puts its own name after it, even though b never saw
  // A's name.
  EXPECT_EQ(readBytes("midiMapList"), "Alpha\r\nFrom A\r\nFrom B\r\n");
  MidiMap reread;
  MidiMapHolder reader(reread);
  ASSERT_TRUE(reader.readMidiMapList());
  ASSERT_TRUE(reader.loadMidiMap(1));
  EXPECT_EQ(controllerFrom(reread, 23), 41) << "A's map is A's";
  ASSERT_TRUE(reader.loadMidiMap(2));
  // B saved the map it started with, which is the default one, where parameter 23 has controller
  // 74.
  EXPECT_EQ(controllerFrom(reread, 23), 74) << "B's map is B's";
  EXPECT_EQ(b.currentMapIndex, 2);
}

TEST_F(MidiMapFiles, WritingTheListKeepsBlankNamesInPlace) {
  holder.mapNames = {"Alpha", "", "Gamma"};
  ASSERT_TRUE(holder.writeMidiMapList());
  // The blank name is written as an empty line, so reading the list back keeps "Gamma" at index 2.
  EXPECT_EQ(readBytes("midiMapList"), "Alpha\r\n\r\nGamma\r\n");
  holder.mapNames.clear();
  ASSERT_TRUE(holder.readMidiMapList());
  EXPECT_EQ(holder.mapNames, (Names{"Alpha", "", "Gamma"}));
}

}  // namespace
