// The program's arguments read into the options of a check from the
// command line, and the usage text that names them.
#include "CommandLine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace {

// Turns the argument list into one CommandLine. ParseCommandLine looks first for any option of the
// program, then for a help or version request, and only then walks the arguments from left to
// right. For each one optionOf finds the entry in kOptions, the loop finds the value, and
// applyOption checks it and stores it in the BatchOptions. Rules that join several options are
// tested after the walk, so the order of the arguments does not matter to them. The first
// complaint ends the work through badUsage, and nothing is printed here.
constexpr std::string_view kUsage
    = "Użycie:\n"
      "  Trawlik                                 otwiera okno programu\n"
      "  Trawlik --domain DOMENA --list PLIK [--orbisk] [--workers N] [--https] [--csv PLIK]\n"
      "          [--verify-links] [--retry N] [--changes PLIK] [--report PLIK]\n"
      "          [--history | --no-history] [--host-delay SEKUNDY]\n"
      "                                          sprawdza katalogi z listy bez okna\n"
      "\n"
      "Opcje:\n"
      "  --domain DOMENA  szukana domena bez http://; podana kilka razy sprawdza\n"
      "                   każdą z listą w jednym przebiegu, a wyniki mają wtedy\n"
      "                   pierwszą kolumnę Domena\n"
      "  --list PLIK      plik z adresami katalogów, jeden adres w wierszu\n"
      "  --orbisk         plik listy to eksport z Orbisk (wiersze SEOKatalog)\n"
      "  --workers N      liczba wątków, od 1 do 1000 (domyślnie 10)\n"
      "  --https          sprawdzaj także adresy https\n"
      "  --verify-links   sprawdzaj link na stronie każdego znalezionego wpisu (czy\n"
      "                   jest, czy dofollow, czy strona nie ma noindex); wyniki\n"
      "                   mają wtedy trzy kolumny więcej\n"
      "  --csv PLIK       zapisz wyniki do pliku CSV; bez tej opcji albo z \"-\"\n"
      "                   wyniki idą na standardowe wyjście\n"
      "  --retry N        po sprawdzeniu listy sprawdza do N razy adresy bez wyniku\n"
      "                   (domyślnie 0)\n"
      "  --changes PLIK   zapisz do pliku CSV zmiany od poprzedniego sprawdzenia tej\n"
      "                   domeny; \"-\" to standardowe wyjście; zapisuje też to\n"
      "                   sprawdzenie w historii\n"
      "  --report PLIK    zapisz raport PDF dla klienta: liczby, wykres ostatnich\n"
      "                   sprawdzeń i zmiany od poprzedniego (z historią sprawdzeń),\n"
      "                   katalogi z wpisem, bez wpisu i bez odpowiedzi\n"
      "  --history        zapisz to sprawdzenie w historii sprawdzeń (bez tej opcji\n"
      "                   zapisuje, gdy w oknie włączono \"Zapamiętuj wyniki sprawdzeń\")\n"
      "  --no-history     nie zapisuj tego sprawdzenia w historii sprawdzeń, także\n"
      "                   z --history albo --changes\n"
      "  --host-delay SEKUNDY\n"
      "                   przy kilku domenach: co najmniej tyle sekund między\n"
      "                   zapytaniami do jednego hosta katalogu, od 0 do 60\n"
      "                   (domyślnie 1)\n"
      "  --help           wypisuje tę pomoc\n"
      "  --version        wypisuje wersję programu\n"
      "\n"
      "Postęp idzie na standardowe wyjście błędów. Ctrl+C, SIGTERM i SIGHUP działają\n"
      "jak Stop: wątki kończą sprawdzane adresy, a wyniki obejmują to, co sprawdzono;\n"
      "drugi sygnał kończy program od razu, bez wyników.\n"
      "\n"
      "Kod wyjścia: 0 - sprawdzono wszystkie adresy, 1 - nie można wczytać listy,\n"
      "2 - błędne wywołanie, 3 - nie można zapisać wyników albo raportu, nie\n"
      "sprawdzono wszystkich adresów, nie można pisać na standardowe wyjście\n"
      "(błędów) albo z --changes nie można porównać z poprzednim sprawdzeniem,\n"
      "130, 143, 129 - przerwano przez Ctrl+C, SIGTERM, SIGHUP.\n";

// Identity of an option apart from its spelling: the test for repeats and the switch in
// applyOption compare these values, so two names may share one.
enum class Option {
    Domain,
    List,
    Orbisk,
    Workers,
    Https,
    VerifyLinks,
    Csv,
    Retry,
    Changes,
    Report,
    History,
    NoHistory,
    HostDelay,
    Help,
    Version
};

// The name includes its dashes. With takesValue set the parser insists on a value that is not
// empty; without it, a value after "=" is refused.
struct OptionName {
    std::string_view name;
    Option option;
    bool takesValue;
};

