/*
 * Starts the directory server in a process of its own, tells it by switches which farm to be, and
 * turns row numbers into its addresses and list files. The names a user may type for a farm are
 * the same strings that the reports print.
 */
#include "DirectoryFarm.h"

const char* FarmName(Farm farm)
{
    switch (farm) {
    case Farm::Open:
        return "open";
    case Farm::OpenKeepAlive:
        return "open-keep-alive";
    case Farm::Sessions:
        break;
    }
    return "sessions";
}

std::optional<std::vector<Farm>> FarmsNamed(const std::string& name)
{
    if (name == "both")
        return std::vector<Farm> {Farm::Open, Farm::Sessions};
    // Any other name gives nullopt, which is not the same as an empty choice of farms.
    for (const Farm farm : {Farm::Open, Farm::OpenKeepAlive, Farm::Sessions})
        if (name == FarmName(farm))
            return std::vector<Farm> {farm};
    return std::nullopt;
}

DirectoryServer::DirectoryServer(int latencyMs, Farm farm, std::size_t pageBytes, const QStringList& extra)
    : m_farm(farm)
{
    QStringList options {"--latency-ms", QString::number(latencyMs), "--page-bytes", QString::number(pageBytes)};
    options << extra;
    if (farm != Farm::Sessions)
        options << "--no-session";
    if (farm == Farm::Open)
        options << "--close";
    // qFatal ends the program, so a constructed object has a started server behind it.
    if (!m_process.Start(options))
        qFatal("cannot start the directory server");
}

std::string DirectoryServer::Address(int i, const std::string& directory) const
{
    // Row 7 of the default directory is "kat-7".
    return m_process.Address(QByteArray::fromStdString(directory) + "-" + QByteArray::number(i)).toStdString();
}

QByteArray PlainList(const DirectoryServer& server, int rows, const std::string& directory)
{
    QByteArray bytes;
    for (int i = 0; i < rows; ++i)
        bytes += QByteArray::fromStdString(server.Address(i, directory)) + "/\n";
    return bytes;
}
