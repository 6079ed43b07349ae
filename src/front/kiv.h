// The kiv line protocol, through which a graphical front-end drives the
// engine on standard input and output.
#pragma once

// Reads orvo.ini, then answers one command per line; ends the process with
// exit code 0 on "quit" or at end of input.
[[noreturn]] void kiv_loop();
