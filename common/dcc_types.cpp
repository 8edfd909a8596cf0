/*
 * Maps the one-byte manufacturer id read from CV 8 to the name shown for it. The names are kept as
 * a list of id and name pairs. At compile time that list is spread into a 256-slot table indexed
 * by id, so a lookup is a single array access with no search. An id with no entry keeps an empty
 * view in its slot and comes out as "Unknown " followed by the id. The names are stored as UTF-8
 * bytes and become a QString only when one is asked for.
 */
#include "dcc_types.h"

#include <array>
#include <string_view>

namespace {

// The NMRA manufacturer ids of CV 8, letter for letter as the program has
// always shown them (trailing blanks and the doubled ampersand included).
// The texts are UTF-8.
struct MakerEntry
{
    // Must lie in 0 to 255: makerTable indexes a 256-slot array with it, and an out-of-range index
    // during constant evaluation stops the compile instead of writing past the table.
    int id;
    // A view of a string literal, so the text lives for the whole program and the table can hold
    // views of it without copies.
    std::string_view name;
};

// Ids not listed, for example 3 to 10, 16 and 121, are shown as Unknown. The order of the entries
// does not matter for lookup, but if an id appeared twice the later entry would win, since
// makerTable writes the entries one after another.
constexpr MakerEntry MakerEntries[] = {
    {1, "CML Electronics Limited"},
    {2, "Train Technology "},
    {11, "NCE Corporation"},
    {12, "Wangrow Electronics"},
    {13, "Public Domain && DIY"},
    {14, "PSI –Dynatrol"},
    {15, "Ramfixx Technologies"},
    {17, "Advance IC Engineering"},
    {18, "JMRI"},
    {19, "AMW "},
    {20, "Technology for Trains GmbH"},
    {21, "Kreischer Datentechnik"},
    {22, "KAM Industries"},
    {23, "S Helper Service"},
    {24, "MoBaTron.de"},
    {25, "Team Digital, LLC"},
    {26, "MBTronik – PiN GITmBH"},
    {27, "MTH Electric Trains, Inc."},
    {28, "Heljan A/S"},
    {29, "Mistral Train Models"},
    {30, "Digsight"},
    {31, "Brelec"},
    {32, "Regal Way Co. Ltd"},
    {33, "Praecipuus"},
    {34, "Aristo-Craft Trains"},
    {35, "Electronik & Model Produktion"},
    {36, "DCCconcepts"},
    {37, "NAC Services, Inc."},
    {38, "Broadway Limited Imports, LLC"},
    {39, "Educational Computer, Inc."},
    {40, "KATO Precision Models"},
    {41, "Passmann"},
    {42, "Digirails"},
    {43, "Ngineering"},
    {44, "SPROG-DCC"},
    {45, "ANE Model Co, Ltd"},
    {46, "GFB Designs"},
    {47, "Capecom"},
    {48, "Hornby Hobbies Ltd"},
    {49, "Joka Electronic"},
    {50, "N&Q Electronics"},
    {51, "DCC Supplies, Ltd"},
    {52, "Krois-Modell"},
    {53, "Rautenhaus Digital Vertrieb"},
    {54, "TCH Technology"},
    {55, "QElectronics GmbH"},
    {56, "LDH"},
    {57, "Rampino Elektronik"},
    {58, "KRES GmbH"},
    {59, "Tam Valley Depot"},
    {60, "Bluecher-Electronic"},
    {61, "TrainModules"},
    {62, "Tams Elektronik GmbH"},
    {63, "Noarail"},
    {64, "Digital Bahn"},
    {65, "Gaugemaster"},
    {66, "Railnet Solutions, LLC"},
    {67, "Heller Modenlbahn"},
    {68, "MAWE Elektronik"},
    {69, "E-Modell"},
    {70, "Rocrail"},
    {71, "New York Byano Limited"},
    {72, "MTB Model"},
    {73, "The Electric Railroad Company"},
    {74, "PpP Digital"},
    {75, "Digitools Elektronika, Kft"},
    {76, "Auvidel"},
    {77, "LS Models Sprl"},
    {78, "Tehnologistic"},
    {79, "Hattons Model Railways"},
    {80, "Spectrum Engineering"},
    {81, "GooVerModels"},
    {82, "HAG Modelleisenbahn AG"},
    {83, "JSS-Elektronic"},
    {84, "Railflyer Model Prototypes, Inc."},
    {85, "Uhlenbrock GmbH"},
    {86, "Wekomm Engineering, GmbH"},
    {87, "RR-Cirkits"},
    {88, "HONS Model"},
    {89, "Pojezdy.EU"},
    {90, "Shourt Line"},
    {91, "Railstars Limited"},
    {92, "Tawcrafts"},
    {93, "Kevtronics cc"},
    {94, "Electroniscript, Inc."},
    {95, "Sanda Kan Industrial, Ltd."},
    {96, "PRICOM Design"},
    {97, "Doehler & Haas"},
    {98, "Harman DCC"},
    {99, "Lenz Elektronik GmbH"},
    {100, "Trenes Digitales"},
    {101, "Bachmann Trains"},
    {102, "Integrated Signal Systems"},
    {103, "Nagasue System Design Office"},
    {104, "TrainTech"},
    {105, "Computer Dialysis France"},
    {106, "Opherline1"},
    {107, "Phoenix Sound Systems, Inc."},
    {108, "Nagoden"},
    {109, "Viessmann Modellspielwaren GmbH"},
    {110, "AXJ Electronics"},
    {111, "Haber & Koenig Electronics GmbH"},
    {112, "LSdigital"},
    {113, "QS Industries"},
    {114, "Benezan Electronics"},
    {115, "Dietz Modellbahntechnik"},
    {116, "MyLocoSound"},
    {117, "cT Elektronik"},
    {118, "MÜT GmbH"},
    {119, "W. S. Ataras Engineering"},
    {120, "csikos-muhely"},
    {122, "Berros"},
    {123, "Massoth Elektronik, GmbH"},
    {124, "DCC-Gaspar-Electronic"},
    {125, "ProfiLok Modellbahntechnik GmbH"},
    {126, "Möllehem Gårdsproduktion"},
    {127, "Atlas Model Railroad Products"},
    {128, "Frateschi Model Trains"},
    {129, "Digitrax"},
    {130, "cmOS Engineering"},
    {131, "Trix Modelleisenbahn"},
    {132, "ZTC"},
    {133, "Intelligent Command Control"},
    {134, "LaisDCC"},
    {135, "CVP Products"},
    {136, "NYRS"},
    {138, "Train ID Systems"},
    {139, "RealRail Effects"},
    {140, "Desktop Station"},
    {141, "Throttle-Up"},
    {142, "SLOMO Railroad Models"},
    {143, "Model Rectifier Corp."},
    {144, "DCC Train Automation"},
    {145, "Zimo Elektronik"},
    {146, "Rails Europ Express"},
    {147, "Umelec Ing. Buero"},
    {148, "BLOCKsignalling"},
    {149, "Rock Junction Controls"},
    {150, "WM. K. Walthers, Inc."},
    {151, "Electronic Solutions Ulm GmbH"},
    {152, "Digi-CZ"},
    {153, "Train Control Systems"},
    {154, "Dapol Limited"},
    {155, "Gebr. Fleischmann GmbH"},
    {156, "Nucky"},
    {157, "Kuehn Ing."},
    {158, "Fucik"},
    {159, "LGB"},
    {160, "MD Electronics"},
    {161, "Modelleisenbahn GmbH"},
    {163, "WP Railshops"},
    {165, "Model Electronic Railway Group"},
    {170, "AuroTrains"},
    {173, "Arnold – Rivarossi"},
    {186, "BRAWA Modellspielwaren GmbH"},
    {204, "Con-Com GmbH"},
    {225, "Blue Digital"},
};

// A direct lookup by id, built once from the list above.
constexpr std::array<std::string_view, 256> makerTable()
{
    // The braces value-initialise every slot to an empty view, which ManufacturerName reads as "no
    // name for this id".
    std::array<std::string_view, 256> table {};
    for (const MakerEntry &entry : MakerEntries)
        table[entry.id] = entry.name;
    return table;
}

// Computed by the compiler, so no start-up code runs to fill the table before the first lookup.
constexpr std::array<std::string_view, 256> MakerTable = makerTable();

} // namespace

QString ManufacturerName(std::uint8_t id)
{
    // A uint8_t can only hold 0 to 255, so indexing the 256-slot table needs no range check.
    const std::string_view name = MakerTable[id];
    // For example id 16 has no entry and gives "Unknown 16", while id 11 finds its listed name.
    if (name.empty())
        return QStringLiteral("Unknown ") + QString::number(id);
    // The length is passed because a string_view's data need not end in a null; decoding as UTF-8
    // keeps the names with dashes, umlauts and other non-ASCII letters intact.
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}
