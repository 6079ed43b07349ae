// Ending the process from any thread.
#pragma once

// Flushes the output streams and ends the process at once. The console
// thread may be blocked inside the mailbox, so static objects are left
// alone rather than destroyed under it.
[[noreturn]] void exit_process(int code);
