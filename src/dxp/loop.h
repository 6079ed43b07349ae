// DXP match play: a series of games against another program over the DXP
// connection, proposed by one side and accepted by the other.
#pragma once

// Connects, then reacts to one received message at a time. Never returns:
// the process ends when the peer closes the connection, when a game end asks
// for no more games, or on a fatal error.
[[noreturn]] void dxp_loop();
