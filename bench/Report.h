#pragma once
// What a run prints: one table row per figure for the reader, and one
// "BENCH name=... key=value" line per case for scripts, both at the end so
// that the servers' and the windows' chatter does not split them.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

template <typename... Args> std::string Fmt(const char* format, Args... args)
{
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

class Report {
public:
    // Also said on stderr at once, so that a long run shows its progress.
    void Row(std::string name, std::string text);
    void Machine(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values);
    void PrintTable() const;

private:
    std::vector<std::pair<std::string, std::string>> m_rows;
    std::vector<std::string> m_machine;
};
