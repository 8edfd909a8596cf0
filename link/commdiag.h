#pragma once

#include "controller_link.h"
#include "form.h"
#include "lazy_window.h"

#include <QStringList>

#include <memory>

class QAction;
class QMenu;

namespace Ui {
class TCommDiagForm;
}

// The communications window: a running log of every command the link sends
// and every line it reads, kept whether the window shows or not. Its menu
// can also put diagnostic queries in front of the next command.
class TCommDiagForm : public TForm, public Link::TrafficLog
{
    Q_OBJECT

public:
    explicit TCommDiagForm(QWidget *parent = nullptr);
    ~TCommDiagForm() override;

    Ui::TCommDiagForm *form() const { return ui.get(); }

    void LogTraffic(const QByteArray &text, bool sent) override;
    // Each line of the command as a sent one would show, followed by
    // UnsentMark.
    void LogUnsent(const QByteArray &text) override;
    bool RxOnly() const override;
    void BeginBatch() override { batching = true; }
    void EndBatch() override;

    // Shows the window without waiting. When it is not showing yet and a
    // window asks for it, it opens beside that window where it covers none
    // of the program's windows on show (to its right, its left, below or
    // above it, else wherever the screen is free; where the screen has no
    // room, where it covers least), so the asking window's work and the
    // engine windows beside it stay in view.
    void Show(const QWidget *opener = nullptr);

    // The log as it stands, one entry per line.
    QStringList Lines() const;
    int LineCount() const { return lineCount; }
    void ClearLog();

    // After a command the link did not write (the link was lost).
    static constexpr const char *UnsentMark = "  (not sent)";

    // While set, the log has no length cap (the hardware test's run).
    bool NoTrim = false;

    QMenu *pumuCommDiag = nullptr;
    QAction *pumoClear = nullptr;
    QAction *pumoCopy = nullptr;
    QAction *pumoClose = nullptr;
    QAction *pumoFreeze = nullptr;
    QAction *pumoRxOnly = nullptr;
    QAction *pumoIgnoreTSMessages = nullptr;
    QAction *pumoSendLPBQuery = nullptr;
    QAction *pumoSendCSTQuery = nullptr;
    QAction *pumoSendADCQuery = nullptr;
    QAction *pumoSendAmpQuery = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void placeBeside(const QWidget *opener);
    void pumoCopyClick();
    void logLines(const QByteArray &text, bool sent, QLatin1StringView mark);
    void addLine(const QString &line);
    void deleteFirstLine();
    // Brings the memo up to date with the lines of a batch, in one edit.
    void showPending();
    // Appends lines (count of them, joined by line feeds) to the memo.
    void appendToMemo(const QString &lines, int count);

    std::unique_ptr<Ui::TCommDiagForm> ui;
    // The log's line count; an empty log has none, though the memo's
    // document always holds one empty block.
    int lineCount = 1;
    // During a batch the log's lines are the memo's, without its first
    // pendingDeletions, followed by pendingLines; memoLines counts the
    // memo's own lines (lineCount when nothing is pending).
    bool batching = false;
    int memoLines = 1;
    int pendingDeletions = 0;
    QStringList pendingLines;
};

extern Common::LazyWindow<TCommDiagForm> CommDiagForm;
