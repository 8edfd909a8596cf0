#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// The rules of the service-mode operations that have no widget in them:
// what the operator may type, how CV29 and the long address map onto CVs,
// the commands, and the decoder-reset table.

// A CV value to write: a typed whole number (blanks at both ends allowed)
// from 0 to 255.
std::optional<int> CVValueFromText(const QString &text);

// Ascending numbers as the run reports name CVs and steps, runs of three or
// more written as "first-last": "1, 3-6, 9". With more than maxParts runs
// and single numbers, the first maxParts of them and how many numbers more:
// "1, 3-6, 9 and 12 more".
QString NumberList(const QList<int> &numbers, qsizetype maxParts = -1);

// "RV" and the CV number; "WV", the number, "=" and the value. Without line feed.
QByteArray ReadCVCommand(int cv);
QByteArray WriteCVCommand(int cv, int value);
// The CV number a "RV" or "WV" command asks for, or none for any other command.
std::optional<int> CVOfCommand(const QByteArray &command);

// CV29 shown as six boxes, bits 0 to 5; bits 6 and 7 are neither shown nor written.
constexpr int CV29BitCount = 6;
using CV29Bits = std::array<bool, CV29BitCount>;
CV29Bits CV29BitsOf(int value);
int CV29ValueOf(const CV29Bits &bits);

namespace Service {

// A long address (0 to 10239) in CV17 and CV18 as in NMRA service mode:
// CV17 = 192 + address div 256, CV18 = address mod 256.
struct LongAddressCVs
{
    int cv17 = 0;
    int cv18 = 0;
};

} // namespace Service

Service::LongAddressCVs LongAddressToCVs(int address);
// The address that CV17 and CV18 hold, or none when CV17 lies outside 192
// to 231 (those two do not hold a long address of 0 to 10239).
std::optional<int> LongAddressFromCVs(int cv17, int cv18);

// The acknowledge pulse offset, in mA.
constexpr int MinimumAPO = 10;
constexpr int MaximumAPO = 80;

namespace Service {

enum class APOCheck { Ok, NotANumber, OutOfRange };
struct APOEntry
{
    APOCheck check = APOCheck::NotANumber;
    int value = 0; // the parsed number when Ok
};

} // namespace Service

Service::APOEntry CheckAPO(const QString &text);
// "APO=" and the number, with its line feed: the parsed number, never the text typed.
QByteArray APOCommand(int value);

namespace Service {

// One item of the "Decoder Reset" menu: the CV value it writes and how long
// the operator is told to wait (0: only that the command was sent).
struct DecoderReset
{
    const char *caption;
    const char *submenu; // the submenu caption the item stands in, or nullptr
    int cv;
    int value;
    int seconds;
};

} // namespace Service

// In menu order.
extern const std::array<Service::DecoderReset, 11> DecoderResets;
// "Decoder reset command sent." or "Wait about N seconds before continuting.".
QString DecoderResetMessage(int seconds);
