#pragma once

#include "dialogs.h"

#include <QStringList>

// Passes every box on to the dialogs installed before it (the scripted
// ones) and notes the start text each input box offered, so a test can
// check what the operator was shown. Installs itself for its lifetime.
class InputDefaults final : public Dialogs
{
public:
    InputDefaults()
        : inner(&Dialogs::instance())
    {
        Dialogs::setInstance(this);
    }
    ~InputDefaults() override { Dialogs::setInstance(inner); }

    InputDefaults(const InputDefaults &) = delete;
    InputDefaults &operator=(const InputDefaults &) = delete;

    // The start texts, oldest first; taking them empties the list.
    QStringList take()
    {
        QStringList taken;
        taken.swap(starts);
        return taken;
    }

    MsgResult messageDlg(const QString &text, MsgKind kind, MsgButtons buttons) override
    {
        return inner->messageDlg(text, kind, buttons);
    }
    bool inputQuery(const QString &caption, const QString &prompt, QString &value) override
    {
        starts.append(value);
        return inner->inputQuery(caption, prompt, value);
    }
    QString openFileName(const FileDialogRequest &request) override { return inner->openFileName(request); }
    QString saveFileName(const FileDialogRequest &request) override { return inner->saveFileName(request); }
    QString openPictureName(const FileDialogRequest &request) override { return inner->openPictureName(request); }
    bool selectColor(const QString &title, QColor &color) override { return inner->selectColor(title, color); }

private:
    Dialogs *inner;
    QStringList starts;
};
