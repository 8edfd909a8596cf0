#pragma once

#include "form.h"
#include "lazy_window.h"

#include <QStringList>

#include <memory>

class QAction;
class QMenu;

namespace Ui {
class TEngineEventForm;
}

// The engine-event editor of the timetable. It owns the engine list, one
// name per engine address (entry i from 0 naming address i + 1), and the
// fixed list of engine commands. It lives from start-up to the end, so its
// fields keep what the operator or the last caller left in them.
class TEngineEventForm : public TForm
{
    Q_OBJECT

public:
    explicit TEngineEventForm(QWidget *parent = nullptr);
    ~TEngineEventForm() override;

    Ui::TEngineEventForm *form() const { return ui.get(); }

    // The engine names in address order.
    QStringList Names() const;
    // Gives an empty engine list the default names 1 to MaxEngineAddress.
    // A list that holds entries is never extended here: its length stays
    // what it was when first filled.
    void FillEngineList();

    // Replaces the engine list, as a timetable file loaded it; MaxEngineAddress stays.
    void SetNames(const QStringList &names);

    // Entries to select when the editor is shown; -1 selects none.
    int SelectedIndex = 0;
    int CommandIndex = 0;
    // The length the engine list gets when this window fills it: the
    // controller's limit, set each time the timetable window is shown.
    int MaxEngineAddress = 0;

    void bbOKClick();
    void pumoNameEngineForAddressClick();

    QMenu *pumuEngine = nullptr;
    QAction *pumoNameEngineForAddress = nullptr;

signals:
    // An entry was renamed, so the timetable has something new to save.
    void NamesChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormShow();

    std::unique_ptr<Ui::TEngineEventForm> ui;
};

extern Common::LazyWindow<TEngineEventForm> EngineEventForm;
