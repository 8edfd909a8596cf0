/*
 * Exercises the point rules of Track::Points with no GUI: proposals for new points, reading typed
 * addresses, values and learn addresses, building the AC command, finding the partners a click
 * turns back, and the duplicate check. Pure functions are checked against data tables.
 * RunSetupCheck is driven through ScriptedDialogs, which answers each expected message box in
 * order and can run a callback while a box is open. A paint callback records the colour given to
 * each index.
 */
#include "point_controls.h"
#include "scripted_dialogs.h"

#include <QTest>

namespace Points = Track::Points;
using Points::Point;
using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;

namespace {

// Builds Point values in list order from address and caption pairs, keeping duplicates as they
// are.
QList<Point> MakePoints(const QList<QPair<int, QString>> &list)
{
    QList<Point> points;
    for (const auto &[address, value] : list)
        points.append({address, value});
    return points;
}

class TestPointControls : public QObject
{
    Q_OBJECT

private slots:
    // Feeding each proposal back in, starting from no points, must give addresses in pairs from 17
    // with captions 0 then 1, and labels numbered from 1.
    void newPointsPairUp()
    {
        // The proposals as the operator accepts them one after another.
        QList<Point> points;
        const QList<QPair<int, QString>> expected
            = {{17, "0"}, {17, "1"}, {18, "0"}, {18, "1"}, {19, "0"}, {19, "1"}};
        for (const auto &[address, value] : expected) {
            QCOMPARE(Points::ProposedLabel(points.size()), QStringLiteral("PNT-CTRL #%1").arg(points.size() + 1));
            // Only the count and the last address are passed; with no points the last address is
            // given as 0.
            const Point p = Points::ProposedPoint(points.size(), points.isEmpty() ? 0 : points.last().address);
            QCOMPARE(p.address, address);
            QCOMPARE(p.value, value);
            points.append(p);
        }
    }

    void proposalLooksAtCountAndLastAddressOnly_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("lastAddress");
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("value");
        // Count 0 gives 17 with 0, whatever the last address, here 40.
        QTest::newRow("none") << 0 << 40 << 17 << "0";
        // An even count gives the last address plus one with 0: 2 and 17 give 18, as when the
        // third of three points was deleted.
        QTest::newRow("two, the third deleted, last at 17") << 2 << 17 << 18 << "0";
        // An odd count repeats the last address with 1: 3 and 30 give 30.
        QTest::newRow("odd count") << 3 << 30 << 30 << "1";
        // Nothing caps the proposal at 512: 4 and 512 give 513.
        QTest::newRow("512 and an even count gives 513") << 4 << 512 << 513 << "0";
    }

    void proposalLooksAtCountAndLastAddressOnly()
    {
        QFETCH(int, count);
        QFETCH(int, lastAddress);
        QFETCH(int, address);
        QFETCH(QString, value);
        const Point p = Points::ProposedPoint(count, lastAddress);
        QCOMPARE(p.address, address);
        QCOMPARE(p.value, value);
    }

