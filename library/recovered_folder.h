// The data folder's "Recovered": one folder per write (or start) that moves something there,
// named by the time it began, holding what was moved under its path in the data folder.
#pragma once

#include <set>
#include <string>
#include <vector>

class RecoveredFolder {
 public:
  RecoveredFolder(std::string dataFolder, char separator);

  // Where path (a file or folder below the data folder) goes in this folder, with the folders
  // that must be made for it (parents first) added to folders. Empty when no folder of its
  // own could be found.
  std::string placeOf(const std::string& path, std::vector<std::string>& folders);
  // The folder of its own in "Recovered"; empty until placeOf chose it.
  const std::string& batch() const { return batch_; }

 private:
  bool chooseBatch(std::vector<std::string>& folders);

  std::string data_;
  char separator_;
  std::string batch_;
  std::set<std::string> made_;
};
