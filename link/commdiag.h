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
    bool RxOnly() const override;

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
    void addLine(const QString &line);
    void deleteFirstLine();

    std::unique_ptr<Ui::TCommDiagForm> ui;
    // The memo's line count; an empty memo has none, though its document
    // always holds one empty block.
    int lineCount = 1;
};

extern Common::LazyWindow<TCommDiagForm> CommDiagForm;
