#include "lazy_window.h"

#include <QTest>

using Common::LazyWindow;

namespace {

struct Made
{
    int value = 7;
};

int makings = 0;
Made *lastMade = nullptr;

Made *make()
{
    ++makings;
    lastMade = new Made;
    return lastMade;
}

class TestLazyWindow : public QObject
{
    Q_OBJECT

private:
    LazyWindow<Made> window;

private slots:
    void init()
    {
        makings = 0;
        lastMade = nullptr;
        window.forget();
    }

    void cleanup()
    {
        delete window.existing();
        window.forget();
    }

    void testingWhetherItExistsMakesNothing()
    {
        window.setMaker(&make);
        QVERIFY(!window);
        QVERIFY(!(window && window->value == 7));
        QCOMPARE(window.existing(), nullptr);
        QCOMPARE(makings, 0);
    }

    void theFirstReachMakesItAndLaterOnesGiveTheSame()
    {
        window.setMaker(&make);
        QCOMPARE(window->value, 7);
        QCOMPARE(makings, 1);
        QVERIFY(window);
        Made *pointer = window;
        QCOMPARE(pointer, lastMade);
        QCOMPARE(window.get(), lastMade);
        QCOMPARE(&*window, lastMade);
        QCOMPARE(makings, 1);
    }

    void withoutAMakerItIsAPlainPointer()
    {
        QCOMPARE(window.get(), nullptr);
        QVERIFY(!window);
        Made standIn;
        window = &standIn;
        QVERIFY(window);
        QCOMPARE(window->value, 7);
        window = nullptr;
        QCOMPARE(window.get(), nullptr);
        QCOMPARE(makings, 0);
    }

    void aWindowMadeElsewhereIsNotMadeAgain()
    {
        window.setMaker(&make);
        Made standIn;
        window = &standIn;
        QCOMPARE(window.get(), &standIn);
        QCOMPARE(makings, 0);
        window = nullptr;
    }

    void forgottenItIsNeitherKeptNorMadeAgain()
    {
        window.setMaker(&make);
        Made *made = window.get();
        window.forget();
        QVERIFY(!window);
        QCOMPARE(window.get(), nullptr);
        QCOMPARE(makings, 1);
        delete made;
    }
};

} // namespace

QTEST_GUILESS_MAIN(TestLazyWindow)
#include "test_lazy_window.moc"
