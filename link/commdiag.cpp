#include "commdiag.h"
#include "ui_commdiag.h"

#include "commport.h"
#include "protocol_fields.h"
#include "window_place.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

using Common::LazyWindow;

LazyWindow<TCommDiagForm> CommDiagForm;

namespace {

constexpr int LogCap = 200;

// The longest line the log shows at every connect: the settings line, each
// field at its widest value. The window is at least wide enough for it.
constexpr char WidestSettingsLine[] = "CST:0:128:L:9:9:1:1:12800:12800:255";

// Between the window and the one it opens beside.
constexpr int GapToOpener = 8;

// A carriage return inside a line would start a new paragraph of the memo,
// so one log line would show as two and the cap would count wrong. The memo
// shows it as the control picture instead; controller bytes are read as
// Latin-1, so the picture itself can never arrive and the mapping is exact.
constexpr QChar CarriageReturn(u'\r');
constexpr QChar CarriageReturnPicture(u'\u240D');

QString shown(QString line)
{
    return line.replace(CarriageReturn, CarriageReturnPicture);
}

QString logged(QString line)
{
    return line.replace(CarriageReturnPicture, CarriageReturn);
}

} // namespace

TCommDiagForm::TCommDiagForm(QWidget *parent)
    : TForm(parent)
    , ui(std::make_unique<Ui::TCommDiagForm>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::NonModal);
    setGeometry(426, 240, 222, 316);

    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    mono.setPixelSize(12);
    ui->memDiag->setFont(mono);
    // The design's 222 pixels cut the settings line in the toolkit's fonts.
    QPlainTextEdit *memo = ui->memDiag;
    const int textWidth = memo->fontMetrics().horizontalAdvance(QLatin1String(WidestSettingsLine));
    const int chrome = 2 * int(memo->document()->documentMargin()) + 2 * memo->frameWidth()
        + memo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, memo) + memo->cursorWidth();
    resize(std::max(width(), textWidth + chrome), height());
    // The log runs for as long as the program does. With undo on, the memo
    // would keep every added and deleted line as history (and the document
    // never frees the text of deleted lines), so memory would grow with each
    // line however short the log is kept.
    ui->memDiag->setUndoRedoEnabled(false);

    pumuCommDiag = new QMenu(this);
    pumoClear = pumuCommDiag->addAction(QStringLiteral("Clear"), this, &TCommDiagForm::ClearLog);
    pumoCopy = pumuCommDiag->addAction(QStringLiteral("Copy"), this, &TCommDiagForm::pumoCopyClick);
    pumoClose = pumuCommDiag->addAction(QStringLiteral("Close"), this, [this] { hide(); });
    pumoFreeze = pumuCommDiag->addAction(QStringLiteral("Freeze"));
    pumoRxOnly = pumuCommDiag->addAction(QStringLiteral("Show Receive From Controller Only"));
    pumoIgnoreTSMessages = pumuCommDiag->addAction(QStringLiteral("Ignore Track Status Messages"));
    pumoSendLPBQuery = pumuCommDiag->addAction(
        QStringLiteral("Send LPB Query"), this, [] { ComPortForm->link().QueryLPB = true; });
    pumoSendCSTQuery = pumuCommDiag->addAction(
        QStringLiteral("Send CST Query"), this, [] { ComPortForm->link().QueryCST = true; });
    pumoSendADCQuery = pumuCommDiag->addAction(
        QStringLiteral("Send ADC Query"), this, [] { ComPortForm->link().QueryADC = true; });
    pumoSendAmpQuery = pumuCommDiag->addAction(
        QStringLiteral("Send Amp Query"), this, [] { ComPortForm->link().QueryAMP = true; });
    for (QAction *mark : {pumoFreeze, pumoRxOnly, pumoIgnoreTSMessages})
        mark->setCheckable(true);
    pumoIgnoreTSMessages->setChecked(true);
    for (QAction *query : {pumoSendLPBQuery, pumoSendCSTQuery, pumoSendADCQuery, pumoSendAmpQuery})
        query->setVisible(false);

    connect(ui->memDiag, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &at) { pumuCommDiag->popup(ui->memDiag->mapToGlobal(at)); });
}

TCommDiagForm::~TCommDiagForm() = default;

void TCommDiagForm::Show(const QWidget *opener)
{
    if (opener && !isVisible())
        placeBeside(opener);
    show();
    raise();
}

void TCommDiagForm::placeBeside(const QWidget *opener)
{
    const QWidget *owner = opener->window();
    // The program's other windows on show (engine windows stand beside the
    // operating window): the log opens where it covers none of them, so a
    // click meant for one of them never lands in the log.
    QList<QRect> others;
    for (const QWidget *shown : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = shown->windowType();
        if (shown == this || shown == owner || !shown->isVisible()
            || (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool))
            continue;
        others.append(shown->frameGeometry());
    }
    const QScreen *screen = owner->screen();
    const QRect free = screen ? screen->availableGeometry() : QRect();
    move(FreeWindowPlace(frameGeometry().size(), owner->frameGeometry(), others, free, GapToOpener));
}

