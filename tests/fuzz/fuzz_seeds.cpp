// Writes the fuzzers' seed corpora from the project's own writers, one folder per target
// below the folder given: the reset patch and the default library's patches as patch text
// and as chunks, archives at the three levels, MIDI map files and lists, a tuning dump, and
// a few hostile inputs each. Run by scripts/fuzz before the fuzzers; nothing here is kept in
// the source tree.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "library/dump_format.h"
#include "library/patch_library.h"
#include "platform/textfile.h"
#include "plugin/midi_map.h"
#include "plugin/note_table.h"
#include "tests/fuzz/data_folder_input.h"
#include "tests/fuzz/editor_input.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/qhost/edit_script.h"

namespace fs = std::filesystem;

namespace {

// Root folder of every corpus, set from the one command-line argument; each target's seeds go into
// a subfolder named after the target.
fs::path gOut;
// Count of seeds written, printed by main at the end.
int gWritten = 0;

// Writes one seed as gOut/target/name, making the target folder on first use; a failed write stops
// the whole run through qvfuzz::require.
void seed(const char* target, const std::string& name, const std::string& bytes) {
  const fs::path folder = gOut / target;
  fs::create_directories(folder);
  qvfuzz::require(platform::writeBinaryFile((folder / name).string(), bytes), "a seed is written");
  ++gWritten;
}

// Patch texts: the reset patch, every patch of the default library, hostile texts. The
// plug-in's chunk carries a patch text, so the chunk corpus starts from the same.
void patchSeeds(const PatchLibrary& lib) {
  // The reset patch comes first, so it is "patch0" in both corpora, and the library's patches
  // follow in group, category, patch order.
  std::vector<std::string> texts{lib.resetPatch.writeText()};
  for (const auto& g : lib.groups)
    for (const auto& c : g->categories)
      for (const auto& p : c->patches) texts.push_back(p->writeText());
  // The explicit length makes the string keep the bytes after the NUL in the notes line, where
  // building it from the pointer alone would stop; the text mixes nan, inf, huge numbers, a CR
  // inside a value and a name given last.
  texts.push_back(std::string("1 : mvol = nan\n0 : vo1c = 99999999999999\n2 : pl11 = \n"
                              "14 : 16, 129, 0, 99, inf, -1, 1e39, 2, 3, 4, 5, 6, 7, 8\n"
                              "10 : 1, 0, 1, 2147483647\n15 : 128\n16 : nan, 1e40\n"
                              "7 : PatchNotes = a\rb\0c\n4 : PatchName = late\n", 189));
  // No NUL here, so the literal converts as it stands: bare CR line ends, lines missing a key or a
  // value, and an index one below the smallest 32-bit int.
  texts.push_back("\r\n\r7\r : =\r\n4\n5 : = \n3 : \n-2147483649 : x\n8 : 0,1,2,3,4,5,6,7,8,9\n");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    seed("patch_text", "patch" + std::to_string(i), texts[i]);
    seed("chunk", "patch" + std::to_string(i), texts[i]);
  }
}

