#pragma once
// The loopback directory server that every case runs against, in a process
// of its own so that its CPU time can be told apart from Trawlik's.

#include "directory-server/DirectoryServerProcess.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

inline constexpr char kDomain[] = "moja-firma.pl";
inline constexpr int kPageBytes = 20000;

// The farm with sessions: results pages need the search's cookie, so curl
// must keep a cookie jar, which grows with every directory. The open farm
// sets the cookie and never asks for it, and ends every connection after its
// answer, as many real directories do. The open farm with keep-alive keeps
// connections that a request asks to keep: curl's HTTP/1.1 requests then
// share one connection a row, where the HTTP/1.0 posts of a search each need
// their own.
enum class Farm { Sessions, Open, OpenKeepAlive };

const char* FarmName(Farm farm);
// The farms that --farm names; "both" is the open farm and the one with
// sessions.
std::optional<std::vector<Farm>> FarmsNamed(const std::string& name);

// The farm of every case: directories kat-0, kat-1, ... with padded pages.
class DirectoryServer {
public:
    explicit DirectoryServer(int latencyMs, Farm farm = Farm::Sessions, std::size_t pageBytes = kPageBytes,
                             const QStringList& extra = {});
    Farm Kind() const { return m_farm; }
    int Port() const { return m_process.Port(); }
    qint64 Pid() const { return m_process.Pid(); }
    // A directory of the farm; another directory names one of the server's
    // faults ("blad-nieskonczone"), numbered so that every row has its own.
    std::string Address(int i, const std::string& directory = "kat") const;

private:
    Farm m_farm;
    DirectoryServerProcess m_process;
};

// A list file of `rows` directories of the server, one a line.
QByteArray PlainList(const DirectoryServer& server, int rows, const std::string& directory = "kat");
