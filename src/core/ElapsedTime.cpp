#include "ElapsedTime.h"

namespace core {

std::string FormatElapsedTime(std::int64_t milliseconds, std::string_view decimalSeparator)
{
    // Decimal digits of the magnitude, worked on as text: a whole number of
    // milliseconds divided by 1000 is exact in decimal, while a double would
    // need its own rounding to show the same digits.
    const bool negative = milliseconds < 0;
    std::uint64_t magnitude
        = negative ? 0 - static_cast<std::uint64_t>(milliseconds) : static_cast<std::uint64_t>(milliseconds);
    std::string digits = std::to_string(magnitude);

    constexpr size_t kSignificant = 15;
    if (digits.size() > kSignificant) {
        const bool roundUp = digits[kSignificant] >= '5';
        for (size_t i = kSignificant; i < digits.size(); ++i)
            digits[i] = '0';
        size_t i = kSignificant;
        while (roundUp && i > 0) {
            --i;
            if (digits[i] != '9') {
                ++digits[i];
                break;
            }
            digits[i] = '0';
            if (i == 0)
                digits.insert(digits.begin(), '1');
        }
    }

    constexpr size_t kFractionDigits = 3;
    if (digits.size() <= kFractionDigits)
        digits.insert(0, kFractionDigits + 1 - digits.size(), '0');
    const size_t pointAt = digits.size() - kFractionDigits;
    std::string fraction = digits.substr(pointAt);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();

    std::string text;
    if (negative)
        text += '-';
    text.append(digits, 0, pointAt);
    if (!fraction.empty()) {
        text += decimalSeparator;
        text += fraction;
    }
    text += " s.";
    return text;
}

} // namespace core
