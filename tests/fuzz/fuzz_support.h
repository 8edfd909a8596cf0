#pragma once

#include "dialogs.h"

#include <QApplication>
#include <QByteArray>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

// What the fuzz targets share. Each target is a libFuzzer executable: the
// fuzzer calls LLVMFuzzerTestOneInput once per input and ends the process
// with exit(), so what a target creates once is left to the end of the
// process rather than destroyed.

// A broken promise of the code under test: report it and stop, so that the
// fuzzer keeps the input that caused it.
#define FUZZ_REQUIRE(condition)                                                                             \
    do {                                                                                                    \
        if (!(condition)) {                                                                                 \
            std::fprintf(stderr, "%s:%d: requirement failed: %s\n", __FILE__, __LINE__, #condition);        \
            std::abort();                                                                                   \
        }                                                                                                   \
    } while (false)

inline QByteArray inputBytes(const unsigned char *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Answers every box at once, as if the operator pressed the first button;
// a fuzz run has nobody to answer. A target that must watch the message
// boxes overrides messageDlg alone.
class AnswerEveryBox : public Common::Dialogs
{
public:
    Common::MsgResult messageDlg(const QString &, Common::MsgKind, Common::MsgButtons) override
    {
        return Common::MsgResult::Ok;
    }
    bool inputQuery(const QString &, const QString &, QString &) override { return false; }
    QString openFileName(const Common::FileDialogRequest &) override { return {}; }
    QString saveFileName(const Common::FileDialogRequest &) override { return {}; }
    QString openPictureName(const Common::FileDialogRequest &) override { return {}; }
    bool selectColor(const QString &, QColor &) override { return false; }
};

// For targets that need windows: a Qt application on the offscreen
// platform, with every box answered, made once.
inline void startWindowedApplication()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "brakmor-fuzz";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
    Common::Dialogs::setInstance(new AnswerEveryBox);
}

// Answers every box as AnswerEveryBox does, and keeps the texts of the
// message boxes shown, so a target can tell a refused file from a loaded one.
// openFileName and saveFileName answer with the names a target sets.
class RecordEveryBox final : public Common::Dialogs
{
public:
    QStringList messages;
    QString openName;
    QString saveName;

    Common::MsgResult messageDlg(const QString &text, Common::MsgKind, Common::MsgButtons) override
    {
        messages.append(text);
        return Common::MsgResult::Ok;
    }
    bool inputQuery(const QString &, const QString &, QString &) override { return false; }
    QString openFileName(const Common::FileDialogRequest &) override { return openName; }
    QString saveFileName(const Common::FileDialogRequest &) override { return saveName; }
    QString openPictureName(const Common::FileDialogRequest &) override { return {}; }
    bool selectColor(const QString &, QColor &) override { return false; }

    // True when one of the messages begins with one of the prefixes.
    bool shown(const QStringList &prefixes) const
    {
        for (const QString &message : messages) {
            for (const QString &prefix : prefixes) {
                if (message.startsWith(prefix))
                    return true;
            }
        }
        return false;
    }
};
