/*
 * Tests LazyWindow<Made> in two ways. At compile time, it checks that the window cannot be
 * compared with or implicitly converted to a pointer, and can only be tested as an explicit bool.
 * At run time, it checks four behaviours: testing the window makes nothing; the first reach
 * through `->`, `*` or `get()` calls the maker once; a pointer assigned to the window is kept
 * without making; and `forget()` drops the pointer without deleting it or making another. make()
 * shares a counter and its last result with the tests. init() resets both and the window, and
 * cleanup() deletes what the window still holds.
 */
#include "lazy_window.h"

#include <QTest>

#include <concepts>
#include <cstddef>

using Common::LazyWindow;

namespace {

struct Made
{
    int value = 7;
};

// Counts calls to make(), so a test can tell whether a check or a reach made an object.
int makings = 0;
// Lets a test compare the window's pointer with the exact object make() returned.
Made *lastMade = nullptr;

Made *make()
{
    ++makings;
    lastMade = new Made;
    return lastMade;
}

// Nothing but reaching through the variable or asking it gives a window: a
// conversion or a comparison with a pointer would make the window where the
// code only meant to ask whether it is there.
template<typename Left, typename Right>
concept Equates = requires(const Left &left, const Right &right)
{
    left == right;
};
template<typename Left, typename Right>
concept Differs = requires(const Left &left, const Right &right)
{
    left != right;
};
template<typename Left, typename Right>
constexpr bool comparesOneWay = Equates<Left, Right> || Differs<Left, Right>;
template<typename Variable, typename Other>
constexpr bool comparesWith = comparesOneWay<Variable, Other> || comparesOneWay<Other, Variable>;

static_assert(!comparesWith<LazyWindow<Made>, std::nullptr_t>);
static_assert(!comparesWith<LazyWindow<Made>, Made *>);
static_assert(!comparesWith<LazyWindow<Made>, const Made *>);
static_assert(!comparesWith<LazyWindow<Made>, void *>);
static_assert(!comparesWith<LazyWindow<Made>, LazyWindow<Made>>);
static_assert(!std::convertible_to<const LazyWindow<Made> &, Made *>);
static_assert(!std::convertible_to<const LazyWindow<Made> &, const void *>);
static_assert(!std::is_constructible_v<Made *, const LazyWindow<Made> &>);
static_assert(!std::convertible_to<const LazyWindow<Made> &, bool>);
// Only an explicit test like `if (window)` or `!window` works, never an implicit conversion to
// bool.
static_assert(std::is_constructible_v<bool, const LazyWindow<Made> &>);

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
        // The window is a member that outlives each test function, so it is reset before every
        // test.
        window.forget();
    }

    void cleanup()
    {
        // existing() gives the held pointer without calling the maker. Tests that assign a stack
        // object set the window back to nullptr first, so nothing here deletes it.
        delete window.existing();
        window.forget();
    }

    void testingWhetherItExistsMakesNothing()
    {
        window.setMaker(&make);
        QVERIFY(!window);
        // The `&&` short-circuits on a window not yet made, so `->` is never reached and nothing
        // is made.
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
        QCOMPARE(window.existing(), lastMade);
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
        // forget() does not delete, so the test deletes the made object itself below.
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
