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

// Copies each text into its own zeroed row at compile time. The array has one entry for each row:
// too many texts do not compile, and a missing one leaves a null pointer whose reading also stops
// the compilation.
template <int Rows, int Stride>
consteval ItemTable<Rows, Stride> itemTable(std::array<const char*, Rows> texts) {
  ItemTable<Rows, Stride> table{};
  for (int r = 0; r < Rows; ++r) {
    int k = 0;
    for (; texts[r][k] != 0; ++k) {
      // Calling a function that is not constexpr ends the constant evaluation with an error. The +
      // 1 keeps room for the closing zero, so a stride of 8 takes 7 characters and a stride of 20
      // takes 19.
      if (k + 1 >= Stride) menuRowTextTooLong();
      table.text[r][k] = texts[r][k];
    }
    table.text[r][k] = 0;
  }
  return table;
}

// Text order fixes the row numbers, and configurationMenuEnables has one flag for each row, so a
// row moved here needs its flag moved too.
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

// The rows follow the order of codes 0, 1 and 2 in StationModel::intervalSeconds: 1, 10 and 60
// seconds. Each text has 7 characters, which with the closing zero fills the stride of 8.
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

// Unlike the texts, these flags can be written at run time. The records below point at them, so a
// change needs no new record. They start at 0.
int16_t configurationMenuEnables[CONFIGURATION_MENU_ROWS] = {};
int16_t measurementMenuEnables[MEASUREMENT_MENU_ROWS] = {};
int16_t dataMenuEnables[DATA_MENU_ROWS] = {};

// itemStride must equal the second template argument of the table: items is a bare pointer to the
// first character, so the compiler cannot catch a difference. With 20, row 2 begins at byte 40.
DropDownMenu configurationDropDown{.x = 3,
                                   .y = 24,
                                   .width = 160,
                                   .itemCount = CONFIGURATION_MENU_ROWS,
                                   .itemStride = 20,
                                   .barShown = 1,
                                   .keyFilter = menuKeyFilterLeftRight,
                                   .enabledFlags = configurationMenuEnables,
                                   .items = &CONFIGURATION_ITEMS.text[0][0]};
// The three menus start 102 apart, at x 3, 105 and 207, so at width 160 neighbouring boxes would
// overlap if shown together.
DropDownMenu measurementDropDown{.x = 105,
                                 .y = 24,
                                 .width = 160,
                                 .itemCount = MEASUREMENT_MENU_ROWS,
                                 .itemStride = 20,
                                 .barShown = 1,
                                 .keyFilter = menuKeyFilterLeftRight,
                                 .enabledFlags = measurementMenuEnables,
                                 .items = &MEASUREMENT_ITEMS.text[0][0]};
DropDownMenu dataDropDown{.x = 207,
                          .y = 24,
                          .width = 160,
                          .itemCount = DATA_MENU_ROWS,
                          .itemStride = 20,
                          .barShown = 1,
                          .keyFilter = menuKeyFilterLeftRight,
                          .enabledFlags = dataMenuEnables,
                          .items = &DATA_ITEMS.text[0][0]};

// One writable buffer stands behind the four channel lists below, so text written here reaches all
// of them. Rows start empty, and a text with its closing zero must stay within CHANNEL_LIST_STRIDE
// or it runs into the next row.
char channelListItems[CHANNEL_LIST_ROWS][CHANNEL_LIST_STRIDE] = {};

DropDownMenu channelList{.x = 60,
                         .y = 40,
                         .width = 120,
                         .itemCount = CHANNEL_LIST_ROWS,
                         .itemStride = CHANNEL_LIST_STRIDE,
                         .barShown = 1,
                         .keyFilter = menuKeyFilterCtrlEsc,
                         .items = &channelListItems[0][0]};
DropDownMenu calibrationChannelList{.x = 122,
                                    .y = 40,
                                    .width = 265,
                                    .itemCount = CHANNEL_LIST_ROWS,
                                    .itemStride = CHANNEL_LIST_STRIDE,
                                    .barShown = 1,
                                    .items = &channelListItems[0][0]};
DropDownMenu substituteChannelList{.x = 122,
                                   .y = 40,
                                   .width = 244,
                                   .itemCount = CHANNEL_LIST_ROWS,
                                   .itemStride = CHANNEL_LIST_STRIDE,
                                   .barShown = 1,
                                   .items = &channelListItems[0][0]};
// x, keyFilter and enabledFlags are not named here, so they start at the defaults of DropDownMenu.
DropDownMenu integralChannelList{.y = 50,
                                 .width = 120,
                                 .itemCount = CHANNEL_LIST_ROWS,
                                 .itemStride = CHANNEL_LIST_STRIDE,
                                 .barShown = 1,
                                 .items = &channelListItems[0][0]};

DropDownMenu samplingIntervalMenu{.x = 241,
                                  .y = 252,
                                  .width = 72,
                                  .itemCount = SAMPLING_MENU_ROWS,
                                  .itemStride = 8,
                                  .barShown = 1,
                                  .items = &SAMPLING_ITEMS.text[0][0]};
// Has the same x and width as the sampling menu and sits 20 further down, so the two line up in a
// column.
DropDownMenu integrationIntervalMenu{.x = 241,
                                     .y = 272,
                                     .width = 72,
                                     .itemCount = INTEGRATION_MENU_ROWS,
                                     .itemStride = 8,
                                     .barShown = 1,
                                     .items = &INTEGRATION_ITEMS.text[0][0]};
