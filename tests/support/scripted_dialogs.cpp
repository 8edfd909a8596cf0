#include "scripted_dialogs.h"

#include <QRegularExpression>
#include <QTest>

using Common::MsgKind;
using Common::MsgButtons;
using Common::MsgResult;
using Common::FileDialogRequest;
using Common::Dialogs;

QString describe(MsgKind kind)
{
    // The caption Dialogs gives that kind, used in failure messages.
    return Dialogs::captionFor(kind);
}

QString describe(MsgButtons buttons)
{
    // Short names for failure messages; a value not listed here gives an empty string.
    switch (buttons) {
    case MsgButtons::Ok:
        return QStringLiteral("OK");
    case MsgButtons::OkCancel:
        return QStringLiteral("OK+Cancel");
    case MsgButtons::YesNo:
        return QStringLiteral("Yes+No");
    case MsgButtons::YesCancel:
        return QStringLiteral("Yes+Cancel");
    case MsgButtons::YesClose:
        return QStringLiteral("Yes+Close");
    }
    return {};
}

ScriptedDialogs::ScriptedDialogs()
{
    // From here every dialog call of the program reaches this object instead of a real box.
    Dialogs::setInstance(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    // Cleared so that no call after the test reaches a destroyed object.
    Dialogs::setInstance(nullptr);
}

void ScriptedDialogs::expectMessage(
    MsgKind kind, const QString &text, MsgButtons buttons, MsgResult answer, std::function<void()> duringBox)
{
    Expected e;
    e.kind = Kind::Message;
    e.msgKind = kind;
    e.text = text;
    e.buttons = buttons;
    e.answer = answer;
    e.duringBox = std::move(duringBox);
    // Appended at the end: expectations are consumed strictly in the order they were queued.
    pending.append(e);
}

void ScriptedDialogs::expectMessageLike(MsgKind kind, const QString &pattern, MsgButtons buttons,
    MsgResult answer, std::function<void()> duringBox)
{
    expectMessage(kind, pattern, buttons, answer, std::move(duringBox));
    // The entry expectMessage just appended is flagged, so its text is matched as a pattern.
    pending.last().pattern = true;
}

void ScriptedDialogs::expectInput(
    const QString &caption, const QString &prompt, bool confirm, const QString &answer)
{
    Expected e;
    e.kind = Kind::Input;
    e.text = caption;
    e.prompt = prompt;
    e.confirm = confirm;
    e.value = answer;
    pending.append(e);
}

void ScriptedDialogs::expectOpenFile(const QString &path)
{
    Expected e;
    e.kind = Kind::OpenFile;
    e.value = path;
    pending.append(e);
}

void ScriptedDialogs::expectSaveFile(const QString &path)
{
    Expected e;
    e.kind = Kind::SaveFile;
    e.value = path;
    pending.append(e);
}

void ScriptedDialogs::expectOpenPicture(const QString &path)
{
    Expected e;
    e.kind = Kind::OpenPicture;
    e.value = path;
    pending.append(e);
}

void ScriptedDialogs::expectColor(
    const QString &title, const QColor &start, bool confirm, const QColor &answer)
{
    Expected e;
    e.kind = Kind::Color;
    e.text = title;
    e.start = start;
    e.confirm = confirm;
    e.color = answer;
    pending.append(e);
}

QString ScriptedDialogs::report() const
{
    // Failures come first, then one line for each expectation still queued; file dialog entries
    // carry no text, so their line ends after the colon.
    QStringList lines = failures;
    for (const Expected &e : pending)
        lines << QStringLiteral("expected but never shown: ") + e.text;
    return lines.join(QLatin1Char('\n'));
}

void ScriptedDialogs::fail(const QString &message)
{
    failures << message;
    // Called directly rather than through QFAIL, so control returns here and each caller goes on
    // to return its neutral result.
    QTest::qFail(message.toUtf8().constData(), __FILE__, __LINE__);
}

bool ScriptedDialogs::take(Kind kind, const QString &what, Expected &out)
{
    // On a wrong kind the head is not taken, so it stays pending and report() still lists it.
    if (pending.isEmpty() || pending.constFirst().kind != kind) {
        fail(QStringLiteral("unexpected ") + what);
        return false;
    }
    out = pending.takeFirst();
    return true;
}

MsgResult ScriptedDialogs::messageDlg(const QString &text, MsgKind kind, MsgButtons buttons)
{
    // Recorded before any check, so boxes() also holds boxes that fail the test.
    shown.append({kind, captionFor(kind), text, buttons});
    const QString what
        = QStringLiteral("message box [%1, %2] \"%3\"").arg(describe(kind), describe(buttons), text);
    Expected e;
    if (!take(Kind::Message, what, e))
        return MsgResult::None;
    // anchoredPattern demands a whole-text match: the pattern "error (5|32)" matches "error 32"
    // but not "error 32 again".
    const bool textMatches = e.pattern
        ? QRegularExpression(QRegularExpression::anchoredPattern(e.text)).match(text).hasMatch()
        : e.text == text;
    if (e.msgKind != kind || !textMatches || e.buttons != buttons) {
        fail(QStringLiteral("%1, but expected [%2, %3] \"%4\"")
                 .arg(what, describe(e.msgKind), describe(e.buttons), e.text));
        return MsgResult::None;
    }
    // Runs only after the box matched and before the answer is returned, that is while the program
    // still waits on the box.
    if (e.duringBox)
        e.duringBox();
    return e.answer;
}

bool ScriptedDialogs::inputQuery(const QString &caption, const QString &prompt, QString &value)
{
    const QString what = QStringLiteral("input box \"%1\" / \"%2\"").arg(caption, prompt);
    Expected e;
    if (!take(Kind::Input, what, e))
        return false;
    if (e.text != caption || e.prompt != prompt) {
        fail(QStringLiteral("%1, but expected \"%2\" / \"%3\"").arg(what, e.text, e.prompt));
        return false;
    }
    // On cancel the caller's value is left as it was.
    if (e.confirm)
        value = e.value;
    return e.confirm;
}

QString ScriptedDialogs::openFileName(const FileDialogRequest &request)
{
    // Recorded even when the dialog was not expected; a failed take() gives an empty name, as a
    // cancel does.
    files.append(request);
    Expected e;
    return take(Kind::OpenFile, QStringLiteral("open dialog \"%1\"").arg(request.title), e) ? e.value
                                                                                            : QString();
}

QString ScriptedDialogs::saveFileName(const FileDialogRequest &request)
{
    files.append(request);
    Expected e;
    return take(Kind::SaveFile, QStringLiteral("save dialog \"%1\"").arg(request.title), e) ? e.value
                                                                                            : QString();
}

QString ScriptedDialogs::openPictureName(const FileDialogRequest &request)
{
    files.append(request);
    Expected e;
    return take(Kind::OpenPicture, QStringLiteral("picture dialog \"%1\"").arg(request.title), e) ? e.value
                                                                                                  : QString();
}

bool ScriptedDialogs::selectColor(const QString &title, QColor &color)
{
    const QString what = QStringLiteral("colour dialog \"%1\" from %2").arg(title, color.name());
    Expected e;
    if (!take(Kind::Color, what, e))
        return false;
    // The colour the program opens the dialog with must equal the expected start colour exactly.
    if (e.text != title || e.start != color) {
        fail(QStringLiteral("%1, but expected \"%2\" from %3").arg(what, e.text, e.start.name()));
        return false;
    }
    if (e.confirm)
        color = e.color;
    return e.confirm;
}