void dumpSeeds(PatchLibrary& lib) {
  // The archive is written inside the library folder, which main deletes after these seeds, and
  // read back once for each selection.
  const std::string file = lib.folder + "seed.dump";
  std::string text;
  const PatchGroup& g = *lib.groups[0];
  std::vector<int> categories, patches;
  for (int c = 0; c < g.categoryCount(); ++c) categories.push_back(c);
  // Patch indices come only from the group's first category, matching the selections below that
  // pick category 0.
  for (int p = 0; p < g.categories[0]->patchCount(); ++p) patches.push_back(p);
  // Each selection is {groups, categories, patches} for writeDump: group 0 alone, group 0 with all
  // its categories, category 0 alone, category 0 with all its patches, and patch 0 of category 0.
  const std::vector<std::vector<int>> selections[] = {
      {{0}, {}, {}}, {{0}, categories, {}}, {{0}, {0}, {}}, {{0}, {0}, patches}, {{0}, {0}, {0}}};
  // n counts only archives that were written, so a selection that writeDump refuses leaves no gap
  // in the names.
  int n = 0;
  for (const auto& s : selections) {
    if (lib.writeDump(file, s[0], s[1], s[2], false) < 0) continue;
    qvfuzz::require(platform::readBinaryFile(file, text), "an archive seed is read");
    seed("dump", "archive" + std::to_string(n++), text);
  }
  const std::string header(dump::kHeader);
  // Block names that do not match (End Patch D after Start Patch C), a group count beyond the int
  // range and no closing Multi Group line.
  seed("dump", "broken-blocks",
       header + "Multi Group: 99999999999\nGroup Dump: A\nCategory Dump: B\nStart Patch: C\n"
                "7 : PatchNotes = x\nEnd Patch: D\nEnd Category Dump: B\nEnd Group Dump: A\n");
  seed("dump", "nested-framing",
       header + "Multi Patch: 2\nG\nC\nStart Patch: \n End Patch: \nEnd Patch: \nStart Patch: \n"
                "Start Patch: x\r\nEnd Patch: x\rEnd Multi Patch:\nMulti Category: 1\n"
                "Multi Category: 1\nEnd Multi Category:");
  std::string copies = header + "Multi Patch: 1\nG\nC\n";
  for (int i = 0; i < 500; ++i) copies += "Start Patch: a\nEnd Patch: a\n";
  seed("dump", "many-copies", copies + "End Multi Patch:\n");
  // No header line, an end marker before any start, and text after the last block.
  seed("dump", "stray-end", "End Group Dump: A\nGroup Dump: A\nCategory Dump: c\n"
                            "End Category Dump: c\nEnd Group Dump: A\nafter\n");
  seed("dump", "junk-first",
       "Quorvane 3970 Version nan Dump\n\nMulti Group: 1\nEnd Multi Group:\n");
}

void mapSeeds() {
  // The default map's text seeds both the map reader and the map-list corpus.
  MidiMap map;
  std::string text;
  map.write(text);
  seed("midi_map", "default", text);
  seed("map_list", "default-map", text);
  // One entry with channel, controller, two source bits, a range, a curve and inversion set on its
  // first slot, appended twice so the written map holds a repeated line.
  MidiMapEntry e = blankMidiMapEntry(45);
  e.channel = 3;
  e.controller = 7;
  e.sourceBits = kMidiBitController | kMidiBitVelocity;
  e.range[0] = {12.5f, 100.25f};
  e.curve[0] = kMidiCurveExponential;
  e.invert[0] = 1;
  map.appendEntry(e);
  map.appendEntry(e);
  text.clear();
  map.write(text);
  seed("midi_map", "repeated", text);
  // Hand-written lines with a CRLF ending, negative, nan and inf fields, lines of four, six and
  // eight fields, and text after the last field.
  seed("midi_map", "kinds",
       "1: 0, 82, 33, 1\r\n2: 1, 83, 34, 3, 5.5, 60\n3: 15, 128, 71, 1, 53, 74, 2, 1\n"
       "4: 16, 1, 1, 1, 0, 1, 0, 0\n4: 0, 1, 179, 1, 0, 1, 0, 0\n4: 0, 1, 1, -1, nan, inf, 7, 9\n"
       "5: 0, 0, 1, 1\n4: 0,0,1,1,0,1,0,0 trailing\n");
  // Names with a CRLF, trailing spaces, a leading tab and runs of blank lines.
  seed("map_list", "names", "Default Map\r\nLive  \n\n\tStrings\n\n\n");
  // The length 12 keeps the NUL before "name" and the bytes after it.
  seed("map_list", "blank", std::string("\n\r\r\n \0name\n", 12));
}

