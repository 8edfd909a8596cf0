#include "alt_letters.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

// A widget that turns typed keys into text. A spin box and a combo box hand
// the key to their line edit themselves, past any filter of that line edit.
bool typesText(const QObject *object)
{
    if (qobject_cast<const QLineEdit *>(object) || qobject_cast<const QAbstractSpinBox *>(object)
        || qobject_cast<const QPlainTextEdit *>(object) || qobject_cast<const QTextEdit *>(object))
        return true;
    const auto *combo = qobject_cast<const QComboBox *>(object);
    return combo && combo->isEditable();
}

// Sits on each text field itself, so it sees a key only after the
// application's filters (the windows' own keys) and the shortcuts let it
// through to the field.
class AltKeyEater final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        if (!(modifiers & Qt::AltModifier) || (modifiers & (Qt::ControlModifier | Qt::MetaModifier)))
            return false;
        const QString text = key->text();
        return !text.isEmpty() && text.at(0).isPrint();
    }
};

// Puts the eater on every text field as it is made ready to be shown, the
// fields a window makes later (a grid's cell editor) included.
class TextFieldWatch final : public QObject
{
public:
    explicit TextFieldWatch(QObject *parent)
        : QObject(parent)
        , eater(new AltKeyEater(this))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish && typesText(watched))
            watched->installEventFilter(eater);
        return false;
    }

private:
    AltKeyEater *eater;
};

} // namespace

void Common::TypeNothingWithAlt()
{
    static QPointer<TextFieldWatch> watch;
    if (watch || !qApp)
        return;
    watch = new TextFieldWatch(qApp);
    qApp->installEventFilter(watch);
}
