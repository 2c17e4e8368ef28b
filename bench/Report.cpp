/*
 * Gathers a run's figures in memory and prints them together at the end. Table rows and script
 * lines sit in two lists, each in order of arrival; PrintTable writes both to stdout, the table
 * first.
 */
#include "Report.h"

#include <QAccessible>
#include <QGuiApplication>

void Report::Row(std::string name, std::string text)
{
    // Printed before the moves below, which leave both strings unspecified.
    std::fprintf(stderr, "%s: %s\n", name.c_str(), text.c_str());
    m_rows.emplace_back(std::move(name), std::move(text));
}

void Report::Machine(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values)
{
    // Values go in unquoted, so one containing a space would break a line that scripts split on
    // spaces.
    std::string line = "BENCH name=" + name;
    for (const auto& [key, value] : values)
        line += " " + key + "=" + value;
    m_machine.push_back(line);
}

void Report::PrintTable() const
{
    // Asked at the end: the accessibility bridge comes up once it has
    // found its bus, after the first window is shown.
    std::printf("\nplatform: %s, accessibility bridge %s\n", qPrintable(QGuiApplication::platformName()),
                QAccessible::isActive() ? "active" : "off");
    std::printf("\n%-22s | %s\n", "case", "figures");
    std::printf("%s\n", std::string(100, '-').c_str());
    for (const auto& [name, text] : m_rows)
        std::printf("%-22s | %s\n", name.c_str(), text.c_str());
    std::printf("\n");
    for (const auto& line : m_machine)
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}
