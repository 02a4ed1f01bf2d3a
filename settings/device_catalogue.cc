// The built-in device catalogue: four constant tables, one per class, and the lookup by id.
#include "settings/device_catalogue.h"

#include <iterator>

namespace razadaruz {

namespace {

// Each table starts with its class's placeholder row, so that row k has the id base_id + k.
// Names are spelled as the menus show them and drivers as their files are named.

// clang-format off
constexpr DeviceEntry printers[] = {
    {"", "", 100},
    {"Calcomp ColorMaster", "CLRMSTR", 101},
    {"Calcomp PlotMaster", "CLRMSTR", 102},
    {"Epson EX-1000 Color Printer", "EPEX1000", 103},
    {"Epson EX-800 Color Printer", "EPEX800", 104},
    {"Epson LQ 2500 Color Printer", "EPSONLQC", 105},
    {"Epson LQ 2550 Color Printer", "EPSONLQC", 106},
    {"Genicom Multicolor", "GENCOL", 107},
    {"Howtec PixelMaster (HPGL)", "HPGLPLTR", 108},
    {"HP PaintJet (180 dpi)", "HPPJ180", 109},
    {"HP PaintJet (90 dpi)", "HPPJ90", 110},
    {"IBM Color Graphics Printer", "IBMPRCOL", 111},
    {"NEC P5 Color Printer", "NECP5XL", 112},
    {"Okidata 290 Color Printer", "OKID290", 113},
    {"Okidata 292 Color Printer", "OKID92", 114},
    {"Okidata 293 Color Printer", "OKID92", 115},
    {"QMS ColorGraphix 100 Printer", "CGCGI", 116},
    {"Tektronic 4695 Color Printer", "TEK4695", 117},
    {"Tektronic 4696 Color Printer", "TEK4695", 118},
    {"Xerox Diablo C150 Color Printer", "DIAB150", 119},
    {"Xerox 4020 Color Printer", "DIAB150", 120},
};

// A row is found by its position: the lookup subtracts 200 from the id and never compares the id
// stored in the row. Id 216 is therefore row 16, the Hewlett Packard 7220A, and a row inserted or
// removed in the middle would shift every device after it. The table can grow at its end up to id
// 299, since 300 already selects the film recorders. Many models share a driver, so a driver name
// does not identify one device.
constexpr DeviceEntry plotters[] = {
    {"", "", 200},
    {"Amdek Amplot II", "AMPLOT", 201},
    {"Calcomp 945", "CALPLOT", 202},
    {"Calcomp 945A", "CALPLOT", 203},
    {"Calcomp 965", "CALPLOT", 204},
    {"Calcomp 965A", "CALPLOT", 205},
    {"Calcomp 1042", "CALPLOT", 206},
    {"Calcomp 1042GT", "CALPLOT", 207},
    {"Calcomp 1043", "CALPLOT", 208},
    {"Calcomp 1043GT", "CALPLOT", 209},
    {"Calcomp 1044", "CALPLOT", 210},
    {"Calcomp 1044GT", "CALPLOT", 211},
    {"Calcomp 1073", "CALPLOT", 212},
    {"Calcomp 1075", "CALPLOT", 213},
    {"Calcomp 1076", "CALPLOT", 214},
    {"Calcomp 1077", "CALPLOT", 215},
    {"Hewlett Packard 7220A", "HPGLPLTR", 216},
    {"Hewlett Packard 7440A ColorPro", "HPGLPLTR", 217},
    {"Hewlett Packard 7470A", "HPGLPLTR", 218},
    {"Hewlett Packard 7475A", "HPGLPLTR", 219},
    {"Hewlett Packard 7550A", "HPGLPLTR", 220},
    {"Hewlett Packard 7570A DraftPro", "HPGLPLTR", 221},
    {"Hewlett Packard 7575A", "HPGLPLTR", 222},
    {"Hewlett Packard 7576A", "HPGLPLTR", 223},
    {"Hewlett Packard 7580B", "HPGLPLTR", 224},
    {"Hewlett Packard 7585B", "HPGLPLTR", 225},
    {"Hewlett Packard 7586B", "HPGLPLTR", 226},
    {"Hewlett Packard 7595A DraftMaster", "HPGLPLTR", 227},
    {"Hewlett Packard 7596A DraftMaster", "HPGLPLTR", 228},
    {"Houston Instruments DMP-29", "HIPLOTTR", 229},
    {"Houston Instruments DMP-40", "HIPLOTTR", 230},
    {"Houston Instruments DMP-41", "HIPLOTTR", 231},
    {"Houston Instruments DMP-42", "HIPLOTTR", 232},
    {"Houston Instruments DMP-51", "HIPLOTTR", 233},
    {"Houston Instruments DMP-51MP", "HIPLOTTR", 234},
    {"Houston Instruments DMP-52", "HIPLOTTR", 235},
    {"Houston Instruments DMP-52MP", "HIPLOTTR", 236},
    {"Houston Instruments DMP-56", "HIPLOTTR", 237},
    {"Houston Instruments DMP-61", "HIPLOTTR", 238},
    {"Houston Instruments DMP-62", "HIPLOTTR", 239},
    {"Houston Instruments CPS-19/DMPL", "HIPLOTTR", 240},
    {"Houston Instruments PC595", "HIPLOTTR", 241},
    {"Houston Instruments PC695A", "HIPLOTTR", 242},
    {"IBM 6180", "HPGLPLTR", 243},
    {"IBM 6182", "HPGLPLTR", 244},
    {"IBM 6184", "HPGLPLTR", 245},
    {"IBM 6186", "HPGLPLTR", 246},
    {"IBM 7370", "HPGLPLTR", 247},
    {"IBM 7371", "HPGLPLTR", 248},
    {"IBM 7372", "HPGLPLTR", 249},
    {"IBM 7374", "HPGLPLTR", 250},
    {"IBM 7375 Model 1", "HPGLPLTR", 251},
    {"IBM 7375 Model 2", "HPGLPLTR", 252},
    {"Nicoleta Zeta 8", "ZETA8", 253},
    {"Roland DG 980", "ROLAND", 254},
    {"Roland DG 990", "ROLAND", 255},
    {"Roland DG 2000", "ROLAND", 256},
    {"Roland DG 3300", "ROLAND", 257},
    {"Strobe Plotter Model 100", "STROBE", 258},
    {"Strobe Plotter Model 200", "STROBE", 259},
    {"Strobe Plotter Model 300", "STROBE", 260},
    {"Versatec V-80", "VERSATEC", 261},
    {"Versatec C2552", "VERSATEC", 262},
    {"Versatec C2558", "VERSATEC", 263},
    {"Versatec Versacolor", "VERSATEC", 264},
};

// Ids 307 to 399 still select this class but lie past its last row, so they find nothing. The
// Turbo Palette shares its driver with the Bell & Howell recorder, not with the other Palette.
constexpr DeviceEntry film_recorders[] = {
    {"", "", 300},
    {"Bell & Howell CDI-IV", "BELLHOWL", 301},
    {"Calcomp Samurai", "SAMURAI", 302},
    {"Magi Slide System", "MAGI", 303},
    {"Polaroid Palette", "PALETTE", 304},
    {"Polaroid Turbo Palette", "BELLHOWL", 305},
    {"SCODL file format", "MTXSCODL", 306},
};

// A row added here needs no count changed elsewhere, because device_classes takes each row count
// from std::size.
constexpr DeviceEntry other_devices[] = {
    {"", "", 400},
    {"METAFILE", "META", 401},
};
// clang-format on

constexpr DeviceClass device_classes[] = {
    {1, "Printers", "More Printers", 100, printers, static_cast<int>(std::size(printers))},
    {2, "Plotters", "More Plotters", 200, plotters, static_cast<int>(std::size(plotters))},
    {3, "Film Recorders", "More Film Recorders", 300, film_recorders,
     static_cast<int>(std::size(film_recorders))},
    {4, "Other Devices", "More Devices", 400, other_devices,
     static_cast<int>(std::size(other_devices))},
};

}  // namespace

// Every number outside 1 to 3, zero and negatives included, gives the fourth class. The reference
// is thus always valid, but a caller cannot tell from it that the number was out of range.
const DeviceClass& device_class(int number) {
  if (number >= 1 && number <= 3) return device_classes[number - 1];
  return device_classes[3];
}

// Leaves out the placeholder in row 0: the 65 plotter rows give 64 devices. The same figure is the
// last valid row, so ids run from base_id + 1 to base_id + count, here 201 to 264.
int device_count(const DeviceClass& device_class) {
  return device_class.row_count - 1;
}

// Finds the row by arithmetic, without a search: id 305 selects class 3 and row 5, the Polaroid
// Turbo Palette. A base id such as 200 gives the placeholder with its empty name and driver, so a
// non-null result is not yet proof of a device. The pointer leads into the constant tables; it
// stays valid for the whole run and is not the caller's to free.
const DeviceEntry* find_device_entry(int16_t id) {
  // The hundreds choose the class; every id outside 100 to 399 falls to the other devices.
  const int hundreds = id >= 100 && id <= 399 ? id / 100 : 4;
  const DeviceClass& found = device_class(hundreds);
  const int row = id - found.base_id;
  // Both bounds are needed. Id 50 falls to the other devices and gives row -350, while id 150
  // gives row 50 of a printer table that has only 21.
  if (row < 0 || row >= found.row_count) return nullptr;
  return &found.entries[row];
}

}  // namespace razadaruz
