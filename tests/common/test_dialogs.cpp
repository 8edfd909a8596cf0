// The program's own file dialogs (the Qt side of the dialog seam), driven
// as an operator would: type a name, press Enter.
#include "dialogs.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using Common::FileDialogRequest;
using Common::Dialogs;

namespace {

// Two filters separated by ";;"; the speed-table filter comes first and is the one selected when
// the dialog opens.
const QString SpeedTableFilter = QStringLiteral("Speed Table Files (*.spt);;All Files (*)");

// Runs act with the next file dialog once it is open; the dialog is
// cancelled afterwards if act left it open (a failed check included), so a
// test never hangs in it.
void withNextFileDialog(const std::function<void(QFileDialog *)> &act)
{
    // The zero timer fires inside the dialog's modal loop; while the active modal widget is not
    // yet a file dialog it queues itself again, with no time limit.
    QTimer::singleShot(0, [act] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            withNextFileDialog(act);
            return;
        }
        // A failing QVERIFY inside act only returns from act, so the reject below still runs.
        act(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

// Types name into the dialog's file-name box and presses Enter. A box the
// dialog raises about the name (a file not found) is closed again.
void typeAndEnter(QFileDialog *dialog, const QString &name)
{
    // Found by object name; a dialog without such a box fails the check here.
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->setText(name);
    // A zero-interval timer fires on each pass of any event loop, including the one a message box
    // runs while Return is handled; it stops when this function returns.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->reject();
    });
    boxes.start(0);
    QTest::keyClick(edit, Qt::Key_Return);
}

// The names the dialog lists in its folder.
QStringList listed(QFileDialog *dialog)
{
    // An empty list when the view is absent, so a QTRY_COMPARE simply keeps trying.
    const QListView *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
    QStringList names;
    if (!view)
        return names;
    const QAbstractItemModel *model = view->model();
    // Rows under the view's root index are the entries of the folder being shown.
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
        names << model->index(row, 0, view->rootIndex()).data().toString();
    // Sorted so comparisons do not depend on the model's order.
    names.sort();
    return names;
}

class TestDialogs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;

    void createFiles(const QStringList &names)
    {
        for (const QString &name : names) {
            // Empty files suffice, since the dialog tests only look at names.
            QFile file(dir->filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    FileDialogRequest speedTableRequest() const
    {
        // Title, name filter, default extension and start folder, the folder being this test's
        // temporary one.
        return {QStringLiteral("Read Speed Table From File"), SpeedTableFilter, QStringLiteral("spt"),
            dir->path()};
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void cleanup() { dir.reset(); }

    void anOpenDialogFindsANameTypedWithoutItsExtension_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        // "table" with only table.spt present is completed to table.spt.
        QTest::newRow("the default extension added") << QStringList {"table.spt"} << "table"
                                                     << "table.spt";
        // An existing file named exactly as typed wins over adding the extension.
        QTest::newRow("a name without a point that exists") << QStringList {"table", "table.spt"} << "table"
                                                            << "table";
        QTest::newRow("typed with its extension") << QStringList {"table.spt"} << "table.spt"
                                                  << "table.spt";
        // "table.txt" exists, so it is chosen even though table.txt.spt exists too.
        QTest::newRow("another extension that exists")
            << QStringList {"table.txt", "table.txt.spt"} << "table.txt"
            << "table.txt";
    }

    void anOpenDialogFindsANameTypedWithoutItsExtension()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        createFiles(files);
        withNextFileDialog([typed](QFileDialog *dialog) { typeAndEnter(dialog, typed); });
        QCOMPARE(Dialogs::instance().openFileName(speedTableRequest()), dir->filePath(chosen));
    }

    void allFilesListsNamesWithoutAPoint()
    {
        createFiles({"table", "table.spt", "notes.txt"});
        QStringList speedTables;
        QStringList all;
        withNextFileDialog([&](QFileDialog *dialog) {
            // QTRY_COMPARE waits for the dialog to finish reading the folder; under the
            // speed-table filter only table.spt shows.
            QTRY_COMPARE(listed(dialog), QStringList {"table.spt"});
            speedTables = listed(dialog);
            dialog->selectNameFilter(QStringLiteral("All Files (*)"));
            // Under "All Files" all three show, "table" without a point included.
            QTRY_COMPARE(listed(dialog).size(), 3);
            all = listed(dialog);
        });
        // The dialog is rejected once the lambda returns, so openFileName gives an empty string.
        QCOMPARE(Dialogs::instance().openFileName(speedTableRequest()), QString());
        QCOMPARE(speedTables, QStringList {"table.spt"});
        QCOMPARE(all, (QStringList {"notes.txt", "table", "table.spt"}));
    }

    void aSaveDialogAddsTheDefaultExtension()
    {
        withNextFileDialog([](QFileDialog *dialog) { typeAndEnter(dialog, QStringLiteral("table")); });
        FileDialogRequest request = speedTableRequest();
        request.title = QStringLiteral("Save Speed Table To File");
        // Typing "table" in an empty folder returns the name with ".spt" added.
        QCOMPARE(Dialogs::instance().saveFileName(request), dir->filePath(QStringLiteral("table.spt")));
    }
};

} // namespace

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
