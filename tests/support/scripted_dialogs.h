#pragma once

#include "dialogs.h"

#include <QList>
#include <QString>

#include <functional>

// Stands in for every message box and input box while a test runs. Each
// box the program shows is recorded and checked against the next expected
// one, in order; a box nobody expected fails the test. Installs itself for
// its lifetime.
class ScriptedDialogs final : public Common::Dialogs
{
public:
    struct Box
    {
        Common::MsgKind kind;
        QString caption;
        QString text;
        Common::MsgButtons buttons;
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // The next message box must have this kind, text and buttons; it is
    // answered with answer. duringBox runs while the box is "open".
    void expectMessage(Common::MsgKind kind, const QString &text, Common::MsgButtons buttons,
        Common::MsgResult answer = Common::MsgResult::Ok, std::function<void()> duringBox = {});
    // As expectMessage, for a text that must match the pattern entirely
    // (such as an error number that may be one of two).
    void expectMessageLike(Common::MsgKind kind, const QString &pattern, Common::MsgButtons buttons,
        Common::MsgResult answer = Common::MsgResult::Ok, std::function<void()> duringBox = {});
    // The next input box must have this caption and prompt; confirm it with
    // answer, or cancel it when confirm is false.
    void expectInput(const QString &caption, const QString &prompt, bool confirm, const QString &answer = {});
    // The next file dialog must be of this kind; it is answered with path
    // (an empty path: the operator cancelled). Every request is recorded.
    void expectOpenFile(const QString &path);
    void expectSaveFile(const QString &path);
    void expectOpenPicture(const QString &path);
    // The next colour dialog must have this title and start colour; it is
    // confirmed with answer, or cancelled when confirm is false.
    void expectColor(const QString &title, const QColor &start, bool confirm, const QColor &answer = {});

    // Every file dialog asked for, in order.
    const QList<Common::FileDialogRequest> &fileRequests() const { return files; }

    // Every message box shown, in order.
    const QList<Box> &boxes() const { return shown; }
    // True when every expected box was shown and nothing else was.
    bool allAnswered() const { return pending.isEmpty() && failures.isEmpty(); }
    QString report() const;

    Common::MsgResult messageDlg(
        const QString &text, Common::MsgKind kind, Common::MsgButtons buttons) override;
    bool inputQuery(const QString &caption, const QString &prompt, QString &value) override;
    QString openFileName(const Common::FileDialogRequest &request) override;
    QString saveFileName(const Common::FileDialogRequest &request) override;
    QString openPictureName(const Common::FileDialogRequest &request) override;
    bool selectColor(const QString &title, QColor &color) override;

private:
    enum class Kind { Message, Input, OpenFile, SaveFile, OpenPicture, Color };
    struct Expected
    {
        Kind kind = Kind::Message;
        Common::MsgKind msgKind = Common::MsgKind::Information;
        QString text; // message text, or input caption
        bool pattern = false;
        QString prompt; // input prompt
        Common::MsgButtons buttons = Common::MsgButtons::Ok;
        Common::MsgResult answer = Common::MsgResult::Ok;
        bool confirm = false;
        QString value;
        QColor start;
        QColor color;
        std::function<void()> duringBox;
    };

    bool take(Kind kind, const QString &what, Expected &out);
    void fail(const QString &message);

    QList<Expected> pending;
    QList<Box> shown;
    QList<Common::FileDialogRequest> files;
    QStringList failures;
};

QString describe(Common::MsgKind kind);
QString describe(Common::MsgButtons buttons);
