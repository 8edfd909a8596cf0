#pragma once

class TComPortForm;

// The bench soak test behind the configuration window's "&Test" button:
// long series of commands with small random pauses, the traffic shown in the
// communications window. It runs inside the click on a connected controller
// and keeps the windows responsive between commands.
void RunHardwareTest(TComPortForm &port);
