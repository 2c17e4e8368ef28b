#pragma once
// Invariant checks for the fuzz targets. A failed check aborts, which
// libFuzzer records as a crash and saves the input for; the printed values
// are C string literals, so that a case can be pasted into a unit test.

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace fuzzcheck {

inline std::string Quoted(std::string_view bytes)
{
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            // Octal keeps the escape from swallowing a following hex digit.
            out += '\\';
            out += static_cast<char>('0' + (byte >> 6));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
        }
    }
    out += '"';
    return out;
}

inline std::string Quoted(const std::string& bytes) { return Quoted(std::string_view(bytes)); }

inline std::string Quoted(const std::optional<std::string>& text)
{
    return text ? Quoted(*text) : std::string("nullopt");
}

using Shown = std::pair<const char*, std::string>;

[[noreturn]] inline void Fail(const char* condition, const char* file, int line, std::initializer_list<Shown> values)
{
    std::fprintf(stderr, "\n==== invariant failed: %s\n     at %s:%d\n", condition, file, line);
    for (const auto& [name, value] : values)
        std::fprintf(stderr, "     %s = %s\n", name, value.c_str());
    std::fflush(stderr);
    std::abort();
}

// Plain byte search, so that the oracles do not share the code under test.
inline bool Contains(std::string_view text, std::string_view part)
{
    if (part.size() > text.size())
        return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < part.size() && text[i + k] == part[k])
            ++k;
        if (k == part.size())
            return true;
    }
    return false;
}

} // namespace fuzzcheck

// FUZZ_CHECK(condition, {"name", text}, ...): the named texts are printed
// quoted when the condition fails.
#define FUZZ_CHECK(condition, ...)                                                                                     \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::fuzzcheck::Fail(#condition, __FILE__, __LINE__, {__VA_ARGS__});                                          \
    } while (false)

#define FUZZ_SHOW(name)                                                                                                \
    ::fuzzcheck::Shown { #name, ::fuzzcheck::Quoted(name) }
