#pragma once

// For the targets that drive the program's own windows: the thirteen
// windows made once, as the program makes them, with every box answered and
// recorded, and the controller limits of a connect in short-address mode
// (28 speed steps, two track outputs). No controller is connected: whatever
// the windows send goes nowhere.

#include "commport.h"
#include "fuzz_support.h"
#include "windows.h"

inline RecordEveryBox &startProgramWindows()
{
    static RecordEveryBox *boxes = nullptr;
    if (!boxes) {
        startWindowedApplication();
        boxes = new RecordEveryBox;
        Common::Dialogs::setInstance(boxes);
        CreateWindows();
        ComPortForm->MaxEngineAddress = 127;
        ComPortForm->MaxSpeedStep = 28;
        ComPortForm->TrackOutputs = 2;
    }
    return *boxes;
}
