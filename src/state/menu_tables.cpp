// The program's drop-down menu records and their row texts.
#include "state/menu_tables.h"

#include <array>

#include "platform/kamenicky.h"

void menuRowTextTooLong();  // never defined: reached only in a failed constant evaluation

namespace {

// Rows of fixed stride built at compile time; a text that does not fit its
// stride does not compile.
template <int Rows, int Stride>
struct ItemTable {
  char text[Rows][Stride];
};

template <int Rows, int Stride>
consteval ItemTable<Rows, Stride> itemTable(std::array<const char*, Rows> texts) {
  ItemTable<Rows, Stride> table{};
  for (int r = 0; r < Rows; ++r) {
    int k = 0;
    for (; texts[r][k] != 0; ++k) {
      if (k + 1 >= Stride) menuRowTextTooLong();
      table.text[r][k] = texts[r][k];
    }
    table.text[r][k] = 0;
  }
  return table;
}

constexpr auto CONFIGURATION_ITEMS = itemTable<CONFIGURATION_MENU_ROWS, 20>({
    K("Program"),
    K("Kanály|»"),
    K("Kalibrace"),
    "",
    K("Uložení konfigurace"),
    K("Načtení konfigurace"),
});

constexpr auto MEASUREMENT_ITEMS = itemTable<MEASUREMENT_MENU_ROWS, 20>({
    K("Start"),
    K("Náhradní hodnoty|»"),
    K("Poznámka"),
    K("Kalibrace|»"),
    K("Přerušení"),
    K("Konec měření"),
    "",
    K("Uložení kalibrací"),
    K("Načtení kalibrací"),
});

constexpr auto DATA_ITEMS = itemTable<DATA_MENU_ROWS, 20>({
    K("Soubor"),
    K("Integrál 1"),
    K("Integrál 2"),
    K("Poznámky"),
    K("Kalibrace"),
    K("Export|»"),
    K("Konec prohlížení"),
});

constexpr auto SAMPLING_ITEMS = itemTable<SAMPLING_MENU_ROWS, 8>({
    "  1 sec",
    " 10 sec",
    " 60 sec",
});

constexpr auto INTEGRATION_ITEMS = itemTable<INTEGRATION_MENU_ROWS, 8>({
    "  1 min",
    "  2 min",
    "  5 min",
    " 10 min",
    " 20 min",
    " 30 min",
    "  1 hod",
    "  2 hod",
    "  3 hod",
    "  6 hod",
    " 12 hod",
    " 24 hod",
});

}  // namespace

int16_t configurationMenuEnables[CONFIGURATION_MENU_ROWS] = {};
int16_t measurementMenuEnables[MEASUREMENT_MENU_ROWS] = {};
int16_t dataMenuEnables[DATA_MENU_ROWS] = {};

DropDownMenu configurationDropDown{3,
                                   24,
                                   160,
                                   CONFIGURATION_MENU_ROWS,
                                   20,
                                   1,
                                   0,
                                   menuKeyFilterLeftRight,
                                   configurationMenuEnables,
                                   &CONFIGURATION_ITEMS.text[0][0],
                                   nullptr};
DropDownMenu measurementDropDown{105,
                                 24,
                                 160,
                                 MEASUREMENT_MENU_ROWS,
                                 20,
                                 1,
                                 0,
                                 menuKeyFilterLeftRight,
                                 measurementMenuEnables,
                                 &MEASUREMENT_ITEMS.text[0][0],
                                 nullptr};
DropDownMenu dataDropDown{207,
                          24,
                          160,
                          DATA_MENU_ROWS,
                          20,
                          1,
                          0,
                          menuKeyFilterLeftRight,
                          dataMenuEnables,
                          &DATA_ITEMS.text[0][0],
                          nullptr};

char channelListItems[CHANNEL_LIST_ROWS][CHANNEL_LIST_STRIDE] = {};

DropDownMenu channelList{60,
                         40,
                         120,
                         CHANNEL_LIST_ROWS,
                         CHANNEL_LIST_STRIDE,
                         1,
                         0,
                         menuKeyFilterCtrlEsc,
                         nullptr,
                         &channelListItems[0][0],
                         nullptr};
DropDownMenu calibrationChannelList{122,    40, 265,     CHANNEL_LIST_ROWS, CHANNEL_LIST_STRIDE,
                                    1,      0,  nullptr, nullptr,           &channelListItems[0][0],
                                    nullptr};
DropDownMenu substituteChannelList{122,    40, 244,     CHANNEL_LIST_ROWS, CHANNEL_LIST_STRIDE,
                                   1,      0,  nullptr, nullptr,           &channelListItems[0][0],
                                   nullptr};
DropDownMenu integralChannelList{0,      50, 120,     CHANNEL_LIST_ROWS, CHANNEL_LIST_STRIDE,
                                 1,      0,  nullptr, nullptr,           &channelListItems[0][0],
                                 nullptr};

DropDownMenu samplingIntervalMenu{241, 252,     72,      SAMPLING_MENU_ROWS,         8,      1,
                                  0,   nullptr, nullptr, &SAMPLING_ITEMS.text[0][0], nullptr};
DropDownMenu integrationIntervalMenu{
    241, 272,     72,      INTEGRATION_MENU_ROWS,         8,      1,
    0,   nullptr, nullptr, &INTEGRATION_ITEMS.text[0][0], nullptr};