// Names are matched whole, so the order of entries is free and no abbreviation is accepted. A new
// option needs an entry here and a case in applyOption.
constexpr std::array kOptions {
    OptionName {"--domain", Option::Domain, true},
    OptionName {"--list", Option::List, true},
    OptionName {"--orbisk", Option::Orbisk, false},
    OptionName {"--workers", Option::Workers, true},
    OptionName {"--https", Option::Https, false},
    OptionName {"--csv", Option::Csv, true},
    OptionName {"--retry", Option::Retry, true},
    OptionName {"--changes", Option::Changes, true},
    OptionName {"--report", Option::Report, true},
    OptionName {"--history", Option::History, false},
    OptionName {"--no-history", Option::NoHistory, false},
    OptionName {"--host-delay", Option::HostDelay, true},
    OptionName {"--help", Option::Help, false},
    OptionName {"-h", Option::Help, false},
    OptionName {"--version", Option::Version, false},
    OptionName {"--verify-links", Option::VerifyLinks, false},
};

// The option an argument names, alone or as "--name=value".
const OptionName* optionOf(std::string_view argument)
{
    // Without "=" find gives npos and substr keeps the whole argument. Only the first "=" splits,
    // so "--list=a=b.txt" names --list and leaves "a=b.txt" as the value.
    const std::string_view name = argument.substr(0, argument.find('='));
    for (const OptionName& option : kOptions)
        if (option.name == name)
            return &option;
    return nullptr;
}

// Counts the bytes that do not continue a UTF-8 sequence, those whose top two bits are not 10.
// "łąć" is six bytes but three characters, so as a domain it is too short, though its size alone
// would pass.
size_t characterCount(std::string_view utf8)
{
    return static_cast<size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A whole decimal number from `min` to `max`, or nothing.
std::optional<int> wholeNumberIn(const std::string& value, int min, int max)
{
    int number = 0;
    // from_chars skips no spaces and takes no plus sign, and reports a number too large for int as
    // an error. It stops quietly at the first character that is not a digit, so the end must be
    // compared too: "12x" parses as 12 but stops one short and is refused.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc {} || end != value.data() + value.size() || number < min || number > max)
        return std::nullopt;
    return number;
}

// Starts from a fresh CommandLine, so the options read before the mistake do not reach the caller
// along with the error.
CommandLine badUsage(std::string error)
{
    CommandLine result;
    result.mode = CommandLine::Mode::BadUsage;
    result.error = text::Utf8String(std::move(error));
    return result;
}

// Puts the value of `option` into `batch`: the complaint when the value will
// not do.
std::optional<std::string> applyOption(BatchOptions& batch, Option option, const std::string& value)
{
    // One case an option and no default: the compiler names an option
    // that is left out.
    switch (option) {
    case Option::Domain:
        if (characterCount(value) < 4)
            return std::string("nazwa domeny w --domain musi mieć co najmniej 4 znaki");
        // Names are compared byte for byte as given. The general test for repeated options lets
        // --domain through, so a repeated domain has to be caught here.
        if (std::find(batch.domains.begin(), batch.domains.end(), value) != batch.domains.end())
            return std::string("domena \"" + value + "\" podana w --domain więcej niż raz");
        // Must come before push_back, while an empty list still means that this is the first
        // domain; afterwards `domain` always equals domains.front().
        if (batch.domains.empty())
            batch.domain = value;
        batch.domains.push_back(value);
        break;
    case Option::List:
        batch.listFile = value;
        break;
    case Option::Orbisk:
        batch.orbisk = true;
        break;
    case Option::Workers: {
        // "0", "1001" and "ten" all come back as nothing and share one message, which quotes the
        // value as typed.
        const std::optional<int> workers = wholeNumberIn(value, 1, kMaxBatchWorkers);
        if (!workers)
            return std::string("--workers: liczba wątków musi być liczbą całkowitą od 1 do "
                               + std::to_string(kMaxBatchWorkers) + ", a podano \"" + value + "\"");
        batch.workers = *workers;
        break;
    }
    case Option::Https:
        batch.https = true;
        break;
    case Option::VerifyLinks:
        batch.verifyLinks = true;
        break;
    case Option::Csv:
        batch.csvFile = value;
        break;
    case Option::Retry: {
        // Zero is accepted here, unlike for --workers, and means the same as leaving the option
        // out.
        const std::optional<int> retries = wholeNumberIn(value, 0, kMaxBatchRetries);
        if (!retries)
            return std::string("--retry: liczba ponownych sprawdzeń musi być liczbą całkowitą od 0 do "
                               + std::to_string(kMaxBatchRetries) + ", a podano \"" + value + "\"");
        batch.retries = *retries;
        break;
    }
    case Option::Changes:
        batch.changesFile = value;
        break;
    case Option::Report:
        // A PDF on a terminal or mixed into the results helps no one.
        if (value == "-")
            return std::string("--report: raport PDF trzeba zapisać do pliku, nie na standardowe wyjście");
        batch.reportFile = value;
        break;
    case Option::HostDelay: {
        const std::optional<int> delay = wholeNumberIn(value, 0, kMaxHostDelay);
        if (!delay)
            return std::string("--host-delay: odstęp między zapytaniami do jednego hosta musi być liczbą całkowitą "
                               "sekund od 0 do "
                               + std::to_string(kMaxHostDelay) + ", a podano \"" + value + "\"");
        batch.hostDelay = *delay;
        break;
    }
    case Option::History:
    case Option::NoHistory:
        // Which wins is settled once every option is read.
        break;
    case Option::Help:
    case Option::Version:
        // Taken alone, before any option is read.
        break;
    }
    return std::nullopt;
}

} // namespace

