/*
 * Holds the fixed tables behind the rich-text drop lists and lets callers look a colour up by its
 * list value or by its name. Both lookups scan the colour table in order and return a pointer into
 * it, or null when nothing matches. Colour swatches are drawn on demand as 16-pixel icons.
 */
#include "platform/ui/rich_text/rtf_tool_entries.h"

#include <QPainter>
#include <QPixmap>

namespace rt {
namespace {

// Values 1 to 16 follow table order; "Automatic" is listed last but has value 0 and no colour, so
// a lookup of 0 finds it and its swatch has no fill.
constexpr ColourEntry kColours[] = {
    {"Black", 1, 0x000000},  {"Maroon", 2, 0x800000},       {"Green", 3, 0x008000},
    {"Olive", 4, 0x808000},  {"Navy", 5, 0x000080},         {"Purple", 6, 0x800080},
    {"Teal", 7, 0x008080},   {"Gray", 8, 0x808080},         {"Silver", 9, 0xC0C0C0},
    {"Red", 10, 0xFF0000},   {"Lime", 11, 0x00FF00},        {"Yellow", 12, 0xFFFF00},
    {"Blue", 13, 0x0000FF},  {"Fuchia", 14, 0xFF00FF},      {"Aqua", 15, 0x00FFFF},
    {"White", 16, 0xFFFFFF}, {"Automatic", 0, std::nullopt}};

constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

constexpr ListStyleEntry kListStyles[] = {{"Bullets", ListStyle::Bullet},
                                          {"Arabic numbers", ListStyle::Decimal},
                                          {"Lower letters", ListStyle::LowerLetter},
                                          {"Upper letters", ListStyle::UpperLetter},
                                          {"Lower Roman numbers", ListStyle::LowerRoman},
                                          {"Upper Roman numbers", ListStyle::UpperRoman}};

}  // namespace

std::span<const ColourEntry> colourEntries() { return kColours; }

// Values outside 0 to 16 give null.
const ColourEntry* colourEntryOfValue(int value) {
  for (const ColourEntry& entry : kColours) {
    if (entry.value == value) return &entry;
  }
  return nullptr;
}

const ColourEntry* colourEntryOfName(const QString& name) {
  for (const ColourEntry& entry : kColours) {
    // The match ignores case, so "red" and "RED" both find the Red entry; each entry's name is
    // read as Latin-1.
    if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) return &entry;
  }
  return nullptr;
}

// A swatch; "Automatic" is drawn as an outlined square with no fill.
QIcon colourIcon(std::optional<Rgb> colour) {
  QPixmap swatch(16, 16);
  swatch.fill(Qt::transparent);
  QPainter painter(&swatch);
  painter.setPen(Qt::darkGray);
  painter.setBrush(colour ? QBrush(QColor(QRgb(*colour))) : QBrush(Qt::NoBrush));
  // The square runs from 1,1 with size 13, so its outline stays inside the pixmap, leaving a
  // transparent border.
  painter.drawRect(1, 1, 13, 13);
  painter.end();
  return QIcon(swatch);
}

std::span<const int> fontSizeEntries() { return kSizes; }

std::span<const ListStyleEntry> listStyleEntries() { return kListStyles; }

}  // namespace rt
