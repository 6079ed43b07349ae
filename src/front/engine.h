// The engine's identity, the start-up of its static tables and the loading
// step that brings it to a playable state.
#pragma once

#include <string>

inline const std::string Engine_Name = "Orvo 2.0";
inline const std::string Engine_Author = "Ennis Quarrow";
inline const std::string Engine_Country = "France";
inline const std::string Banner = Engine_Name + " by " + Engine_Author;

// Builds every static table in dependency order. The hash keys are drawn
// before the random generator is seeded, so they are the same in every run.
void build_tables();

// Loads the evaluation weights, sizes and clears the transposition table,
// and loads the book and the bitbases when the settings ask for them. Each
// loader prints its own line and ends the process on failure.
void load_engine_data();

// Reads orvo.ini from the working directory into the settings; a missing
// file ends the process with a hint about where to run the engine from.
void load_settings_file();

// Terminal and DXP start-up: reads orvo.ini, then load_engine_data(), framed
// by an empty line before and "done" and an empty line after.
void engine_init();