// Mode::Window comes back only when no argument names a known option. Once one does, every
// argument must be understood, so an argument meant for Qt, such as "-platform", is then refused
// as unknown.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    if (std::none_of(arguments.begin(), arguments.end(), [](const std::string& a) { return optionOf(a); }))
        return {};
    // Looks at every position before any value is read, so help wins over mistakes elsewhere on
    // the line. The argument must equal the bare name: "--help=x" is left to the loop, which
    // refuses it because the option takes no value.
    if (std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
            const OptionName* o = optionOf(a);
            return o && o->option == Option::Help && a == o->name;
        })) {
        CommandLine help;
        help.mode = CommandLine::Mode::Help;
        return help;
    }
    // Tested after help, so a line with both shows the usage.
    if (std::find(arguments.begin(), arguments.end(), "--version") != arguments.end()) {
        CommandLine version;
        version.mode = CommandLine::Mode::Version;
        return version;
    }

    CommandLine result;
    result.mode = CommandLine::Mode::Batch;
    // A reference into `result`, so what applyOption stores is already in place when `result` is
    // returned.
    BatchOptions& batch = result.batch;
    std::vector<Option> seen;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const OptionName* option = optionOf(argument);
        if (!option) {
            // A bare word gets here only when no option before it took it as a value: in "--domain
            // abcd efgh" the second word is the unexpected one.
            if (argument.starts_with("-"))
                return badUsage("nieznana opcja " + argument);
            return badUsage("nieoczekiwany argument \"" + argument + "\"");
        }
        const std::string name(option->name);
        // Each --domain adds a domain to the pass.
        if (option->option != Option::Domain && std::find(seen.begin(), seen.end(), option->option) != seen.end())
            return badUsage("opcja " + name + " podana więcej niż raz");
        seen.push_back(option->option);

        // optionOf matched everything before the first "=", so an argument longer than the name
        // must have "=" right after it. For "--csv=a.csv" the name is 5 characters and the value
        // starts at index 6.
        const bool inline_ = argument.size() > option->name.size();
        std::string value;
        if (option->takesValue) {
            if (inline_) {
                value = argument.substr(option->name.size() + 1);
            } else if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
                // Moves the index on, so that the value is not read again as an argument. Only a
                // leading "--" rules the next argument out: "-" still passes for standard output,
                // and "-5" reaches the number check. A value that begins with "--" has to be
                // attached with "=".
                value = arguments[++i];
            }
            // Covers an option at the end of the line, one followed by another option, and an
            // empty value, as in "--csv=".
            if (value.empty())
                return badUsage("opcja " + name + " wymaga wartości");
        } else if (inline_) {
            return badUsage("opcja " + name + " nie przyjmuje wartości");
        }

        if (std::optional<std::string> complaint = applyOption(batch, option->option, value))
            return badUsage(std::move(*complaint));
    }
    // Reads the finished list, so "--no-history --changes x" and the reverse order give the same
    // result. With none of the three options recordHistory stays unset.
    const auto given = [&seen](Option option) { return std::find(seen.begin(), seen.end(), option) != seen.end(); };
    if (given(Option::NoHistory))
        batch.recordHistory = false;
    else if (given(Option::History) || given(Option::Changes))
        batch.recordHistory = true;
    // Empty only when --domain was never given, since an empty or too short value has already
    // ended the parse.
    if (batch.domain.empty())
        return badUsage("brak opcji --domain: podaj szukaną domenę");
    if (batch.listFile.empty())
        return badUsage("brak opcji --list: podaj plik z adresami katalogów");
    // A report and re-checks are made of one domain's run.
    if (batch.domains.size() > 1 && !batch.reportFile.empty())
        return badUsage("--report: raport PDF dotyczy jednej domeny, a podano kilka opcji --domain");
    // Tests the number and not the presence of the option, so "--retry 0" is allowed with several
    // domains.
    if (batch.domains.size() > 1 && batch.retries > 0)
        return badUsage("--retry: ponowne sprawdzenia działają z jedną domeną, a podano kilka opcji --domain");
    return result;
}

// The view points at a string literal and stays valid for the whole run. The limits and defaults
// in that text are typed by hand, so they must change together with kMaxBatchWorkers,
// kMaxHostDelay and the defaults in BatchOptions.
std::string_view Usage() { return kUsage; }
