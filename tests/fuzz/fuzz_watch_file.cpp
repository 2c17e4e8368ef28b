// The watched domains' file is written by people and scripts. Whatever its
// bytes, it is read whole or refused with the line that stopped it; what is
// read holds only domains and list names that the file can hold again, no
// host twice, and writing them gives a file that reads back the same.

#include "FuzzCheck.h"

#include "watch/WatchFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::size_t lineCountOf(std::string_view bytes)
{
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')
                                    + std::count(bytes.begin(), bytes.end(), '\r'))
           + 1;
}

void checkRead(std::string_view bytes, const std::vector<watch::WatchedDomain>& domains)
{
    FUZZ_CHECK(domains.size() <= watch::kMostWatchedDomains, FUZZ_SHOW(bytes));
    for (std::size_t i = 0; i < domains.size(); ++i) {
        const watch::WatchedDomain& one = domains[i];
        FUZZ_CHECK(watch::CheckedDomain(one.domain) == one.domain, FUZZ_SHOW(bytes), FUZZ_SHOW(one.domain));
        watch::CheckListFile(one.listFile);
        FUZZ_CHECK(one.listFile.find('\n') == std::string::npos, FUZZ_SHOW(bytes), FUZZ_SHOW(one.listFile));
        // Pairs of the first few: the whole square would starve the fuzzer.
        for (std::size_t j = i + 1; j < std::min<std::size_t>(domains.size(), 16); ++j)
            FUZZ_CHECK(!watch::SameDomain(one.domain, domains[j].domain), FUZZ_SHOW(bytes), FUZZ_SHOW(one.domain),
                       FUZZ_SHOW(domains[j].domain));
    }
    const std::string written = watch::WatchFileText(domains);
    FUZZ_CHECK(watch::ParseWatchFile(written) == domains, FUZZ_SHOW(bytes), FUZZ_SHOW(written));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<watch::WatchedDomain> domains;
    try {
        domains = watch::ParseWatchFile(bytes);
    } catch (const watch::WatchError& error) {
        const watch::WatchFailure& failure = error.Failure();
        // A damaged line is named, and it is a line of the file.
        FUZZ_CHECK(failure.line >= 1 && failure.line <= lineCountOf(bytes), FUZZ_SHOW(bytes),
                   {"line", std::to_string(failure.line)});
        FUZZ_CHECK(failure.firstLine < failure.line, FUZZ_SHOW(bytes),
                   {"firstLine", std::to_string(failure.firstLine)});
        FUZZ_CHECK(*error.what() != '\0', FUZZ_SHOW(bytes));
        return 0;
    }
    checkRead(bytes, domains);
    return 0;
}
