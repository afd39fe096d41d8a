/*
 * Files moved out of the data folder are given places under one batch folder inside "Recovered",
 * each keeping its path relative to the data folder. The first placeOf call picks the batch folder
 * through chooseBatch, and later calls reuse it. Every folder that must be created is appended to
 * the caller's list once, with parents before children, because made_ remembers those already
 * reported.
 */
#include "library/recovered_folder.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "library/patch_library.h"
#include "platform/files.h"

RecoveredFolder::RecoveredFolder(std::string dataFolder, char separator)
    : data_(std::move(dataFolder)), separator_(separator) {}

std::string RecoveredFolder::placeOf(const std::string& path, std::vector<std::string>& folders) {
  if (batch_.empty() && !chooseBatch(folders)) return {};
  std::string to = batch_;
  // Only a path that begins with the data folder is made relative. Any other path is placed whole
  // below the batch.
  const std::string relative = path.compare(0, data_.size(), data_) == 0 ? path.substr(data_.size()) : path;
  for (std::size_t start = 0;;) {
    const std::size_t end = relative.find(separator_, start);
    to += separator_;
    to += relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos) break;
    // Each intermediate folder is reported once. The last component is the item itself, so it is
    // not added.
    if (made_.insert(to).second) folders.push_back(to);
    start = end + 1;
  }
  return to;
}

// "Recovered" and in it a folder nothing has used: the time in UTC, and a count when another
// write of the same second made one.
bool RecoveredFolder::chooseBatch(std::vector<std::string>& folders) {
  const std::string recovered = data_ + PatchLibrary::kRecoveredFolder;
  if (!platform::isDirectory(recovered)) folders.push_back(recovered);
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char name[64];
  std::snprintf(name, sizeof name, "%04d-%02u-%02u %02d.%02d.%02d UTC", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  // The first candidate is the bare time, and later ones append " 2", " 3" and so on. If all 999
  // are taken, chooseBatch fails and placeOf returns empty.
  for (int n = 1; n < 1000; ++n) {
    const std::string candidate = recovered + separator_ + name + (n > 1 ? " " + std::to_string(n) : "");
    if (!platform::isMissing(candidate)) continue;
    folders.push_back(candidate);
    batch_ = candidate;
    return true;
  }
  return false;
}
