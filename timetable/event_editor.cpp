#include "event_editor.h"

#include "dialogs.h"
#include "timetable_events.h"

#include <QListWidget>

int SelectedEntry(const QListWidget *list)
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

void SelectEntry(QListWidget *list, int index)
{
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
    while (list->count() > texts.size())
        delete list->takeItem(list->count() - 1);
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() != texts.at(i))
            list->item(i)->setText(texts.at(i));
    }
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
    for (int i = 0; i < list->count(); ++i) {
        if (i != index && SameName(list->item(i)->text(), name)) {
            MessageDlg(QStringLiteral("The name \"%1\" is already in use.").arg(name), MsgKind::Warning,
                MsgButtons::Ok);
            return false;
        }
    }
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
