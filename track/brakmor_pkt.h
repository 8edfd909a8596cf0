#pragma once

#include "form.h"
#include "lazy_window.h"

#include <QString>

#include <cstdint>
#include <memory>

class QButtonGroup;
class QCheckBox;

namespace Ui {
class TBrakmorPacketForm;
}

// The control-packet editor: the operator composes one DCC packet (basic or
// extended accessory, function group, or a broadcast action) and a label and
// colour for the packet button that will send it. The window lives as long as
// the program and is never reset, so every field keeps its last use. It sends
// nothing itself.
//
// Callers may set edLabel and edColor before showing it; after OK they take
// packet() when it is not empty, with the label and the colour.
class TBrakmorPacketForm : public TForm
{
    Q_OBJECT

public:
    explicit TBrakmorPacketForm(QWidget *parent = nullptr);
    ~TBrakmorPacketForm() override;

    Ui::TBrakmorPacketForm *form() const { return ui.get(); }

    // The packet text of the last OK: hex bytes with an optional "*" and
    // repeat count, or "H", "!" or "X"; empty when OK could build none.
    const QString &packet() const { return Packet; }

    // The radio groups, each item with the id of its position.
    QButtonGroup *baValue() const { return rg_BA_Value; }
    QButtonGroup *baActivate() const { return rg_BA_Activate; }
    QButtonGroup *addressCoding() const { return rgAddressCoding; }
    QButtonGroup *mfGroup() const { return rg_MF_Group; }
    QButtonGroup *miscPackets() const { return rgMiscPackets; }
    // The boxes of the chosen function group, from bit 0.
    QList<QCheckBox *> functionBoxes() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bbOKClick();
    void PageControl1Change();
    void se_EA_ValueChange();
    void rgAddressCodingClick();
    void cb_MF_Use_BroadcastChange();
    void cb_MF_Use_Long_AddressChange();
    void rg_MF_GroupSelectionChanged();
    void edLabelResize();
    void pnButtonsResize();
    void sePacketSendRepeatsResize();

    QString ExtendedAccessoryPacket(std::uint16_t address, std::uint8_t value, bool broadcast) const;
    QString FunctionGroupPacket(std::uint16_t address, std::uint8_t instruction) const;
    QString FunctionExpansionPacket(std::uint16_t address, std::uint8_t instruction) const;
    bool MultiFunctionAddressValid() const;
    std::uint8_t FunctionBits() const;

    std::unique_ptr<Ui::TBrakmorPacketForm> ui;
    QButtonGroup *rg_BA_Value = nullptr;
    QButtonGroup *rg_BA_Activate = nullptr;
    QButtonGroup *rgAddressCoding = nullptr;
    QButtonGroup *rg_MF_Group = nullptr;
    QButtonGroup *rgMiscPackets = nullptr;
    QList<QCheckBox *> cg_MF_Value; // as many as the largest group has bits; the group's first ones show
    QString Packet;
};

extern Common::LazyWindow<TBrakmorPacketForm> BrakmorPacketForm;
