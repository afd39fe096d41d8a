// Test controls of the headless platform: scripted answers for message boxes and a record
// of what was shown. Only the Linux build has them.
#pragma once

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
// Every message box shown since the last clear.
std::vector<ShownMessage> shownMessages();
void clearShownMessages();

// Beeps requested since the last clear.
int beepCount();
void clearBeeps();

// A failing disk: after `renames` more renames succeed, every rename fails (so every
// replaceFile fails and keeps the old file) until the failures are lifted with -1.
void failRenamesAfter(int renames);

// A failing disk, at the write of each file (writeFile, which every replacement of a file
// uses): of the writes from now on, number `first` (0: the next one) and the count-1
// after it fail; count -1 makes every write from `first` on fail. first -1 lifts it.
void failFileWrites(int first, int count = 1);
// The file writes made since the process started; the difference of two readings counts the
// writes of what ran in between.
long fileWrites();

// Adds a resource that findResource finds (before the linked-in ones), so tests can give
// the toolkit images of their own. Its bytes stay valid until the process ends.
void addResource(const std::string& name, const std::string& type, std::vector<unsigned char> bytes);

}  // namespace platform::headless
