/*
 * Checks one table of typed packet texts against Packets::ActionFor, IsPacketText and
 * PacketCommand at once, so the three cannot drift apart. H, ! and X pick their own actions with
 * no command text. An even count of hex digits with an optional repeat suffix becomes a PQ command
 * ending in a line feed. Anything else gives Action::Nothing and an empty command.
 */
#include "packet_controls.h"

#include <QTest>

namespace Packets = Track::Packets;
using Packets::Action;

namespace {

class TestPacketControls : public QObject
{
    Q_OBJECT

private slots:
    void clickAction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("command");
        QTest::newRow("stop all") << "H" << Action::StopAll << "";
        QTest::newRow("emergency stop all") << "!" << Action::EmergencyStopAll << "";
        QTest::newRow("DCC reset") << "X" << Action::DccReset << "";
        QTest::newRow("basic accessory") << "80F878" << Action::SendPacket << "PQ80F878\n";
        QTest::newRow("with repeats") << "039192*3" << Action::SendPacket << "PQ039192*3\n";
        QTest::newRow("repeats 9") << "C3E8DFFF0B*9" << Action::SendPacket << "PQC3E8DFFF0B*9\n";
        // Hex case is kept as typed in the command.
        QTest::newRow("lower case hex") << "80f878" << Action::SendPacket << "PQ80f878\n";
        QTest::newRow("empty") << "" << Action::Nothing << "";
        QTest::newRow("odd digit count") << "80F87" << Action::Nothing << "";
        QTest::newRow("not hex") << "80G878" << Action::Nothing << "";
        // Repeat counts 3 and 9 pass above; 1 and 10 are refused.
        QTest::newRow("repeat 1") << "80F878*1" << Action::Nothing << "";
        QTest::newRow("repeat 10") << "80F878*10" << Action::Nothing << "";
        QTest::newRow("star alone") << "80F878*" << Action::Nothing << "";
        QTest::newRow("only a repeat") << "*3" << Action::Nothing << "";
        // A line feed anywhere, trailing included, refuses the text, so an entry cannot add a line
        // after the command's own line feed.
        QTest::newRow("line feed and a command") << "80F878\nPA0" << Action::Nothing << "";
        QTest::newRow("trailing line feed") << "80F878\n" << Action::Nothing << "";
        QTest::newRow("H with more") << "HX" << Action::Nothing << "";
        QTest::newRow("! with more") << "!\nPA0" << Action::Nothing << "";
        QTest::newRow("blank") << " 80F878" << Action::Nothing << "";
    }

    void clickAction()
    {
        QFETCH(QString, text);
        QFETCH(Action, action);
        QFETCH(QString, command);
        QCOMPARE(Packets::ActionFor(text), action);
        // The row's expected action decides whether the text must count as packet text.
        QCOMPARE(Packets::IsPacketText(text), action != Action::Nothing);
        QCOMPARE(Packets::PacketCommand(text), command);
    }
};

} // namespace

QTEST_APPLESS_MAIN(TestPacketControls)
#include "test_packet_controls.moc"
