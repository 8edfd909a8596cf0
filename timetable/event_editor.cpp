/*
 * Shared helpers for the timetable's event editors. They read, select and replace QListWidget
 * entries by row, rename an entry after a duplicate check, and set the common font, OK and Cancel
 * wiring, list height and label alignment. Lists are addressed by row index throughout, with -1
 * meaning no selection. LabelAligner is an event filter owned by its field, re-centring the label
 * on each resize.
 */
#include "event_editor.h"

#include "dialogs.h"
#include "form.h"
#include "ini_file.h"
#include "os_utils.h"
#include "timetable_events.h"

#include <QEvent>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

using Common::MsgKind;
using Common::MsgButtons;
using Common::ModalResult;

namespace {

// Lives as a child of the field it watches, so it goes with it.
class LabelAligner : public QObject
{
public:
    LabelAligner(QWidget *label, QWidget *field)
        : QObject(field)
        , label(label)
        , field(field)
    {
        // The filter sits on the field itself and is removed when the aligner, the field's child,
        // is deleted with it.
        field->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // label is a QPointer, so a label destroyed before the field becomes null and is skipped.
        if (watched == field && event->type() == QEvent::Resize && label)
            AlignLabel(label, field);
        // Returning false lets the resize reach the field as usual.
        return false;
    }

private:
    QPointer<QWidget> label;
    QWidget *field;
};

} // namespace

int SelectedEntry(const QListWidget *list)
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
    // Only the first item that selectedItems reports counts.
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

void SelectEntry(QListWidget *list, int index)
{
    // Clearing both the selection and the current row leaves nothing selected; for example, index
    // 5 in a three-entry list, or -1, selects none.
    if (index < 0 || index >= list->count()) {
        list->clearSelection();
        list->setCurrentRow(-1);
        return;
    }
    list->setCurrentRow(index);
    list->item(index)->setSelected(true);
    list->scrollToItem(list->item(index));
}

QStringList EntryTexts(const QListWidget *list)
{
    QStringList texts;
    texts.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

void SetEntryTexts(QListWidget *list, const QStringList &texts)
{
    // Surplus items go first, so the loop below indexes texts only within range. Unchanged texts
    // are not reset, and items kept in place keep their selection.
    while (list->count() > texts.size())
        delete list->takeItem(list->count() - 1);
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() != texts.at(i))
            list->item(i)->setText(texts.at(i));
    }
    // For example, with 3 items and 5 texts the loop updates the first 3 and this line appends the
    // other 2.
    if (list->count() < texts.size())
        list->addItems(texts.mid(list->count()));
}

bool RenameSelectedEntry(QListWidget *list)
{
    const int index = SelectedEntry(list);
    if (index < 0)
        return false;
    QString name = list->item(index)->text();
    if (!InputQuery(QStringLiteral("Engine Name"), QStringLiteral("Enter Engine Name :"), name))
        return false;
    // As the timetable file gives it back: on one line, without blanks at
    // either end. Compared so too, or two names that differ only there would
    // be one name after a save and a load.
    name = WithoutLineBreaks(name).trimmed();
    for (int i = 0; i < list->count(); ++i) {
        // Other entries are trimmed too, so " A" and "A" collide; SameName decides the rest of the
        // match.
        if (i != index && SameName(list->item(i)->text().trimmed(), name)) {
            MessageDlg(QStringLiteral("The name \"%1\" is already in use.").arg(name), MsgKind::Warning,
                MsgButtons::Ok);
            return false;
        }
    }
    // An unchanged name returns false, so no NamesChanged follows.
    if (list->item(index)->text() == name)
        return false;
    list->item(index)->setText(name);
    return true;
}

void SetEditorFont(QWidget *window)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    window->setFont(font);
}

void ConnectOkCancel(TForm *editor, QPushButton *ok, QPushButton *cancel, std::function<void()> accept)
{
    ok->setDefault(true);
    // accept runs before Close, so the editor's fields hold the entered values by the time the Ok
    // result is given.
    QObject::connect(ok, &QPushButton::clicked, editor, [editor, accept = std::move(accept)] {
        accept();
        editor->Close(ModalResult::Ok);
    });
    QObject::connect(cancel, &QPushButton::clicked, editor, [editor] { editor->Close(ModalResult::Cancel); });
}

void ShowWholeRows(QListWidget *list, int bottom)
{
    // Every row of these lists is one line of text in the list's font.
    const bool empty = list->count() == 0;
    // A temporary item lets sizeHintForRow measure a row in an empty list; it is removed straight
    // after.
    if (empty)
        list->addItem(QStringLiteral("0"));
    const int row = std::max(1, list->sizeHintForRow(0));
    if (empty)
        delete list->takeItem(0);
    const int frames = 2 * list->frameWidth();
    // At least one row, even when bottom lies above the list. For example, a list at y 10 with
    // bottom 200, frame 1 and rows of 16 gets (200-10-2)/16 = 11 rows and a height of 2+176 = 178.
    const int rows = std::max(1, (bottom - list->y() - frames) / row);
    list->resize(list->width(), frames + rows * row);
}

void KeepLabelAligned(QWidget *label, QWidget *field)
{
    // The aligner is parented to field in its constructor, so field owns it.
    new LabelAligner(label, field);
}
