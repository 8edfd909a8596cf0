#pragma once

// Creates the thirteen long-lived windows in their fixed order, each stored
// in its global variable, and wires the link to the communications window.
// Only the start-up code (and tests standing in for it) call these.
void CreateWindows();
// Destroys them at the end of the program; the configuration window's
// destruction closes the link. The variables are set back to nullptr.
void DestroyWindows();