void tuningSeeds() {
  // The dump starts as kDumpSize zero bytes and gets a six-byte head, a 16-byte name at offset 6
  // and three bytes per key from offset 22.
  std::string dumpBytes(NoteTable::kDumpSize, '\0');
  const unsigned char head[] = {0xF0, 0x7E, 0x00, 0x08, 0x01, 0x00};
  for (std::size_t i = 0; i < sizeof head; ++i) dumpBytes[i] = static_cast<char>(head[i]);
  const std::string name = "Seed Tuning     ";
  dumpBytes.replace(6, 16, name);
  // Every third key (k = 0, 3, 6, ...) gets three 0x7F bytes; the others get k, 0x20 + k % 32 and
  // k, so key 1 holds bytes 25, 26, 27 = 1, 0x21, 1.
  for (int k = 0; k < NoteTable::kKeyCount; ++k) {
    const std::size_t t = 22 + 3 * static_cast<std::size_t>(k);
    const bool unchanged = k % 3 == 0;
    dumpBytes[t] = static_cast<char>(unchanged ? 0x7F : k);
    dumpBytes[t + 1] = static_cast<char>(unchanged ? 0x7F : 0x20 + k % 32);
    dumpBytes[t + 2] = static_cast<char>(unchanged ? 0x7F : k);
  }
  // Byte 406 is the XOR of bytes 1 to 405 kept to seven bits, and byte 407 closes the dump with
  // 0xF7.
  unsigned char sum = 0;
  for (std::size_t i = 1; i < 406; ++i) sum ^= static_cast<unsigned char>(dumpBytes[i]);
  dumpBytes[406] = static_cast<char>(sum & 0x7F);
  dumpBytes[407] = static_cast<char>(0xF7);
  seed("tuning", "valid", dumpBytes);
  std::string badKey = dumpBytes;
  // Key 127's first byte (offset 403) becomes 0x80 while byte 406 is left as it was, so this seed
  // carries both a high-bit byte and a sum that no longer matches.
  badKey[22 + 3 * 127] = static_cast<char>(0x80);
  seed("tuning", "bad-key", badKey);
  // One byte short, losing the closing 0xF7; the next seed has one 0xF7 too many.
  seed("tuning", "short", dumpBytes.substr(0, 407));
  seed("tuning", "long", dumpBytes + '\xF7');
}

}  // namespace

// The editor fuzzer's seeds: the event scripts of the editor tests, each event followed by
// the idles its wait stands for (one per 15 ms), and a few gestures of the panel's own.
void editorSeeds() {
  namespace ed = qvfuzz::editor;
  // Each .events script under tests/qhost of the source tree becomes one seed named after the
  // script; a file that cannot be read or parsed is passed over.
  for (const auto& file : fs::directory_iterator(fs::path(QV_SOURCE_DIR) / "tests" / "qhost")) {
    if (file.path().extension() != ".events") continue;
    std::string script, error;
    std::vector<qhost::ScriptEvent> events;
    if (!platform::readTextFile(file.path().string(), script) || !qhost::parseScript(script, events, error)) continue;
    std::string out;
    double time = 0;
    for (const qhost::ScriptEvent& e : events) {
      // The wait becomes idles at one per 15 ms, clamped to 1..kMostIdles, and one less is passed:
      // a 50 ms gap gives 3, so idle gets 2, and any gap under 30 ms gives 0; no wait, no call.
      if (e.time > time) ed::idle(out, std::clamp(static_cast<int>((e.time - time) / 0.015), 1, ed::kMostIdles) - 1);
      time = e.time;
      // Shift, control and alt combine as bits of one modifier byte, passed with every mouse and
      // key event.
      const uint8_t modifiers = (e.shift ? ed::kShift : 0) | (e.control ? ed::kControl : 0) | (e.alt ? ed::kAlt : 0);
      using Kind = qhost::ScriptEvent::Kind;
      switch (e.kind) {
        case Kind::Down: ed::mouse(out, ed::kMouseDown, e.x, e.y, modifiers); break;
        case Kind::Move: ed::mouse(out, ed::kMouseMove, e.x, e.y, modifiers); break;
        case Kind::Up: ed::mouse(out, ed::kMouseUp, e.x, e.y, modifiers); break;
        case Kind::Key: ed::key(out, e.code, modifiers); break;
        case Kind::Text: ed::text(out, ed::kText, e.text); break;
        case Kind::Menu: ed::menu(out, e.code); break;
        case Kind::Answer: break;  // the fuzzer's message boxes answer OK
        case Kind::Close:
        // A closed editor and an unloaded plug-in are both sent as one reopen byte.
        case Kind::Unload: out += static_cast<char>(ed::kReopen); break;  // closed, and opened again
        case Kind::Controller: break;  // the fuzzer sends no MIDI
        case Kind::Exit: break;        // the host's process ends: nothing the editor is given
      }
    }
    ed::idle(out, 2);
    seed("editor", file.path().stem().string(), out);
  }
  // The logo menu's every item; a key of the panel keyboard held and let go; host values.
  for (int item = 0; item <= 10; ++item) {
    // Items 0 to 10 each get a seed: the item chosen, a press and release at one fixed point, two
    // idles, a key and one more idle.
    std::string out;
    ed::menu(out, item);
    ed::mouse(out, ed::kMouseDown, 838, 396);
    ed::mouse(out, ed::kMouseUp, 838, 396);
    ed::idle(out, 2);
    ed::key(out, 0x1B);
    ed::idle(out, 1);
    seed("editor", "logo" + std::to_string(item), out);
  }
  std::string keys;
  // A press held over three idles, then a move to another point and the release there.
  ed::mouse(keys, ed::kMouseDown, 300, 600);
  ed::idle(keys, 3);
  ed::mouse(keys, ed::kMouseMove, 420, 540);
  ed::mouse(keys, ed::kMouseUp, 420, 540);
  seed("editor", "keyboard", keys);
  std::string values;
  // Five host parameter indices each set to 0.7, then two idles.
  for (int index : {1, 25, 90, 120, 177}) ed::param(values, index, 0.7);
  ed::idle(values, 2);
  seed("editor", "values", values);
}

