#pragma once
// What the cases drive the main window with, as a user would: a list file
// picked through the open dialog, the domain and the worker count typed,
// Start pressed, and the UI thread timed throughout.

#include "DirectoryFarm.h"
#include "mainwindow/Unit1.h"
#include "toolkit/Application.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <string>

// Times every event the UI thread handles, so that one long step shows.
class BenchApplication : public toolkit::TApplication {
public:
    using TApplication::TApplication;
    bool notify(QObject* receiver, QEvent* event) override;
    void StartRecording();
    void StopRecording() { m_recording = false; }
    double LongestStep() const { return m_longestStep; }

private:
    bool m_recording = false;
    double m_longestStep = 0;
};

struct RunFigures {
    double seconds = 0;
    int ok = 0; // rows with a 200 results page and a verdict
    int bodyTooLarge = 0; // rows whose answer body was refused for its size
    double uiCpu = 0; // UI thread CPU seconds over the run
    double processCpu = 0; // this process
    double serverCpu = 0;
    double maxLateMs = 0;
    double p99LateMs = 0;
    double maxStepMs = 0; // the longest single UI event
    double startMs = 0; // Start's handler, wall time
    double prepareMs = 0; // from typing the count until its threads were ready
    int entryPages = 0; // rows whose entry page was checked, whatever the outcome
    int followedLinks = 0; // of those, "Link dofollow"
};

struct OneRowCost {
    double uiMs = 0; // the UI thread's CPU for the whole run
    double longestStepMs = 0; // its longest single event
};

// A child process that dies with us, so that none outlives a crashed run.
void DieWithParent(QProcess& process);

// Owns the scratch folder the list files go to, answers the open dialog with
// the list last picked, and sends message and error boxes to stderr, where a
// box that no one can close would stall the run. One at a time: the open
// dialog's chooser is the process's, and each workbench takes it over.
class Workbench {
public:
    Workbench();
    Workbench(const Workbench&) = delete;
    Workbench& operator=(const Workbench&) = delete;

    QString FilePath(const QString& name) const { return m_dir.filePath(name); }
    QString WriteFile(const QString& name, const QByteArray& bytes);
    // Writes the file and makes the open dialog pick it next.
    void PickFile(const QString& name, const QByteArray& bytes);

    // `rows` directories of the server with `workers` workers, in a window
    // of its own; watchUi also measures how late a 10 ms timer fires.
    RunFigures RunTrawlik(const DirectoryServer& server, int workers, int rows, bool watchUi,
                          const std::string& directory = "kat");
    // The same over `list`, with the window's check of entry pages on or off.
    RunFigures RunTrawlikList(const DirectoryServer& server, int workers, const QByteArray& list, bool watchUi,
                              bool verifyLinks = false);
    // Runs the picked one-row list on form with one worker and measures
    // the UI thread's share, repaint of the reported row included.
    OneRowCost RunOneRow(TForm1& form, double limitSeconds);
    // Runs `list` on form with `workers` workers until every worker has
    // ended or limitSeconds have passed; onTick sees the form every 100 ms
    // with the seconds since Start. The seconds the run took.
    double RunList(TForm1& form, const QByteArray& list, int workers, double limitSeconds,
                   const std::function<void(TForm1&, double)>& onTick = {});

private:
    QTemporaryDir m_dir;
    std::optional<QString> m_picked;
};
