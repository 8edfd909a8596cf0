#pragma once

#include <QStringList>

#include <functional>

class QListWidget;
class QPushButton;
class QWidget;
class TForm;

// What the timetable's editors share: the event editors' name lists and the
// rename of an entry, and the buttons and labels of every editor.

// The index of the list's selected entry, or -1 when none is selected.
int SelectedEntry(const QListWidget *list);
// Selects the entry at index, or none for an index outside the list.
void SelectEntry(QListWidget *list, int index);
// Every entry's text, in order.
QStringList EntryTexts(const QListWidget *list);
// Makes the list hold exactly these texts, keeping its selection where it can.
void SetEntryTexts(QListWidget *list, const QStringList &texts);

// Renames the selected entry after asking for the new name, taken without
// line breaks and blanks at either end. A name that another entry already
// holds (ignoring case and outer blanks) is refused with a message, so that
// events never move silently to another point or engine. True when the
// entry's text changed.
bool RenameSelectedEntry(QListWidget *list);

// The editors' common look: Arial at 12 pixels.
void SetEditorFont(QWidget *window);

// OK becomes the editor's default button and closes it with Ok once accept
// has taken in what the operator entered; Cancel closes it with Cancel.
void ConnectOkCancel(TForm *editor, QPushButton *ok, QPushButton *cancel, std::function<void()> accept);

// Gives the list the height of as many whole rows as fit between its top
// and bottom (a window coordinate of its parent), so that no row shows cut
// off at the foot of the list.
void ShowWholeRows(QListWidget *list, int bottom);

// Keeps label centred on field's height each time field is resized.
void KeepLabelAligned(QWidget *label, QWidget *field);
