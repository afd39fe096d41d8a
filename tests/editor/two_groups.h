// A library of two groups, each with two categories of the three test sounds under names of
// their own, as the editor tests install it as "defaultLibrary", and the tree of a library
// as "Group/Category/Patch" lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/patch_library.h"
#include "platform/textfile.h"

namespace editortest {

inline std::string threeSounds() {
  std::string text;
  EXPECT_TRUE(platform::readTextFile(QV_SOURCE_DIR "/tests/library/three_sounds.dump", text));
  return text;
}

// The three sounds' patch blocks, each name given a suffix.
inline std::string patchBlocks(const std::string& suffix) {
  const std::string all = threeSounds();
  const std::size_t from = all.find("Start Patch: ");
  const std::size_t to = all.find("End Category Dump:");
  std::string blocks = all.substr(from, to - from);
  if (suffix.empty()) return blocks;
  for (const char* name : {"Round Bass", "Singing Lead", "Slow Pad"}) {
    for (const std::string& tag : {std::string("Start Patch: "), std::string("End Patch: ")}) {
      const std::string old = tag + name + "\n";
      blocks.replace(blocks.find(old), old.size(), tag + name + suffix + "\n");
    }
  }
  return blocks;
}

// Groups "Factory" (categories "Basics" with the three sounds, "More" with copies named
// "... 2") and "Second" (category "Other" with copies "... 3", "Spare" with copies "... 4").
inline std::string twoGroups() {
  std::string d = "Quorvane 3970 Version 1.0 Dump\nMulti Group: 2\n";
  d += "Group Dump: Factory\nCategory Dump: Basics\n" + patchBlocks("") + "End Category Dump: Basics\n";
  d += "Category Dump: More\n" + patchBlocks(" 2") + "End Category Dump: More\nEnd Group Dump: Factory\n";
  d += "Group Dump: Second\nCategory Dump: Other\n" + patchBlocks(" 3") + "End Category Dump: Other\n";
  d += "Category Dump: Spare\n" + patchBlocks(" 4") + "End Category Dump: Spare\nEnd Group Dump: Second\n";
  d += "End Multi Group:\n";
  return d;
}

// The library's tree as "Group/Category/Patch" lines.
inline std::vector<std::string> treeOf(const PatchLibrary& lib) {
  std::vector<std::string> out;
  for (std::size_t g = 0; g < lib.groups.size(); ++g) {
    const PatchGroup& grp = *lib.groups[g];
    for (std::size_t c = 0; c < grp.categories.size(); ++c) {
      const PatchCategory& cat = *grp.categories[c];
      if (cat.patches.empty()) out.push_back(lib.groupNames[g] + "/" + grp.categoryNames[c] + "/");
      for (const auto& p : cat.patches) out.push_back(lib.groupNames[g] + "/" + grp.categoryNames[c] + "/" + p->name);
    }
  }
  return out;
}

}  // namespace editortest
