#include "ini_file.h"
#include "text_file.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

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

QTEST_GUILESS_MAIN(TestTextFile)
#include "test_text_file.moc"
