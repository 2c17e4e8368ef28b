#pragma once
// Most of the engine's texts are Windows-1250 bytes in a plain std::string;
// the few that are UTF-8 instead (a file's name as the system gives it, the
// name a save proposes, messages for a terminal) carry this type, so that a
// Windows-1250 string handed where UTF-8 is expected does not compile. The
// bytes are not checked: the type says what they are meant to be.

#include <string>
#include <utility>

namespace text {

class Utf8String {
public:
    Utf8String() = default;
    explicit Utf8String(std::string bytes) : m_bytes(std::move(bytes)) { }

    const std::string& bytes() const { return m_bytes; }
    bool empty() const { return m_bytes.empty(); }

    friend bool operator==(const Utf8String&, const Utf8String&) = default;
    // By bytes, so that the type can key an ordered container.
    friend bool operator<(const Utf8String& a, const Utf8String& b) { return a.m_bytes < b.m_bytes; }

private:
    std::string m_bytes;
};

} // namespace text
