#pragma once
// The stored history option ("Zapamiętuj wyniki sprawdzeń"), which the window
// turns on or off and the command line follows unless told otherwise.

// The program stores nothing until the user asks it to: off unless
// StoreHistoryOption turned it on.
bool StoredHistoryOption();

// A settings file that cannot be written leaves the change to this run.
void StoreHistoryOption(bool on);
