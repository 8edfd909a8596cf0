/*
 * Checks the helpers that find and greet a D-Bus session bus: the selection name, reading an
 * address from a session file, turning an address into local sockets, and the first lines of the
 * authentication exchange. Each check is a table of inputs and expected results fed row by row to
 * one helper call. The rows pin down what decides whether a text is taken at all, such as lengths,
 * escapes and address forms refused outright.
 */
#include "session_bus.h"

#include <QTest>

using Link::BusSocket;

namespace {

class TestSessionBus : public QObject
{
    Q_OBJECT

private slots:
    void selectionNamesUserAndMachine()
    {
        // The name is a fixed prefix, the user, an underscore and the machine id, joined without
        // escaping.
        QCOMPARE(Link::SessionBusSelection("ann", "3d1219c7c4c5404aaa1f6d2a48adfda4"),
            QByteArray("_DBUS_SESSION_BUS_SELECTION_ann_3d1219c7c4c5404aaa1f6d2a48adfda4"));
    }

    void machineIds_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<bool>("valid");
        // A machine id must be exactly 32 hexadecimal digits, in either case.
        QTest::newRow("32 digits") << QByteArray("3d1219c7c4c5404aaa1f6d2a48adfda4") << true;
        QTest::newRow("capitals") << QByteArray("3D1219C7C4C5404AAA1F6D2A48ADFDA4") << true;
        QTest::newRow("31 digits") << QByteArray("3d1219c7c4c5404aaa1f6d2a48adfda") << false;
        QTest::newRow("33 digits") << QByteArray("3d1219c7c4c5404aaa1f6d2a48adfda44") << false;
        QTest::newRow("not hexadecimal") << QByteArray("3d1219c7c4c5404aaa1f6d2a48adfdag") << false;
        // This text has the right length of 32 but holds dots and slashes, so the hexadecimal
        // check refuses it.
        QTest::newRow("a path in it") << QByteArray("../../../../../../../../etc/pass") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void machineIds()
    {
        QFETCH(QByteArray, id);
        QFETCH(bool, valid);
        QCOMPARE(Link::IsMachineId(id), valid);
    }

    void sessionFileDisplay_data()
    {
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow(":0") << QByteArray(":0") << QByteArray("0");
        // The screen number after the dot is dropped, so ":0.0" and ":0" both give "0".
        QTest::newRow(":0.0, the screen dropped") << QByteArray(":0.0") << QByteArray("0");
        QTest::newRow(":12.3") << QByteArray(":12.3") << QByteArray("12");
        // A localhost or localhost.localdomain host is dropped, leaving the number alone; any
        // other host stays before the colon.
        QTest::newRow("localhost") << QByteArray("localhost:10.0") << QByteArray("10");
        QTest::newRow("localhost.localdomain") << QByteArray("localhost.localdomain:2") << QByteArray("2");
        QTest::newRow("another host stays") << QByteArray("host.example:1.0") << QByteArray("host.example:1");
        // Only a dot after the last colon marks a screen, so an IP host keeps its dots.
        QTest::newRow("a dotted host keeps its dots")
            << QByteArray("10.0.0.1:0.0") << QByteArray("10.0.0.1:0");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void sessionFileDisplay()
    {
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, name);
        QCOMPARE(Link::SessionBusFileDisplay(display), name);
    }