    void typedAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("accepted"); // -1: refused
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        const int w = int(MsgKind::Warning);
        const int e = int(MsgKind::Error);
        const QString range = QStringLiteral("Point address out of range, only 1..512 valid.");
        // Accepted text is plain decimal digits, leading zeros allowed, naming 1..512.
        QTest::newRow("17") << "17" << 17 << 0 << "";
        QTest::newRow("1") << "1" << 1 << 0 << "";
        QTest::newRow("512") << "512" << 512 << 0 << "";
        QTest::newRow("leading zero") << "017" << 17 << 0 << "";
        // Text that reads as a number up to 65535 but lies outside 1..512 gets the range warning.
        QTest::newRow("0") << "0" << -1 << w << range;
        QTest::newRow("513") << "513" << -1 << w << range;
        QTest::newRow("600") << "600" << -1 << w << range;
        QTest::newRow("65535") << "65535" << -1 << w << range;
        QTest::newRow("abc") << "abc" << -1 << e << "Invalid point address: abc";
        QTest::newRow("70000") << "70000" << -1 << e << "Invalid point address: 70000";
        // From 65536 on, the text is treated like letters, signs, blanks or line feeds: an error
        // that quotes it as typed.
        QTest::newRow("65536") << "65536" << -1 << e << "Invalid point address: 65536";
        QTest::newRow("-1") << "-1" << -1 << e << "Invalid point address: -1";
        QTest::newRow("empty") << "" << -1 << e << "Invalid point address: ";
        QTest::newRow("blank before") << " 17" << -1 << e << "Invalid point address:  17";
        QTest::newRow("plus sign") << "+17" << -1 << e << "Invalid point address: +17";
        QTest::newRow("hexadecimal") << "$11" << -1 << e << "Invalid point address: $11";
        QTest::newRow("line feed") << "17\nPA0" << -1 << e << "Invalid point address: 17\nPA0";
        QTest::newRow("huge") << "99999999999999999999999" << -1 << e
                              << "Invalid point address: 99999999999999999999999";
    }

    void typedAddress()
    {
        QFETCH(QString, text);
        QFETCH(int, accepted);
        QFETCH(int, kind);
        QFETCH(QString, message);
        const Points::Entry entry = Points::ReadPointAddress(text);
        // Kind and message are only checked for refused rows.
        if (accepted >= 0) {
            QCOMPARE(entry.value, std::optional<int>(accepted));
            return;
        }
        QVERIFY(!entry.value);
        QCOMPARE(int(entry.kind), kind);
        QCOMPARE(entry.message, message);
    }

    void typedValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("accepted"); // -1: refused
        QTest::addColumn<QString>("message");
        const QString range = QStringLiteral("Invalid accessory value, range is 0 to 7 only.");
        const QString invalid = QStringLiteral("Invalid accessory value.");
        QTest::newRow("0") << "0" << 0 << "";
        QTest::newRow("7") << "7" << 7 << "";
        QTest::newRow("05") << "05" << 5 << "";
        QTest::newRow("8") << "8" << -1 << range;
        // Unlike an address, a negative value gets the range message rather than the invalid one.
        QTest::newRow("-1") << "-1" << -1 << range;
        QTest::newRow("x") << "x" << -1 << invalid;
        QTest::newRow("1 and a command") << "1\nPA0" << -1 << invalid;
        QTest::newRow("empty") << "" << -1 << invalid;
        // Beyond the int range the text is invalid, not out of range.
        QTest::newRow("beyond an integer") << "99999999999" << -1 << invalid;
    }

    void typedValue()
    {
        QFETCH(QString, text);
        QFETCH(int, accepted);
        QFETCH(QString, message);
        const Points::Entry entry = Points::ReadPointValue(text);
        if (accepted >= 0) {
            QCOMPARE(entry.value, std::optional<int>(accepted));
            return;
        }
        QVERIFY(!entry.value);
        // Each refused value, out of range or unreadable, is a warning.
        QCOMPARE(entry.kind, MsgKind::Warning);
        QCOMPARE(entry.message, message);
    }

    void learnAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("accepted");
        QTest::addColumn<QString>("message");
        QTest::newRow("7") << "7" << 7 << "";
        QTest::newRow("99") << "99" << 99 << "";
        // Learn addresses have their own wording; out of range and unreadable text are both
        // errors.
        QTest::newRow("0") << "0" << -1 << "Address must be between 1 and 512 only.";
        QTest::newRow("513") << "513" << -1 << "Address must be between 1 and 512 only.";
        QTest::newRow("abc") << "abc" << -1 << "Invalid address: abc";
        QTest::newRow("70000") << "70000" << -1 << "Invalid address: 70000";
        QTest::newRow("-3") << "-3" << -1 << "Invalid address: -3";
    }

    void learnAddress()
    {
        QFETCH(QString, text);
        QFETCH(int, accepted);
        QFETCH(QString, message);
        const Points::Entry entry = Points::ReadLearnAddress(text);
        if (accepted >= 0) {
            QCOMPARE(entry.value, std::optional<int>(accepted));
            // Learn commands reuse the typed text: 7 gives AC7=1 then AC7=0, each on its own line.
            QCOMPARE(Points::LearnCommands(text), QStringLiteral("AC%1=1\nAC%1=0\n").arg(text));
            return;
        }
        QVERIFY(!entry.value);
        QCOMPARE(entry.kind, MsgKind::Error);
        QCOMPARE(entry.message, message);
    }

    void pointCommand_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("command");
        QTest::newRow("17=1") << 17 << "1" << "AC17=1\n";
        // The value goes out as typed, so 05 is not shortened to 5.
        QTest::newRow("value as typed") << 20 << "05" << "AC20=05\n";
        // PointCommand does not refuse 513, so a proposal past 512 still yields a command.
        QTest::newRow("513 from a proposal") << 513 << "0" << "AC513=0\n";
        // A caption that is not a plain number yields no command at all.
        QTest::newRow("caption with a command") << 17 << "1\nPA0" << "";
        QTest::newRow("empty caption") << 17 << "" << "";
    }

    void pointCommand()
    {
        QFETCH(int, address);
        QFETCH(QString, value);
        QFETCH(QString, command);
        QCOMPARE(Points::PointCommand(address, value), command);
    }

    void clickClearsPartnersOnly_data()
    {
        QTest::addColumn<QList<Point>>("points");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QList<qsizetype>>("partners");
        // Indices 0 and 5 hold 2 at 20, 1 and 2 hold 3 at 20, 3 holds 2 at 21 and 4 holds 4 at 20.
        const QList<Point> layout = MakePoints({{20, "2"}, {20, "3"}, {20, "3"}, {21, "2"}, {20, "4"}, {20, "2"}});
        // Partners share the address and hold the other half of the pair; index 2 repeats the
        // clicked value and is not listed.
        QTest::newRow("3 clears the 2s of its address") << layout << 1 << QList<qsizetype>{0, 5};
        QTest::newRow("2 clears the 3s, not itself") << layout << 0 << QList<qsizetype>{1, 2};
        // The partner of 4 would be 5, and there is none.
        QTest::newRow("4 has no 5") << layout << 4 << QList<qsizetype>{};
        // Index 3 is alone at 21.
        QTest::newRow("other address") << layout << 3 << QList<qsizetype>{};
        const QList<Point> pair = MakePoints({{17, "0"}, {17, "1"}, {17, "05"}, {17, "7"}});
        QTest::newRow("1 clears 0") << pair << 1 << QList<qsizetype>{0};
        // 05 is not read as 5, so it has no partner.
        QTest::newRow("05 is no partner") << pair << 2 << QList<qsizetype>{};
        QTest::newRow("7 has no 6") << pair << 3 << QList<qsizetype>{};
    }

    void clickClearsPartnersOnly()
    {
        QFETCH(QList<Point>, points);
        QFETCH(int, clicked);
        QFETCH(QList<qsizetype>, partners);
        QCOMPARE(Points::PartnersOf(points, clicked), partners);
    }

    void pairPartners()
    {
        const QStringList values = {"0", "1", "2", "3", "4", "5", "6", "7"};
        for (int a = 0; a < 8; ++a) {
            for (int b = 0; b < 8; ++b)
                QCOMPARE(Points::IsPairPartner(values[a], values[b]), a != b && a / 2 == b / 2);
        }
        // Values compare as text, so 00 does not stand in for 0.
        QVERIFY(!Points::IsPairPartner("00", "1"));
    }

    void threeDuplicatesEndYellowYellowRed()
    {
        // Three copies of 17 with 0 sit at indices 0, 2 and 4; the earlier copies get
        // ConflictPartner, the last Conflict, and the others Idle.
        const QList<Point> points = MakePoints({{17, "0"}, {18, "1"}, {17, "0"}, {17, "1"}, {17, "0"}});
        const Points::SetupCheck check = Points::CheckSetup(points);
        QVERIFY(check.conflict);
        QCOMPARE(check.colours,
            QList<QColor>({Points::ConflictPartner, Points::Idle, Points::ConflictPartner, Points::Idle,
                Points::Conflict}));
        // A pair partner at the same address is no conflict.
        QVERIFY(!Points::CheckSetup(MakePoints({{17, "0"}, {17, "1"}, {18, "0"}})).conflict);
        // 0 and 00 differ as text, so they do not clash.
        QVERIFY(!Points::CheckSetup(MakePoints({{17, "0"}, {17, "00"}})).conflict);
    }

    void setupCheckAsTheOperatorSeesIt()
    {
        const QString confirm
            = QStringLiteral("Your point control setup will now be checked for:\r\nUnique address and direction settings");
        // Every entry starts as Switched so entries left unpainted stay visible as such.
        QList<QColor> shown(4, Points::Switched);
        QList<QList<QColor>> duringError;
        // Records each paint call by index into shown.
        const auto paint = [&](qsizetype i, const QColor &colour) { shown[i] = colour; };

        {
            ScriptedDialogs dialogs;
            dialogs.expectMessage(MsgKind::Information,
                QStringLiteral("You do not have enough point controls that checking is required."), MsgButtons::Ok);
            // A single point gets only the information box, no confirmation.
            Points::RunSetupCheck(MakePoints({{17, "0"}}), paint);
            QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
        }
        {
            // Three duplicates: painted while the error box is open, then all idle.
            ScriptedDialogs dialogs;
            dialogs.expectMessage(MsgKind::Confirmation, confirm, MsgButtons::OkCancel, MsgResult::Ok);
            dialogs.expectMessage(MsgKind::Error,
                QStringLiteral("There are conflicting address/direction settings highlighted red/yellow."),
                MsgButtons::Ok, MsgResult::Ok, [&] { duringError.append(shown); });
            // Index 2 at 18 is not painted while the box is open, so it keeps Switched until the
            // final pass paints every entry Idle.
            Points::RunSetupCheck(MakePoints({{17, "0"}, {17, "0"}, {18, "0"}, {17, "0"}}), paint);
            QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
            // The callback ran once, while the error box was open.
            QCOMPARE(duringError.size(), 1);
            QCOMPARE(duringError.first(),
                QList<QColor>({Points::ConflictPartner, Points::ConflictPartner, Points::Switched, Points::Conflict}));
            QCOMPARE(shown, QList<QColor>(4, Points::Idle));
        }
        {
            ScriptedDialogs dialogs;
            shown = QList<QColor>(3, Points::Switched);
            dialogs.expectMessage(MsgKind::Confirmation, confirm, MsgButtons::OkCancel, MsgResult::Ok);
            dialogs.expectMessage(MsgKind::Information, QStringLiteral("All settings appear ok."), MsgButtons::Ok);
            // With no conflict nothing is painted, not even Idle.
            Points::RunSetupCheck(MakePoints({{17, "0"}, {17, "1"}, {18, "0"}}), paint);
            QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
            QCOMPARE(shown, QList<QColor>(3, Points::Switched));
        }
        {
            // Cancel ends the check without a word and without painting.
            ScriptedDialogs dialogs;
            dialogs.expectMessage(MsgKind::Confirmation, confirm, MsgButtons::OkCancel, MsgResult::Cancel);
            Points::RunSetupCheck(MakePoints({{17, "0"}, {17, "0"}}), paint);
            QVERIFY2(dialogs.allAnswered(), qPrintable(dialogs.report()));
            QCOMPARE(shown, QList<QColor>(3, Points::Switched));
        }
    }
};

} // namespace

QTEST_GUILESS_MAIN(TestPointControls)
#include "test_point_controls.moc"
