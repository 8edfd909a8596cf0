// The communications window's log, fed sent commands and received lines as
// the link hands them over, with its switches changed between them, some
// of them within the batch of a reading. The log and the memo always
// agree, the cap holds, and no history builds up.

#include "commdiag.h"
#include "fuzz_support.h"
#include "protocol_fields.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "ui_commdiag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startWindowedApplication();
    static TCommDiagForm *form = new TCommDiagForm;
    QTextDocument *document = form->form()->memDiag->document();

    // Each input starts from an empty log with the switches as at start-up.
    form->ClearLog();
    form->NoTrim = false;
    form->pumoFreeze->setChecked(false);
    form->pumoRxOnly->setChecked(false);
    form->pumoIgnoreTSMessages->setChecked(true);

    FuzzedDataProvider input(data, size);
    bool batching = false;
    while (input.remaining_bytes() > 0) {
        const int before = form->LineCount();
        const int choice = input.ConsumeIntegralInRange<int>(0, 10);
        if (choice == 10) {
            if (batching)
                form->EndBatch();
            else
                form->BeginBatch();
            batching = !batching;
        } else if (choice == 6) {
            form->pumoFreeze->trigger();
        } else if (choice == 7) {
            form->pumoIgnoreTSMessages->trigger();
        } else if (choice == 8) {
            form->NoTrim = !form->NoTrim;
        } else if (choice == 9) {
            form->pumoClear->trigger();
        } else {
            const bool sent = choice < 3;
            const std::string bytes = input.ConsumeRandomLengthString(300);
            QByteArray text(bytes.data(), qsizetype(bytes.size()));
            // A line the link read never holds a line feed.
            if (!sent)
                text.replace('\n', QByteArray());
            form->LogTraffic(text, sent);

            const bool logged = !form->pumoFreeze->isChecked()
                && !(form->pumoIgnoreTSMessages->isChecked() && (text.contains("?TS") || text.contains("TS:")));
            if (logged && !sent)
                FUZZ_REQUIRE(form->Lines().constLast() == QString::fromLatin1(TrimBlanks(text)));
            // With the cap on, one line per call never takes the log past 201 lines.
            if (!form->NoTrim && !text.contains('\n') && before <= 201)
                FUZZ_REQUIRE(form->LineCount() <= 201);
        }
        const QStringList lines = form->Lines();
        FUZZ_REQUIRE(form->LineCount() == lines.size());
        FUZZ_REQUIRE(document->blockCount() == std::max<int>(1, lines.size()));
        FUZZ_REQUIRE(document->availableUndoSteps() == 0);
    }
    if (batching)
        form->EndBatch();
    FUZZ_REQUIRE(document->blockCount() == std::max<int>(1, form->LineCount()));
    return 0;
}
