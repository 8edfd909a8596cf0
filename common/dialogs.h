#pragma once

#include <QColor>
#include <QString>

namespace Common {

// The four kinds of message box the program shows, and their button sets.
enum class MsgKind { Warning, Error, Information, Confirmation };
enum class MsgButtons { Ok, OkCancel, YesNo, YesCancel, YesClose };
// None: the box was closed without choosing a button.
enum class MsgResult { None, Ok, Cancel, Yes, No, Close };

struct FileDialogRequest
{
    QString title;
    // As the Qt file dialogs take it: "Settings (*.dsf);;All Files (*)". The
    // pattern "*.*" would hide every name without a point, so "All Files" is "*".
    QString filter;
    // Without the point. A save adds it to a name typed without one; an open
    // takes the name with it when the name typed does not exist.
    QString defaultExt;
    QString fileName; // proposed name or start directory
};

// Every modal question the program asks goes through one object of this
// kind: the Qt implementation for real use, a scripted one in the tests that
// checks each box against what the test expected and answers it.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    virtual MsgResult messageDlg(const QString &text, MsgKind kind, MsgButtons buttons) = 0;
    // True when the operator confirmed; value holds the start text and receives the answer.
    virtual bool inputQuery(const QString &caption, const QString &prompt, QString &value) = 0;
    // Each returns the chosen path, or an empty text when the operator cancelled.
    virtual QString openFileName(const FileDialogRequest &request) = 0;
    virtual QString saveFileName(const FileDialogRequest &request) = 0;
    virtual QString openPictureName(const FileDialogRequest &request) = 0;
    // True when a colour was chosen; color holds the start colour and receives the choice.
    virtual bool selectColor(const QString &title, QColor &color) = 0;

    // The title bar text of a message box of the given kind.
    static QString captionFor(MsgKind kind);

    static Dialogs &instance();
    // nullptr restores the Qt dialogs. The caller keeps ownership.
    static void setInstance(Dialogs *dialogs);
};

} // namespace Common

inline Common::MsgResult MessageDlg(const QString &text, Common::MsgKind kind, Common::MsgButtons buttons)
{
    return Common::Dialogs::instance().messageDlg(text, kind, buttons);
}

// The one-line input box. A confirmed answer that changed the text gives up
// the bytes a file held that were not UTF-8 (EditedText): what the operator
// edits is written as UTF-8, what they leave alone keeps its bytes.
bool InputQuery(const QString &caption, const QString &prompt, QString &value);

inline QString OpenFileName(const Common::FileDialogRequest &request)
{
    return Common::Dialogs::instance().openFileName(request);
}

inline QString SaveFileName(const Common::FileDialogRequest &request)
{
    return Common::Dialogs::instance().saveFileName(request);
}

inline QString OpenPictureName(const Common::FileDialogRequest &request)
{
    return Common::Dialogs::instance().openPictureName(request);
}

inline bool SelectColor(const QString &title, QColor &color)
{
    return Common::Dialogs::instance().selectColor(title, color);
}
