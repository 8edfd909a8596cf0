/*
 * Shows the program's message boxes, input prompts and file and colour dialogs through a
 * replaceable Dialogs instance. That instance is the Qt-based one unless setInstance installs
 * another. Each QtDialogs method keeps a KeyboardReturn alive while its dialog runs and parents
 * the dialog to that object's opener. Message boxes map MsgKind and MsgButtons onto Qt icons and
 * standard buttons, and map the pressed button back to a MsgResult. InputQuery at the end passes
 * the typed value through EditedText before returning it.
 */
#include "dialogs.h"

#include "focus_return.h"
#include "text_file.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace Common {

namespace {

// An open dialog that also finds a name typed without its extension: when
// no file of that name exists but one with the default extension does,
// that one is chosen ("table" opens "table.spt"). A name that exists as it
// is typed, with or without a point, is taken as it stands.
class OpenDialog final : public QFileDialog
{
public:
    // The request's fileName goes into the base dialog's directory argument, so it may name a
    // folder or a file to start from.
    OpenDialog(const FileDialogRequest &request, QWidget *opener)
        : QFileDialog(opener, request.title, request.fileName, request.filter)
        , defaultExt(request.defaultExt)
    {
        setAcceptMode(QFileDialog::AcceptOpen);
        // With ExistingFile the base dialog refuses a name that does not exist, which is why
        // accept looks for the name with the default extension before the base check runs.
        setFileMode(QFileDialog::ExistingFile);
    }

    QString chosen() const
    {
        // withExt is set only by an accept that found the file by adding the default extension;
        // selectedFiles still holds the typed name in that case.
        if (!withExt.isEmpty())
            return withExt;
        const QStringList files = selectedFiles();
        return files.isEmpty() ? QString() : files.constFirst();
    }

    void accept() override
    {
        // Cleared first so that a file found by an earlier accept of the same dialog is never
        // returned.
        withExt.clear();
        const QStringList files = selectedFiles();
        // Tried only for a single selected name, and only when the request has a default
        // extension.
        if (files.size() == 1 && !defaultExt.isEmpty()) {
            const QFileInfo typed(files.constFirst());
            const QString candidate = files.constFirst() + QLatin1Char('.') + defaultExt;
            // With "table" missing and "table.spt" a file, the latter is chosen; "table.old" has a
            // point and goes to the base check unchanged. isFile keeps a folder named "table.spt"
            // from being taken.
            if (!typed.exists() && !typed.fileName().contains(QLatin1Char('.'))
                && QFileInfo(candidate).isFile()) {
                withExt = candidate;
                // QDialog::accept closes the dialog without QFileDialog's own check, which would
                // reject the typed name because no such file exists.
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    QString defaultExt;
    QString withExt; // the file found by adding the default extension
};

class QtDialogs final : public Dialogs
{
public:
    MsgResult messageDlg(const QString &text, MsgKind kind, MsgButtons buttons) override
    {
        const KeyboardReturn keyboard;
        QMessageBox box(iconFor(kind), captionFor(kind), text, QMessageBox::NoButton, keyboard.opener());
        // Texts can carry controller replies and file names: never let them
        // be taken for markup.
        box.setTextFormat(Qt::PlainText);
        switch (buttons) {
        case MsgButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MsgButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case MsgButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case MsgButtons::YesCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
            break;
        case MsgButtons::YesClose:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::Close);
            break;
        }
        box.exec();
        auto *clicked = box.clickedButton();
        // A box closed without pressing any button gives None.
        if (!clicked)
            return MsgResult::None;
        switch (box.standardButton(clicked)) {
        case QMessageBox::Ok:
            return MsgResult::Ok;
        case QMessageBox::Cancel:
            return MsgResult::Cancel;
        case QMessageBox::Yes:
            return MsgResult::Yes;
        case QMessageBox::No:
            return MsgResult::No;
        case QMessageBox::Close:
            return MsgResult::Close;
        default:
            return MsgResult::None;
        }
    }

    bool inputQuery(const QString &caption, const QString &prompt, QString &value) override
    {
        const KeyboardReturn keyboard;
        bool ok = false;
        const QString text
            = QInputDialog::getText(keyboard.opener(), caption, prompt, QLineEdit::Normal, value, &ok);
        // On cancel value keeps what the caller passed in, so the return value alone says whether
        // anything was accepted.
        if (ok)
            value = text;
        return ok;
    }

    QString openFileName(const FileDialogRequest &request) override
    {
        const KeyboardReturn keyboard;
        OpenDialog dialog(request, keyboard.opener());
        if (dialog.exec() != QDialog::Accepted)
            return {};
        return dialog.chosen();
    }

    QString saveFileName(const FileDialogRequest &request) override
    {
        const KeyboardReturn keyboard;
        QFileDialog dialog(keyboard.opener(), request.title, request.fileName, request.filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The default suffix is added to a name typed without one, so "table" is saved with the
        // default extension.
        dialog.setDefaultSuffix(request.defaultExt);
        // An accepted dialog with no selected file counts as cancelled.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }

    // Pictures use the same open dialog, so a picture name typed without its extension is found
    // the same way.
    QString openPictureName(const FileDialogRequest &request) override { return openFileName(request); }

    bool selectColor(const QString &title, QColor &color) override
    {
        const KeyboardReturn keyboard;
        const QColor chosen = QColorDialog::getColor(color, keyboard.opener(), title);
        // getColor returns an invalid colour when the dialog is cancelled; color is then left as
        // it was.
        if (!chosen.isValid())
            return false;
        color = chosen;
        return true;
    }

private:
    static QMessageBox::Icon iconFor(MsgKind kind)
    {
        switch (kind) {
        case MsgKind::Warning:
            return QMessageBox::Warning;
        case MsgKind::Error:
            return QMessageBox::Critical;
        case MsgKind::Information:
            return QMessageBox::Information;
        case MsgKind::Confirmation:
            return QMessageBox::Question;
        }
        // Reached only by a value outside the four kinds, which gets a box with no icon.
        return QMessageBox::NoIcon;
    }
};

QtDialogs qtDialogs;
Dialogs *current = &qtDialogs;

} // namespace

// The title of the message box for each kind; a value outside the four kinds gets an empty title.
QString Dialogs::captionFor(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Warning:
        return QStringLiteral("Warning");
    case MsgKind::Error:
        return QStringLiteral("Error");
    case MsgKind::Information:
        return QStringLiteral("Information");
    case MsgKind::Confirmation:
        return QStringLiteral("Confirmation");
    }
    return {};
}

Dialogs &Dialogs::instance()
{
    return *current;
}

void Dialogs::setInstance(Dialogs *dialogs)
{
    // A null pointer restores the Qt dialogs; an installed object stays owned by its caller, and
    // nothing here deletes it.
    current = dialogs ? dialogs : &qtDialogs;
}

} // namespace Common

bool InputQuery(const QString &caption, const QString &prompt, QString &value)
{
    // The value as it was before the dialog, passed to EditedText together with the typed text;
    // EditedText's result is what the caller receives.
    const QString before = value;
    // On cancel value is returned as the dialog left it, and EditedText is not applied.
    if (!Common::Dialogs::instance().inputQuery(caption, prompt, value))
        return false;
    value = EditedText(before, value);
    return true;
}
