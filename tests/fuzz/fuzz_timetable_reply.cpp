// The timetable window's reply handling: the input is what the controller
// sends, split into lines as the link returns them, and every line goes to
// HandleTimetableReply. The first byte chooses whether a run is going on
// (the Stop button enabled). A status line sets the power flags, the overload
// and the current's panel exactly as it reads; any other line leaves them; a
// controller error ends a run with one message and is ignored without one.

#include "controller_replies.h"
#include "fuzz_windows.h"
#include "status_panels.h"
#include "time_table.h"
#include "ui_time_table.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    RecordEveryBox &boxes = startProgramWindows();
    if (size == 0)
        return 0;
    Ui::TTimeTableForm &ui = *TimeTableForm->form();
    ui.btnStop->setEnabled(data[0] & 1);
    const QList<QByteArray> lines = inputBytes(data + 1, size - 1).split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue; // ReadLine's "no line"
        const bool running = ui.btnStop->isEnabled();
        const bool overloadBefore = TimeTableForm->Overload;
        const bool aBefore = TimeTableForm->TrackAOn;
        const bool bBefore = TimeTableForm->TrackBOn;
        const QString currentBefore = ui.Status_Bar->panelText(2);
        boxes.messages.clear();
        TimeTableForm->HandleTimetableReply(line);

        if (const auto status = ParseTrackStatusLine(line)) {
            // Either output cut out is an overload in this window.
            const bool overload = status->overloadA || status->overloadB;
            FUZZ_REQUIRE(TimeTableForm->TrackAOn == status->outputA);
            FUZZ_REQUIRE(TimeTableForm->TrackBOn == status->outputB);
            FUZZ_REQUIRE(TimeTableForm->Overload == overload);
            FUZZ_REQUIRE(ui.Status_Bar->panelText(2) == status->CurrentCaption());
            // A new overload ends a run and asks once.
            const bool asked = overload && !overloadBefore;
            FUZZ_REQUIRE(boxes.messages.size() == (asked ? 1 : 0));
            FUZZ_REQUIRE(ui.btnStop->isEnabled() == (running && !asked));
            continue;
        }
        FUZZ_REQUIRE(TimeTableForm->Overload == overloadBefore);
        FUZZ_REQUIRE(TimeTableForm->TrackAOn == aBefore && TimeTableForm->TrackBOn == bBefore);
        FUZZ_REQUIRE(ui.Status_Bar->panelText(2) == currentBefore);
        const bool stopped = running && line.startsWith('!');
        FUZZ_REQUIRE(boxes.messages.size() == (stopped ? 1 : 0));
        FUZZ_REQUIRE(ui.btnStop->isEnabled() == (running && !stopped));
    }
    return 0;
}
