// One category of the library: a folder named by its position in its group, holding the
// list file "patchList" and one ".kvx" file per patch, named by the patch's position.
// Under the plug-in's patch lock (see patch_library.h); the audio thread never touches a
// category.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/dump_format.h"
#include "library/patch.h"

// The label an empty category shows in lists and menus.
inline constexpr const char* kNoPatchLabel = "No Patch";

class PatchCategory {
 public:
  // An empty category in memory only (tools and tests build trees this way).
  PatchCategory() = default;
  // A category read from disk: reads its patchList and patch files.
  PatchCategory(std::string folderName, std::string displayName, std::string groupFolder,
                char separator);
  // A new empty category; makeFolder creates its folder (the library writes its list).
  PatchCategory(std::string folderName, std::string displayName, std::string groupFolder,
                char separator, bool makeFolder);

  // The category's folder: group folder, separator, folder name.
  std::string folderPath() const;
  std::string listPath() const;

  // Reads patchList and the patches it names. A list that cannot be opened leaves the
  // category empty (listStamp says so; the library reports it). A patch file without a name
  // of its own keeps the list's name.
  void readPatchList();

  // Appends a new patch (dirty) in memory holding the record, named by entryName (null for a
  // blank name), its program slot held to -1..127; the library writes it and its list.
  Patch* addPatch(const Patch& record);
  // Appends a patch read from the file of position `position` in folder (another
  // instance's patch at the end of this category's list on disk), as listed.
  void adoptPatch(const std::string& folder, std::size_t position, const std::string& name);

  // Renumbering: a patch whose path changes is marked dirty so that the next sync writes
  // it under its new name.
  void setFolderName(std::string name);
  void setGroupFolder(std::string groupFolder);

  // The patches' names, as patchList holds them.
  std::vector<std::string> patchListNames() const;
  // Sets every patch's file name to its position (a patch whose file changes is marked
  // dirty) and drops the placeholder label when patches are there.
  void renumberPatches();

  bool hasPatchName(const std::string& name) const;
  void setDirty(int32_t mark);
  bool isDirty() const;

  // The archive block of the category: "Category Dump: ", its patch blocks, the end line.
  void appendDump(std::string& out) const;
  // Adds a patch for every whole patch block of text, with names made unique, marked
  // dirty. Returns the number added.
  int pastePatchDumps(std::string_view text);
  // Appends a patch per block, marked dirty; uniqueNames renames a patch whose name the
  // category already holds. Returns the number added.
  int addPatchBlocks(const std::vector<dump::PatchBlock>& blocks, bool uniqueNames);

  // Takes the patch at index out (the caller retires it); labels and selection follow, and
  // its file as last seen is kept in removedFiles.
  std::unique_ptr<Patch> takePatch(int index);
  // Moves a patch to another position; the category is marked dirty.
  void movePatch(int from, int to);
  int patchCount() const { return static_cast<int>(patches.size()); }

  std::string folderName;
  std::string displayName;
  std::string groupFolder;
  char separator = '\\';
  int32_t dirty = 0;
  int32_t currentPatch = 0;
  // Per patch what lists show: its name, or "<program + 1>: <name>" when it holds a slot.
  // An empty category may hold the single placeholder kNoPatchLabel.
  std::vector<std::string> labels;
  std::vector<std::unique_ptr<Patch>> patches;
  // What was last seen of patchList on disk; its folder is where the category lies.
  ListStamp listStamp;
  // The patches' names as they stood when patchList was read or written (a patch's own file
  // may name it otherwise than its line of the list): the list is written again only when
  // they change.
  std::vector<std::string> listedNames;
  // The files of patches taken out of the category, as this library last saw them; the next
  // write of the category moves them into the data folder's "Recovered", and is refused when
  // another instance changed one since.
  std::vector<FileStamp> removedFiles;
  // Made by the library for a group whose list named no category: it stands for what its
  // folder holds and is written into that group's list only with a change of that list.
  bool standIn = false;

 private:
  void setPatchFolders();
  void appendPatch(std::unique_ptr<Patch> patch, std::string label);
};