// The data-folder fuzzer's seeds: a healthy folder and the damage users' folders meet, each
// a folder of its own with the steps that follow the start.
template <std::size_t N>
std::string bytesOf(const char (&text)[N]) {
  // N - 1 drops only the array's closing NUL.
  return std::string(text, N - 1);  // NUL bytes inside kept
}

// Each seed is the six step bytes, then the healthy entries, then the damage; build applies
// entries in order, so the damage works on the folder the healthy entries made.
void dataFolderSeeds() {
  namespace f = qvfuzz::folder;
  const auto patch = [](const std::string& name, const std::string& notes) {
    // A patch record with the given name and notes; notes such as "low\nand round" put a line
    // break inside the notes value.
    return "1 : vo1c = 0.3\n0 : shgt = 1  //\n15 : 0\n4 : PatchName = " + name + "\n7 : PatchNotes = " + notes + "\n";
  };
  // A group "Factory" with two categories, the first holding two patches.
  const auto healthy = [&](std::string& out) {
    // Group 1 gets only a list naming Pads, and its category 0 an empty list.
    f::entry(out, f::place(0), f::whatByte(f::kList), "Factory\r\nSecond\r\n");
    f::entry(out, f::place(1, 0), f::whatByte(f::kList), "Basics\r\nLeads\r\n");
    f::entry(out, f::place(2, 0, 0), f::whatByte(f::kList), "Round Bass\r\nSinging Lead\r\n");
    f::entry(out, f::place(2, 0, 0), f::whatByte(f::kPatchFile, 0), patch("Round Bass", "low\nand round"));
    f::entry(out, f::place(2, 0, 0), f::whatByte(f::kPatchFile, 1), patch("Singing Lead", "high"));
    f::entry(out, f::place(2, 0, 1), f::whatByte(f::kList), "Lead\r\n");
    f::entry(out, f::place(2, 0, 1), f::whatByte(f::kPatchFile, 0), patch("Lead", ""));
    f::entry(out, f::place(1, 1), f::whatByte(f::kList), "Pads\r\n");
    f::entry(out, f::place(2, 1, 0), f::whatByte(f::kList), "");
  };
  // The move's write is cut short at a change of its middle.
  const auto steps = [](int level, int from, int to, int group, int category, int cutAt = 6) {
    // The bytes follow Step order: move level, row from, row to, save group, save category, cut
    // point; steps(2, 0, 1, 0, 0) moves patch row 0 to row 1 and saves into group 0, category 0.
    return std::string{static_cast<char>(level), static_cast<char>(from), static_cast<char>(to), static_cast<char>(group),
                       static_cast<char>(category), static_cast<char>(cutAt)};
  };
  const struct {
    const char* name;
    std::string steps;
    std::function<void(std::string&)> damage;
  } folders[] = {
      {"healthy", steps(2, 0, 1, 0, 0), [](std::string&) {}},
      {"patch-list-shorter-than-its-files", steps(2, 1, 0, 0, 0),
       [&](std::string& out) {
         // A later list replaces the healthy one, so it names only Round Bass while patch files 0,
         // 1 and 2 lie in the folder.
         f::entry(out, f::place(2, 0, 0), f::whatByte(f::kList), "Round Bass\r\n");
         f::entry(out, f::place(2, 0, 0), f::whatByte(f::kPatchFile, 2), patch("Acid Bass", "mine"));
       }},
      {"blank-and-repeated-lines", steps(2, 0, 2, 0, 0),
       [&](std::string& out) {
         // The same name twice, with mixed line ends and a line of spaces between.
         f::entry(out, f::place(2, 0, 0), f::whatByte(f::kList), "Round Bass\r\n   \r\n\r\nRound Bass\n");
         f::entry(out, f::place(2, 0, 0), f::whatByte(f::kPatchFile, 2), patch("Third", "x"));
       }},
      {"empty-group-list", steps(0, 0, 1, 1, 0),
       [](std::string& out) { f::entry(out, f::place(0), f::whatByte(f::kList), "\r\n  \r\n"); }},
      {"missing-group-list", steps(1, 0, 1, 0, 1),
       [](std::string& out) { f::entry(out, f::place(0), f::whatByte(f::kRemove, 0)); }},
      {"nul-in-a-patch", steps(2, 0, 1, 0, 0),
       [&](std::string& out) {
         f::entry(out, f::place(2, 0, 0), f::whatByte(f::kPatchFile, 1),
                  bytesOf("1 : vo1c = 0.5\n4 : PatchName = Singing Lead\n7 : PatchNotes = before\0after\n"));
       }},
      {"garbage-category-list", steps(1, 1, 0, 0, 3),
       [](std::string& out) {
         // whatByte(kList, 0, 4) is 144, which repeatsOf reads back as 1 + 144 / 48 = 4, so the
         // binary bytes with their NUL are written four times.
         f::entry(out, f::place(1, 0), f::whatByte(f::kList, 0, 4), bytesOf("\x01\xff\0Z\rq\x80\n\n\x7f\x1b["));
       }},
      {"long-lines", steps(0, 1, 0, 1, 0),
       [](std::string& out) { f::entry(out, f::place(0), f::whatByte(f::kList, 0, 6), std::string(200, 'L') + "\t"); }},
      {"files-where-folders-belong", steps(0, 0, 1, 1, 0),
       [](std::string& out) {
         f::entry(out, f::place(1, 1), f::whatByte(f::kRemove, 1));
         f::entry(out, f::place(0, 1), f::whatByte(f::kFileAtFolder), "a file named 1");
         f::entry(out, f::place(2, 0, 1), f::whatByte(f::kRemove, 1));
         f::entry(out, f::place(1, 0, 1), f::whatByte(f::kFileAtFolder), "a file named 0/1");
         f::entry(out, f::place(2, 0, 0), f::whatByte(f::kFileAtFolder, 1));
       }},
      {"folders-where-lists-belong", steps(2, 0, 1, 0, 1),
       [](std::string& out) {
         // Each list is removed (n even) before a folder is made at its name, since
         // create_directories cannot make a folder where a file stands.
         f::entry(out, f::place(2, 0, 1), f::whatByte(f::kRemove, 0));
         f::entry(out, f::place(2, 0, 1), f::whatByte(f::kFolderAtList));
         f::entry(out, f::place(1, 1), f::whatByte(f::kRemove, 0));
         f::entry(out, f::place(1, 1), f::whatByte(f::kFolderAtList));
       }},
      {"left-over-and-unlisted-files", steps(1, 0, 1, 0, 0),
       [](std::string& out) {
         // Number kNumbers - 1 takes build's last naming branch, giving "0/0/patchList.new1f-3"
         // beside a list the healthy folder holds.
         f::entry(out, f::place(2, 0, 0), f::whatByte(f::kExtraFile, f::kNumbers - 1), "cut short");
         // The same temporary name in folder 3/2/, beyond the two groups and two categories the
         // healthy lists name.
         f::entry(out, f::place(2, 3, 2), f::whatByte(f::kExtraFile, f::kNumbers - 1), "not the library's");
         // Numbers 1, 2 and 0 pick kExtraNames: archive text under "libraryrescue.kvx", a patch
         // "7.kvx" that no list names, and "notes.txt".
         f::entry(out, f::place(0), f::whatByte(f::kExtraFile, 1), "Quorvane 3970 Version 1.0 Dump\nMulti Group: 0\n");
         f::entry(out, f::place(2, 0, 0), f::whatByte(f::kExtraFile, 2), "1 : vo1c = 0.7\n4 : PatchName = Stray\n");
         f::entry(out, f::place(1, 2), f::whatByte(f::kList), "Unlisted\r\n");
         f::entry(out, f::place(0), f::whatByte(f::kExtraFile, 0), "my notes");
       }},
      {"missing-folders", steps(2, 1, 0, 1, 0),
       [](std::string& out) {
         // Odd n removes the whole folder: group folder 1 and category folder 0/1 go while the
         // lists still name them.
         f::entry(out, f::place(1, 1), f::whatByte(f::kRemove, 1));
         f::entry(out, f::place(2, 0, 1), f::whatByte(f::kRemove, 1));
       }},
      {"moved-patch-that-lost-its-program-number", steps(1, 1, 0, 0, 0),
       [&](std::string& out) {
         // Both categories' first patches claim program 1; the later one gives it up in memory.
         f::entry(out, f::place(2, 0, 1), f::whatByte(f::kPatchFile, 0),
                  bytesOf("1 : vo1c = 0.4\n15 : 0\n4 : PatchName = Lead\n7 : PatchNotes = a\0b\n"));
       }},
      {"broken-archive-at-first-start", steps(0, 0, 0, 0, 0),
       [](std::string& out) {
         // With the group list removed, the archive build puts in its place declares two groups
         // and stops inside the first.
         f::entry(out, f::place(0), f::whatByte(f::kRemove, 0));
         f::entry(out, f::place(0), f::whatByte(f::kArchive), "Quorvane 3970 Version 1.0 Dump\nMulti Group: 2\nGroup Dump: A\n");
       }},
  };
  for (const auto& folder : folders) {
    std::string out = folder.steps;
    healthy(out);
    folder.damage(out);
    seed("data_folder", folder.name, out);
  }
}

int main(int argc, char** argv) {
  // Exactly one argument, the output folder; exit code 2 otherwise.
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  gOut = argv[1];
  // The whole output folder is cleared first, so seeds of an earlier run do not linger.
  fs::remove_all(gOut);
  // A fresh library, made from the shipped default library.
  const std::string folder = (gOut / "library").string() + '/';
  {
    PatchLibrary lib(folder, '/');
    patchSeeds(lib);
    dumpSeeds(lib);
  }
  // The library folder is removed so it is not left among the target folders.
  fs::remove_all(folder);
  mapSeeds();
  tuningSeeds();
  editorSeeds();
  dataFolderSeeds();
  std::printf("%d seeds in %s\n", gWritten, argv[1]);
  return 0;
}
