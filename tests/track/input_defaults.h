#pragma once

#include "dialogs.h"

#include <QStringList>

// Passes every box on to the dialogs installed before it (the scripted
// ones) and notes the start text each input box offered, so a test can
// check what the operator was shown. Installs itself for its lifetime.
class InputDefaults final : public Common::Dialogs
{
public:
    InputDefaults()
        : inner(&Common::Dialogs::instance())
    {
        Common::Dialogs::setInstance(this);
    }
    ~InputDefaults() override { Common::Dialogs::setInstance(inner); }

    InputDefaults(const InputDefaults &) = delete;
    InputDefaults &operator=(const InputDefaults &) = delete;

    // The start texts, oldest first; taking them empties the list.
    QStringList take()
    {
        QStringList taken;
        taken.swap(starts);
        return taken;
    }

    Common::MsgResult messageDlg(
        const QString &text, Common::MsgKind kind, Common::MsgButtons buttons) override
    {
        return inner->messageDlg(text, kind, buttons);
    }
    bool inputQuery(const QString &caption, const QString &prompt, QString &value) override
    {
        starts.append(value);
        return inner->inputQuery(caption, prompt, value);
    }
    QString openFileName(const Common::FileDialogRequest &request) override
    {
        return inner->openFileName(request);
    }
    QString saveFileName(const Common::FileDialogRequest &request) override
    {
        return inner->saveFileName(request);
    }
    QString openPictureName(const Common::FileDialogRequest &request) override
    {
        return inner->openPictureName(request);
    }
    bool selectColor(const QString &title, QColor &color) override { return inner->selectColor(title, color); }

private:
    Common::Dialogs *inner;
    QStringList starts;
};
