#pragma once
// The engine speaks std::string and std::string_view, QtTest compares and
// prints QByteArray best: the one conversion every test needs, bytes kept
// as they are (no terminator assumed, embedded zeros included).

#include <QByteArray>
#include <string_view>

namespace testsupport {

inline QByteArray BytesOf(std::string_view text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace testsupport
