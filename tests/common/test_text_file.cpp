#include "ini_file.h"
#include "text_file.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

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
};

} // namespace

QTEST_GUILESS_MAIN(TestTextFile)
#include "test_text_file.moc"
