#pragma once

#include <QDialog>

enum class ModalResult { None, Ok, Cancel };

// The long-lived windows of the program. A window shown with ShowModal
// blocks only the window it belongs to (the main window), never the whole
// application, so the communications window stays usable beside it.
class TForm : public QDialog
{
    Q_OBJECT

public:
    explicit TForm(QWidget *parent = nullptr);

    ModalResult ShowModal();
    // Ends a modal showing with the given result, or hides a window shown without waiting.
    void Close(ModalResult result = ModalResult::Cancel);

    // Centres the window on its owner, or on the screen when it has none.
    void centreOnOwner();
    void centreOnScreen();
};
