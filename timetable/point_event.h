#pragma once

#include "form.h"
#include "lazy_window.h"

#include <QStringList>

#include <memory>

class QAction;
class QButtonGroup;
class QMenu;

namespace Ui {
class TPointEventForm;
}

// The point-event editor of the timetable. It owns the point list: 512
// names, entry i (from 0) naming accessory address i + 1. It lives from
// start-up to the end, so its fields keep what the operator or the last
// caller left in them between openings.
class TPointEventForm : public TForm
{
    Q_OBJECT

public:
    explicit TPointEventForm(QWidget *parent = nullptr);
    ~TPointEventForm() override;

    Ui::TPointEventForm *form() const { return ui.get(); }

    // The point names in address order.
    QStringList Names() const;

    // Replaces the point list, as a timetable file loaded it.
    void SetNames(const QStringList &names);

    // The chosen value of the direction/value group, 0 to 7, or -1 for none.
    int PointDirection() const;
    void SetPointDirection(int index);

    // The entry selected when the editor is shown; -1 selects none.
    int SelectedIndex = 0;

    void bbOKClick();
    void pumoNamePointsForAddressClick();

    QMenu *pumuPoints = nullptr;
    QAction *pumoNamePointsForAddress = nullptr;

signals:
    // An entry was renamed, so the timetable has something new to save.
    void NamesChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormShow();

    std::unique_ptr<Ui::TPointEventForm> ui;
    QButtonGroup *directionGroup = nullptr;
};

extern Common::LazyWindow<TPointEventForm> PointEventForm;