    void sessionFileAddress_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("address");
        const QByteArray comments = "# This file allows processes on the machine with id 3d12 using \n"
                                    "# display :0.0 to find the D-Bus session bus with the below address.\n";
        // The address comes from the DBUS_SESSION_BUS_ADDRESS= line with one pair of surrounding
        // single quotes removed; comments and other variables are passed over.
        QTest::newRow("as dbus-launch writes it") << comments
                + "DBUS_SESSION_BUS_ADDRESS='unix:path=/tmp/dbus-Kzq,guid=b7a2'\n"
                  "DBUS_SESSION_BUS_PID=17247\nDBUS_SESSION_BUS_WINDOWID=2097153\n"
                                                  << QByteArray("unix:path=/tmp/dbus-Kzq,guid=b7a2");
        QTest::newRow("without quotes") << QByteArray("DBUS_SESSION_BUS_ADDRESS=unix:abstract=/tmp/dbus-a\n")
                                        << QByteArray("unix:abstract=/tmp/dbus-a");
        QTest::newRow("carriage returns")
            << QByteArray("DBUS_SESSION_BUS_ADDRESS='unix:path=/tmp/b'\r\nDBUS_SESSION_BUS_PID=1\r\n")
            << QByteArray("unix:path=/tmp/b");
        // When the variable appears twice, the first line wins; a line must start with the key, so
        // a commented one gives nothing.
        QTest::newRow("the first line that names one") << QByteArray(
            "DBUS_SESSION_BUS_ADDRESS='unix:path=/a'\nDBUS_SESSION_BUS_ADDRESS='unix:path=/b'\n")
                                                       << QByteArray("unix:path=/a");
        QTest::newRow("a commented one is no address")
            << QByteArray("# DBUS_SESSION_BUS_ADDRESS='unix:path=/a'\n") << QByteArray();
        // An unpaired quote is not stripped and comes back as the address.
        QTest::newRow("a lone quote stays") << QByteArray("DBUS_SESSION_BUS_ADDRESS='\n") << QByteArray("'");
        QTest::newRow("none") << comments << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void sessionFileAddress()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, address);
        QCOMPARE(Link::SessionBusFileAddress(content), address);
    }

    void localSockets_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QList<BusSocket>>("sockets");
        // Each unix entry naming a socket gives a BusSocket, true for abstract= and false for
        // path=, with guid and other keys dropped.
        QTest::newRow("path") << QByteArray("unix:path=/tmp/dbus-KzqAwARAmD,guid=b7a2")
                              << QList<BusSocket> {{false, "/tmp/dbus-KzqAwARAmD"}};
        QTest::newRow("abstract") << QByteArray("unix:abstract=/tmp/dbus-x,guid=1")
                                  << QList<BusSocket> {{true, "/tmp/dbus-x"}};
        // Percent escapes decode in either hex case, so %2c becomes a comma and %3D an equals
        // sign.
        QTest::newRow("escapes undone")
            << QByteArray("unix:path=/tmp/a%2cb%3Dc") << QList<BusSocket> {{false, "/tmp/a,b=c"}};
        // Semicolons separate entries, read in order; tcp and other methods are skipped without
        // refusing the address.
        QTest::newRow("several, in order, others passed over")
            << QByteArray("tcp:host=127.0.0.1,port=1;unix:abstract=/a;unix:path=/b")
            << QList<BusSocket> {{true, "/a"}, {false, "/b"}};
        QTest::newRow("runtime and listening forms name no socket")
            << QByteArray("unix:runtime=yes;unix:tmpdir=/tmp;unix:dir=/tmp") << QList<BusSocket> {};
        // A truncated or non-hex escape, an escape decoding to NUL, or an empty path leaves the
        // entry without a socket.
        QTest::newRow("a broken escape") << QByteArray("unix:path=/tmp/a%2") << QList<BusSocket> {};
        QTest::newRow("a bad escape") << QByteArray("unix:path=/tmp/a%zz") << QList<BusSocket> {};
        QTest::newRow("an escaped NUL") << QByteArray("unix:abstract=a%00b") << QList<BusSocket> {};
        QTest::newRow("an empty path") << QByteArray("unix:path=") << QList<BusSocket> {};
        // A slash and 106 letters, 107 bytes, are kept; one more letter and the entry is dropped.
        QTest::newRow("107 bytes fit") << QByteArray("unix:path=/" + QByteArray(106, 'a'))
                                       << QList<BusSocket> {{false, "/" + QByteArray(106, 'a')}};
        QTest::newRow("108 bytes do not")
            << QByteArray("unix:path=/" + QByteArray(107, 'a')) << QList<BusSocket> {};
        // An autolaunch or unixexec entry anywhere empties the whole result, even beside a usable
        // unix path.
        QTest::newRow("autolaunch would start a bus")
            << QByteArray("unix:path=/tmp/b;autolaunch:") << QList<BusSocket> {};
        QTest::newRow("unixexec would run a program")
            << QByteArray("unixexec:path=/bin/sh;unix:path=/tmp/b") << QList<BusSocket> {};
        // Only a method at the start of an entry counts, so autolaunch: inside a path is just path
        // text.
        QTest::newRow("a word that only looks like one")
            << QByteArray("unix:path=/tmp/autolaunch:") << QList<BusSocket> {{false, "/tmp/autolaunch:"}};
        QTest::newRow("no method") << QByteArray("path=/tmp/b") << QList<BusSocket> {};
        QTest::newRow("empty") << QByteArray() << QList<BusSocket> {};
    }

    void localSockets()
    {
        QFETCH(QByteArray, address);
        QFETCH(QList<BusSocket>, sockets);
        QCOMPARE(Link::LocalBusSockets(address), sockets);
    }

    void authStart_data()
    {
        QTest::addColumn<unsigned>("userId");
        QTest::addColumn<QByteArray>("bytes");
        // The start is a NUL, AUTH EXTERNAL, then the user id in decimal with each ASCII digit
        // written as two hex digits, then CR LF. For 1000 the bytes 0x31 0x30 0x30 0x30 give
        // 31303030 and 1 + 14 + 8 + 2 = 25 bytes.
        QTest::newRow("root") << 0u << QByteArray("\0AUTH EXTERNAL 30\r\n", 19);
        QTest::newRow("1000") << 1000u << QByteArray("\0AUTH EXTERNAL 31303030\r\n", 25);
        // The largest unsigned id has ten digits, so twenty hex digits and 37 bytes.
        QTest::newRow("the largest") << 4294967295u
                                     << QByteArray("\0AUTH EXTERNAL 34323934393637323935\r\n", 37);
    }

    void authStart()
    {
        QFETCH(unsigned, userId);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Link::BusAuthStart(userId), bytes);
    }

    void authReplies_data()
    {
        using Link::BusAuthReply;
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<BusAuthReply>("reply");
        const QByteArray guid = "b7a2c39d8f3e4a5b9c0d1e2f3a4b5c6d";
        // Accepted means OK, a space and a 32-digit hex guid ending in CR LF; bytes after that
        // line are not looked at.
        QTest::newRow("OK") << "OK " + guid + "\r\n" << BusAuthReply::Accepted;
        QTest::newRow("OK, what follows the line left")
            << "OK " + guid + "\r\nAGREE" << BusAuthReply::Accepted;
        QTest::newRow("REJECTED with mechanisms")
            << QByteArray("REJECTED EXTERNAL DBUS_COOKIE_SHA1 ANONYMOUS\r\n") << BusAuthReply::Rejected;
        QTest::newRow("REJECTED alone") << QByteArray("REJECTED\r\n") << BusAuthReply::Rejected;
        // Until a CR LF arrives the reply is Incomplete; a CR or an LF alone ends no line.
        QTest::newRow("nothing yet") << QByteArray() << BusAuthReply::Incomplete;
        QTest::newRow("half a line") << QByteArray("OK b7a2") << BusAuthReply::Incomplete;
        QTest::newRow("a line without its LF") << "OK " + guid + "\r" << BusAuthReply::Incomplete;
        QTest::newRow("an LF alone ends no line") << "OK " + guid + "\n" << BusAuthReply::Incomplete;
        // Any complete first line not in these exact forms means no bus: OK with a missing, short
        // or non-hex guid, lowercase, a longer word, ERROR, another protocol's greeting, an empty
        // line, or a NUL.
        QTest::newRow("OK without a guid") << QByteArray("OK\r\n") << BusAuthReply::NotABus;
        QTest::newRow("OK with a short guid") << QByteArray("OK b7a2\r\n") << BusAuthReply::NotABus;
        QTest::newRow("OK with a guid not hexadecimal")
            << QByteArray("OK b7a2c39d8f3e4a5b9c0d1e2f3a4b5c6g\r\n") << BusAuthReply::NotABus;
        QTest::newRow("lower case") << "ok " + guid + "\r\n" << BusAuthReply::NotABus;
        QTest::newRow("a word that starts like one") << QByteArray("REJECTEDX\r\n") << BusAuthReply::NotABus;
        QTest::newRow("ERROR") << QByteArray("ERROR\r\n") << BusAuthReply::NotABus;
        QTest::newRow("another server's greeting")
            << QByteArray("220 mail.example ESMTP\r\n") << BusAuthReply::NotABus;
        QTest::newRow("an empty line") << QByteArray("\r\n") << BusAuthReply::NotABus;
        QTest::newRow("a NUL in the line") << QByteArray("REJECTED\0\r\n", 11) << BusAuthReply::NotABus;
        // With no line end yet, 511 bytes still wait but 512 are given up.
        QTest::newRow("511 bytes, no line yet") << QByteArray(511, 'x') << BusAuthReply::Incomplete;
        QTest::newRow("512 bytes, no line") << QByteArray(512, 'x') << BusAuthReply::NotABus;
        // A line may be 512 bytes with its CR LF: REJECTED, a space, 501 X's and CR LF make 512
        // and are read, while one more X makes 513 and is refused.
        QTest::newRow("a line of 512 bytes with its CR LF") << "REJECTED " + QByteArray(501, 'X') + "\r\n"
                                                            << BusAuthReply::Rejected;
        QTest::newRow("a line of 513") << "REJECTED " + QByteArray(502, 'X') + "\r\n"
                                       << BusAuthReply::NotABus;
    }

    void authReplies()
    {
        QFETCH(QByteArray, received);
        QFETCH(Link::BusAuthReply, reply);
        QCOMPARE(Link::ReadBusAuthReply(received), reply);
    }
};

} // namespace

// These helpers work on bytes alone, so no application object is made.
QTEST_APPLESS_MAIN(TestSessionBus)
#include "test_session_bus.moc"