void TCommDiagForm::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TCommDiagForm::FormShow()
{
    pumoSendADCQuery->setVisible(ComPortForm && ComPortForm->HasADC());
    const bool debug = ComPortForm && ComPortForm->DebugMode;
    pumoSendLPBQuery->setVisible(debug);
    pumoSendCSTQuery->setVisible(debug);
    pumoSendAmpQuery->setVisible(debug);
}

bool TCommDiagForm::RxOnly() const
{
    return pumoRxOnly->isChecked();
}

void TCommDiagForm::LogTraffic(const QByteArray &text, bool sent)
{
    logLines(text, sent, {});
}

void TCommDiagForm::LogUnsent(const QByteArray &text)
{
    logLines(text, true, QLatin1StringView(UnsentMark));
}

void TCommDiagForm::logLines(const QByteArray &text, bool sent, QLatin1StringView mark)
{
    if (pumoFreeze->isChecked())
        return;
    if (pumoIgnoreTSMessages->isChecked() && (text.contains("?TS") || text.contains("TS:")))
        return;
    if (!NoTrim && lineCount > LogCap)
        deleteFirstLine();

    if (!sent) {
        addLine(QString::fromLatin1(TrimBlanks(text)));
        return;
    }
    // A sent text of several commands adds a line for each; each line after
    // the first makes room for itself as well, or every such text would
    // leave the log a line longer for good (an engine window's query at
    // each show, for one).
    int added = 0;
    const auto add = [&](const QString &line) {
        if (added++ > 0 && !NoTrim && lineCount > LogCap)
            deleteFirstLine();
        addLine(line);
    };
    QByteArray rest = text;
    qsizetype lineFeed;
    while ((lineFeed = rest.indexOf('\n')) >= 0) {
        if (lineFeed > 0)
            add(QString::fromLatin1(rest.left(lineFeed)) + mark);
        rest.remove(0, lineFeed + 1);
    }
    if (!rest.isEmpty())
        add(QString::fromLatin1(TrimBlanks(rest)) + mark);
}

void TCommDiagForm::EndBatch()
{
    batching = false;
    showPending();
}

void TCommDiagForm::addLine(const QString &line)
{
    ++lineCount;
    if (batching)
        pendingLines.append(line);
    else
        appendToMemo(shown(line), 1);
}

void TCommDiagForm::appendToMemo(const QString &lines, int count)
{
    // Plain text only: whatever the controller sends is never taken for markup.
    if (memoLines == 0) {
        ui->memDiag->setPlainText(lines);
    } else if (ui->memDiag->document()->isEmpty()) {
        // The log holds one empty line. Appending would write into it, as
        // into an empty memo, and the line would be lost from the count.
        QTextCursor end(ui->memDiag->document());
        end.movePosition(QTextCursor::End);
        end.insertBlock();
        end.insertText(lines);
    } else {
        ui->memDiag->appendPlainText(lines);
    }
    memoLines += count;
}

void TCommDiagForm::deleteFirstLine()
{
    if (lineCount <= 1) {
        ClearLog();
        return;
    }
    --lineCount;
    if (batching) {
        if (pendingDeletions < memoLines)
            ++pendingDeletions;
        else
            pendingLines.removeFirst();
        return;
    }
    QTextCursor cursor(ui->memDiag->document()->firstBlock());
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    --memoLines;
}

void TCommDiagForm::showPending()
{
    if (pendingDeletions > 0) {
        if (pendingDeletions >= memoLines) {
            ui->memDiag->clear();
            memoLines = 0;
        } else {
            QTextDocument *document = ui->memDiag->document();
            QTextCursor cursor(document->firstBlock());
            cursor.setPosition(document->findBlockByNumber(pendingDeletions).position(), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            memoLines -= pendingDeletions;
        }
        pendingDeletions = 0;
    }
    if (!pendingLines.isEmpty()) {
        appendToMemo(shown(pendingLines.join(QLatin1Char('\n'))), int(pendingLines.size()));
        pendingLines.clear();
    }
}

void TCommDiagForm::ClearLog()
{
    pendingLines.clear();
    pendingDeletions = 0;
    ui->memDiag->clear();
    lineCount = 0;
    memoLines = 0;
}

QStringList TCommDiagForm::Lines() const
{
    // What a batch holds so far is shown first, so the lines read are all
    // of the log.
    const_cast<TCommDiagForm *>(this)->showPending();
    QStringList lines;
    if (lineCount == 0)
        return lines;
    for (QTextBlock block = ui->memDiag->document()->firstBlock(); block.isValid(); block = block.next())
        lines.append(logged(block.text()));
    return lines;
}

void TCommDiagForm::pumoCopyClick()
{
    ui->memDiag->selectAll();
    QGuiApplication::clipboard()->setText(Lines().join(QLatin1Char('\n')));
    QTextCursor cursor = ui->memDiag->textCursor();
    cursor.clearSelection();
    ui->memDiag->setTextCursor(cursor);
}
