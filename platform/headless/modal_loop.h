// What the headless message boxes, questions, file dialogs and pop-up menus run before they
// return, as a Windows modal loop dispatches the host's timer (see setModalLoopHook in
// platform/headless.h). Shared by the two files of the headless platform.
#pragma once

namespace platform::headless {

// The host windows' idles of the calling thread's editor windows, then the test's hook.
void runModalLoop();

}  // namespace platform::headless
