#pragma once

#include <QStringList>

class QListWidget;
class QWidget;

// What the two event editors share: their name lists and the rename of an entry.

// The index of the list's selected entry, or -1 when none is selected.
int SelectedEntry(const QListWidget *list);
// Selects the entry at index, or none for an index outside the list.
void SelectEntry(QListWidget *list, int index);
// Every entry's text, in order.
QStringList EntryTexts(const QListWidget *list);
// Makes the list hold exactly these texts, keeping its selection where it can.
void SetEntryTexts(QListWidget *list, const QStringList &texts);

// Renames the selected entry after asking for the new name. A name that
// another entry already holds (ignoring case) is refused with a message, so
// that events never move silently to another point or engine. True when the
// entry's text changed.
bool RenameSelectedEntry(QListWidget *list);

// The editors' common look: Arial at 12 pixels.
void SetEditorFont(QWidget *window);
