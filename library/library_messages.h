// What the library has to tell the user. The library never shows a message box itself: a box
// runs a modal loop on the caller's thread, and the caller holds the plug-in's patch lock,
// which the host's calls made from inside that loop need. Each operation adds its texts to
// a list, in order; the library's owner takes them (PatchLibrary::takeMessages) once it has
// let go of the lock and shows them.
#pragma once

#include <string>
#include <vector>

using LibraryMessages = std::vector<std::string>;
