// What the headless message boxes, questions, file dialogs and pop-up menus run before they
// return, as a Windows modal loop dispatches the host's timer (see setModalLoopHook in
// platform/headless.h). Shared by the two files of the headless platform.
#pragma once

#include <string>

namespace platform::headless {

// The host windows' idles of the calling thread's editor windows, then the test's hook.
// `shown` names what the loop shows (HostWindow::modalLoop while each idle runs).
void runModalLoop(const std::string& shown);

}  // namespace platform::headless
