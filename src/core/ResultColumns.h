#pragma once
// The columns of the results table, defined once: the main window lays them
// out, a worker fills them, the results file and the history read them.
// A new column is a row here plus the code that fills it.

#include <array>
#include <string_view>

namespace core {

struct ResultColumn {
    std::string_view caption; // the table's header, as the window shows it
    int width; // pixels
    std::string_view csvName; // the results file's header
};

// The row's caption: the directory's address.
inline constexpr ResultColumn kAddressColumn {"Sprawdzany adres", 300, "Sprawdzany adres"};

// A row's sub-items, by their index.
inline constexpr int kStatusColumn = 0; // the answer's status line, or the failure
inline constexpr int kTimeColumn = 1; // how long the exchange took
inline constexpr int kVerdictColumn = 2; // "Jest", "Nie", or none
inline constexpr std::array<ResultColumn, 3> kSubItemColumns {{
    {"Kod HTTP", 200, "Kod HTTP"},
    {"Czas", 80, "Czas"},
    {"Status ", 100, "Status"},
}};
inline constexpr int kSubItemCount = static_cast<int>(kSubItemColumns.size());

// The sub-items that a run checking the pages of found entries fills, after
// the others: the table shows them only while that check is on, and a row
// without "Jest" leaves them empty.
inline constexpr int kEntryLinkColumn = 3; // "Link dofollow", "Brak linku", "Strona wpisu: ..."
inline constexpr int kAnchorTextColumn = 4; // the text of the link that counted
inline constexpr std::array<ResultColumn, 2> kEntryLinkColumns {{
    {"Link na stronie wpisu", 170, "Link na stronie wpisu"},
    {"Tekst linku", 200, "Tekst linku"},
}};
// The address of the link that counted: the results file's column after
// those, which the table keeps with the row (its entry link's record) and
// never shows.
inline constexpr std::string_view kLinkAddressCsvName = "Adres linku";

// What a new row shows in each sub-item until a worker reports into it.
inline constexpr std::string_view kNotCheckedText = "---";

// The results file's last column: the link of the entry found, which the
// table keeps with the row rather than in a column.
inline constexpr std::string_view kFoundLinkCsvName = "Znaleziony wpis";

} // namespace core
