#pragma once

// The start and end of a timetable window test: the program's windows over
// a scripted controller joined by loopback TCP, the timetable shown.

#include "time_table.h"
#include "window_fixture.h"

#include <QTest>

#include <memory>

// For init(): a failure here skips the test function.
inline void openTimetable(std::unique_ptr<WindowFixture> &fixture)
{
    fixture = std::make_unique<WindowFixture>();
    QVERIFY(fixture->connectController(Transport::Tcp));
    TimeTableForm->show();
}

// For cleanup(): closes the timetable and ends the windows, then fails when
// the boxes shown were not those the test expected. A test whose table may
// hold unsaved changes clears Modified first, or the close asks about them.
inline void closeTimetable(std::unique_ptr<WindowFixture> &fixture)
{
    TimeTableForm->Close();
    QString report;
    const bool answered = fixture->dialogsAnswered(&report);
    fixture.reset();
    QVERIFY2(answered, qPrintable(report));
}
