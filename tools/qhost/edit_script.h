// The event script of `qhost edit`: one event per line, "TIME ACTION ARGUMENTS", times in
// seconds from the editor's opening. Empty lines and lines starting with '#' are skipped.
//   0.20 down 120 300 shift     mouse press (modifiers: shift, ctrl, alt)
//   0.25 move 120 260           mouse move (a drag while pressed)
//   0.30 up 120 260             mouse release
//   0.40 key escape             a key: escape, enter, tab, left, up, right, down, delete,
//                               backspace, space, one letter or digit, or a decimal code
//   0.50 text 12                characters typed into the focused edit box
//   0.60 menu 3                 the item the next pop-up menu returns
//   0.80 answer ok              the button pressed in the next message box: ok or cancel (give
//                               it before the click that shows the box: the click returns
//                               only once the box is answered)
//   0.90 close                  the host closes the editor from its window's timer, at the first
//                               tick from then on that runs inside a modal loop of the editor
//                               (give it just before the event that shows the box or menu);
//                               the editor is not closed again at the end
//   0.90 unload                 the same, but the host closes the project there: the audio
//                               stops, the editor and the plug-in are closed, and nothing more
//                               of the script is played
//   0.90 exit                   the host ends its process (exit status 0) from its window's
//                               timer at the first tick from then on, inside a modal loop of
//                               the editor or not, with the audio thread still rendering
//   1.00 cc 1 20 64             the host sends a MIDI controller (channel 1..16, controller and
//                               value 0..127) to the plug-in, taken up by the audio thread's
//                               next block: it follows the events before it however late the
//                               editor opened or the script ran
#pragma once

#include <string>
#include <vector>

namespace qhost {

struct ScriptEvent {
  enum class Kind { Down, Move, Up, Key, Text, Menu, Answer, Close, Controller, Unload, Exit };
  double time = 0;
  Kind kind = Kind::Move;
  int x = 0, y = 0;  // mouse point
  int code = 0;      // key code, menu item, or the answer (1 ok, 0 cancel)
  unsigned char midi[3] = {0, 0, 0};  // a controller's status, number and value
  bool shift = false, control = false, alt = false;
  std::string text;
};

// Parses the script text (as read in text mode); the events sorted by time, equal times in
// file order. False with "line N: ..." in `error`.
bool parseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string& error);

}  // namespace qhost
