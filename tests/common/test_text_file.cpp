#include "ini_file.h"
#include "text_file.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUtf8StringView>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

using Common::IniFile;

namespace {

class TestTextFile : public QObject
{
    Q_OBJECT

private slots:
    void writeReplacesTheFileWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("table.spt"));
        QVERIFY(WriteTextFile(path, "old\n"));
        QVERIFY(WriteTextFile(path, "1\n2\n"));
        QCOMPARE(ReadTextFile(path).value_or("<none>"), QByteArray("1\n2\n"));
        // No temporary file is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {"table.spt"});
    }

    void failedWriteLeavesTheOldFileWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cvs.cvs"));
        const QByteArray old = "CV1=3\nCV2=0\n";
        QVERIFY(WriteTextFile(path, old));

        // A size limit cuts the write short whatever the user may do (root too).
        rlimit previous {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit small = previous;
        small.rlim_cur = 16;
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool saved = WriteTextFile(path, QByteArray(100000, 'x'));
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!saved);
        QCOMPARE(ReadTextFile(path).value_or("<none>"), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {"cvs.cvs"});
    }

    void writeWithoutAPathOrIntoAMissingFolderFails()
    {
        QTemporaryDir dir;
        QVERIFY(!WriteTextFile(QString(), "x"));
        QVERIFY(!WriteTextFile(dir.filePath(QStringLiteral("no/such/folder/file.txt")), "x"));
    }

    void readSaysWhenTheFileCouldNotBeRead()
    {
        QTemporaryDir dir;
        QVERIFY(!ReadTextFile(dir.filePath(QStringLiteral("missing.txt"))));
        QVERIFY(!ReadTextFile(dir.path())); // a folder
        const QString empty = dir.filePath(QStringLiteral("empty.txt"));
        QVERIFY(WriteTextFile(empty, {}));
        QCOMPARE(ReadTextFile(empty).value_or("<none>"), QByteArray());
    }

    // Nothing but a regular file within the limit is read: a FIFO would
    // block the open until someone writes to it, a device never ends.
    void onlyARegularFileWithinTheLimitIsRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("read");
        QTest::newRow("FIFO") << "fifo" << false;
        QTest::newRow("endless device") << "/dev/zero" << false;
        QTest::newRow("link to a device") << "link" << false;
        QTest::newRow("one byte over the limit") << "over" << false;
        QTest::newRow("at the limit") << "limit" << true;
    }

    void onlyARegularFileWithinTheLimitIsRead()
    {
        QFETCH(QString, kind);
        QFETCH(bool, read);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("layout.dsf"));
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind.startsWith(QLatin1Char('/'))) {
            path = kind;
        } else {
            // Sparse: no time is spent writing the bytes.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(MaxReadFileSize + (kind == QLatin1String("over") ? 1 : 0)));
        }
        const std::optional<QByteArray> bytes = ReadTextFile(path);
        QCOMPARE(bool(bytes), read);
        if (bytes)
            QCOMPARE(bytes->size(), MaxReadFileSize);
        QCOMPARE(IsRegularFile(path), kind == QLatin1String("over") || kind == QLatin1String("limit"));
        // An INI object on it is empty and says so, as for any unreadable file.
        const IniFile ini(path);
        QCOMPARE(ini.readFailed(), !read);
    }

    void iniFileTellsAnUnreadableFileFromAMissingOne()
    {
        QTemporaryDir dir;
        QVERIFY(!IniFile(dir.filePath(QStringLiteral("new.dsf"))).readFailed());
        const QString folder = dir.filePath(QStringLiteral("layout.dsf"));
        QVERIFY(QDir().mkdir(folder));
        const IniFile unreadable(folder);
        QVERIFY(unreadable.readFailed());
        QVERIFY(unreadable.sections().isEmpty());
        const QString good = dir.filePath(QStringLiteral("good.dsf"));
        QVERIFY(WriteTextFile(good, "[A]\nk=v\n"));
        const IniFile readable(good);
        QVERIFY(!readable.readFailed());
        QCOMPARE(readable.readString(QStringLiteral("A"), QStringLiteral("k"), {}), QStringLiteral("v"));
    }

    // Any bytes read and written again are the same bytes: valid UTF-8 as
    // the toolkit reads it, each byte of an invalid sequence kept alone.
    void bytesThatAreNoUtf8ComeBackAsTheyWere_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kept"); // bytes held as U+DC80 to U+DCFF
        QTest::newRow("ASCII") << QByteArray("Point 12") << 0;
        QTest::newRow("UTF-8") << QByteArray("Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x9a\x82") << 0;
        QTest::newRow("a Latin-1 letter") << QByteArray("Caf\xe9") << 1;
        QTest::newRow("Latin-1 between UTF-8")
            << QByteArray("\xc3\xa9t\xe9 \xe2\x82\xac") << 1;
        QTest::newRow("a sequence cut short") << QByteArray("a\xe2\x82") << 2;
        QTest::newRow("a stray continuation") << QByteArray("\x80\xbf") << 2;
        QTest::newRow("an overlong form") << QByteArray("\xc0\x80\xe0\x80\xaf") << 5;
        QTest::newRow("an encoded surrogate") << QByteArray("\xed\xa0\x80\xed\xb2\xa9") << 6;
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80\xf5\xff") << 6;
        QTest::newRow("a replacement character as such") << QByteArray("\xef\xbf\xbd") << 0;
        QTest::newRow("a byte order mark") << QByteArray("\xef\xbb\xbf[a]") << 0;
        QTest::newRow("a byte order mark and Latin-1") << QByteArray("\xef\xbb\xbf[\xe9]") << 1;
    }

    void bytesThatAreNoUtf8ComeBackAsTheyWere()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kept);
        const QString text = DecodeKeepingBytes(bytes);
        QCOMPARE(EncodeKeepingBytes(text), bytes);
        int lone = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            lone += c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !text.at(i - 1).isHighSurrogate());
        }
        QCOMPARE(lone, kept);
        // Valid UTF-8 as the toolkit reads it, a byte order mark kept as a character.
        if (kept == 0)
            QCOMPARE(text.mid(bytes.startsWith("\xef\xbb\xbf") ? 1 : 0), QString::fromUtf8(bytes));
        // Read again from what was written: the same text.
        QCOMPARE(DecodeKeepingBytes(EncodeKeepingBytes(text)), text);
    }

    // A save that refuses a file past the read limit counts its size
    // instead of making its bytes: the count is the size of the encoding,
    // character by character, kept bytes and lone surrogates included.
    void anEncodingIsCountedWithoutBeingMade_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("size");
        QTest::newRow("empty") << QString() << qsizetype(0);
        QTest::newRow("ASCII") << QStringLiteral("F5_Label_Eng_3=Horn") << qsizetype(19);
        QTest::newRow("two bytes, first and last")
            << QString::fromUtf16(u"\u0080\u00e9\u07ff") << qsizetype(6);
        QTest::newRow("three bytes, first and last")
            << QString::fromUtf16(u"\u0800\u20ac\uffff") << qsizetype(9);
        QTest::newRow("a euro sign label") << QString(100, QChar(0x20AC)) << qsizetype(300);
        QTest::newRow("a pair of surrogates") << QString::fromUtf16(u"\U0001F682 \U0010FFFF") << qsizetype(9);
        QTest::newRow("kept bytes") << DecodeKeepingBytes("Caf\xe9 \x80\xff") << qsizetype(7);
        QTest::newRow("a high surrogate before a kept byte's stand-in: a pair")
            << QString::fromUtf16(u"a\xd83d\xdce9") << qsizetype(5);
        QTest::newRow("a lone high surrogate at the end") << QString::fromUtf16(u"a\xd800") << qsizetype(4);
        QTest::newRow("two high surrogates, then a low one")
            << QString::fromUtf16(u"\xd800\xd83d\xde82") << qsizetype(7);
        QTest::newRow("a low surrogate that keeps no byte")
            << QString::fromUtf16(u"\xdc41\xdfff") << qsizetype(6);
        QTest::newRow("a replacement character") << QString(QChar::ReplacementCharacter) << qsizetype(3);
    }

    void anEncodingIsCountedWithoutBeingMade()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, size);
        QCOMPARE(EncodeKeepingBytes(text).size(), size);
        QCOMPARE(EncodedSizeKeepingBytes(text), size);
    }

    // What an edit changed is written as UTF-8 alone; an edit that changed
    // nothing keeps the bytes.
    void anEditedTextGivesUpTheKeptBytes()
    {
        const QString cafe = DecodeKeepingBytes("Caf\xe9");
        QCOMPARE(EncodeKeepingBytes(EditedText(cafe, cafe)), QByteArray("Caf\xe9"));
        const QString edited = EditedText(cafe, cafe + QStringLiteral(" cr\u00e8me"));
        QCOMPARE(EncodeKeepingBytes(edited), QByteArray("Caf\xef\xbf\xbd cr\xc3\xa8me"));
        QVERIFY(QUtf8StringView(EncodeKeepingBytes(edited)).isValidUtf8());
        // A lone surrogate that stands for no byte is written as U+FFFD.
        QCOMPARE(EncodeKeepingBytes(QString(QChar(0xD800))), QByteArray("\xef\xbf\xbd"));
    }
};

} // namespace

QTEST_GUILESS_MAIN(TestTextFile)
#include "test_text_file.moc"
