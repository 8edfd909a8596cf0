#pragma once

// Makes the main window and installs the makers of the other twelve
// long-lived windows, each made when first reached through its global
// variable (the configuration window also wires the link to the
// communications window then). Only the start-up code (and tests standing
// in for it) call these.
void CreateWindows();
// Closes what is still showing, destroys the windows that were made and
// sets every variable back to nullptr; the configuration window's
// destruction closes the link.
void DestroyWindows();
