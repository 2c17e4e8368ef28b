#pragma once
// Punycode (RFC 3492) for one label of an internationalised host name, the
// form after "xn--". Header-only: the host comparisons of the core are its
// one user.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text {

namespace punycode {

inline constexpr std::uint64_t kBase = 36;
inline constexpr std::uint64_t kTMin = 1;
inline constexpr std::uint64_t kTMax = 26;
inline constexpr std::uint64_t kSkew = 38;
inline constexpr std::uint64_t kDamp = 700;
inline constexpr std::uint64_t kInitialBias = 72;
inline constexpr std::uint64_t kInitialN = 128;
inline constexpr std::uint64_t kLargest = 0xFFFFFFFFu;
// A label of a host name has at most 63 octets; refusing longer input keeps
// the quadratic algorithm cheap on whatever a page writes into a link.
inline constexpr std::size_t kLongestLabel = 63;

inline std::uint64_t Adapt(std::uint64_t delta, std::uint64_t numPoints, bool firstTime)
{
    delta = firstTime ? delta / kDamp : delta / 2;
    delta += delta / numPoints;
    std::uint64_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

inline std::uint64_t Threshold(std::uint64_t k, std::uint64_t bias)
{
    if (k <= bias)
        return kTMin;
    if (k >= bias + kTMax)
        return kTMax;
    return k - bias;
}

} // namespace punycode

// The Punycode form of a label that is already in lower case; nullopt for a
// label longer than 63 characters or one that the algorithm cannot encode.
inline std::optional<std::string> PunycodeEncode(std::u32string_view label)
{
    using namespace punycode;
    if (label.size() > kLongestLabel)
        return std::nullopt;
    std::string out;
    for (const char32_t c : label)
        if (c < 0x80)
            out += static_cast<char>(c);
    const std::uint64_t basic = out.size();
    std::uint64_t handled = basic;
    if (basic > 0)
        out += '-';
    std::uint64_t n = kInitialN;
    std::uint64_t delta = 0;
    std::uint64_t bias = kInitialBias;
    const auto digit = [](std::uint64_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); };
    while (handled < label.size()) {
        std::uint64_t m = kLargest + 1;
        for (const char32_t c : label)
            if (c >= n && c < m)
                m = c;
        delta += (m - n) * (handled + 1);
        if (delta > kLargest)
            return std::nullopt;
        n = m;
        for (const char32_t c : label) {
            if (c < n && ++delta > kLargest)
                return std::nullopt;
            if (c != n)
                continue;
            std::uint64_t q = delta;
            for (std::uint64_t k = kBase;; k += kBase) {
                const std::uint64_t t = Threshold(k, bias);
                if (q < t)
                    break;
                out += digit(t + (q - t) % (kBase - t));
                q = (q - t) / (kBase - t);
            }
            out += digit(q);
            bias = Adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return out;
}

// The label that a Punycode form (without "xn--") stands for; nullopt when
// the form is malformed or longer than 63 characters.
inline std::optional<std::u32string> PunycodeDecode(std::string_view encoded)
{
    using namespace punycode;
    if (encoded.size() > kLongestLabel)
        return std::nullopt;
    std::u32string out;
    const std::size_t delimiter = encoded.rfind('-');
    std::size_t in = 0;
    if (delimiter != std::string_view::npos) {
        for (std::size_t i = 0; i < delimiter; ++i) {
            if (static_cast<unsigned char>(encoded[i]) >= 0x80)
                return std::nullopt;
            out += static_cast<char32_t>(encoded[i]);
        }
        in = delimiter + 1;
    }
    const auto value = [](char c) -> std::uint64_t {
        if (c >= 'a' && c <= 'z')
            return static_cast<std::uint64_t>(c - 'a');
        if (c >= 'A' && c <= 'Z')
            return static_cast<std::uint64_t>(c - 'A');
        if (c >= '0' && c <= '9')
            return static_cast<std::uint64_t>(c - '0') + 26;
        return kBase;
    };
    std::uint64_t n = kInitialN;
    std::uint64_t i = 0;
    std::uint64_t bias = kInitialBias;
    while (in < encoded.size()) {
        const std::uint64_t oldI = i;
        std::uint64_t w = 1;
        for (std::uint64_t k = kBase;; k += kBase) {
            if (in >= encoded.size())
                return std::nullopt;
            const std::uint64_t d = value(encoded[in++]);
            if (d >= kBase)
                return std::nullopt;
            i += d * w;
            if (i > kLargest)
                return std::nullopt;
            const std::uint64_t t = Threshold(k, bias);
            if (d < t)
                break;
            w *= kBase - t;
            if (w > kLargest)
                return std::nullopt;
        }
        const std::uint64_t points = out.size() + 1;
        bias = Adapt(i - oldI, points, oldI == 0);
        n += i / points;
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF))
            return std::nullopt;
        i %= points;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
        ++i;
    }
    return out;
}

} // namespace text
