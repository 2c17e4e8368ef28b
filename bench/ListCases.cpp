// What a list costs the UI thread: loading it, and one row whose page is
// built to be slow to judge.

#include "Cases.h"
#include "Measure.h"
#include "toolkit/ListView.h"

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// Times the two ways of loading a list, plain and Orbisk, at two sizes ten times apart. No server
// is needed, because the addresses are only loaded and no run is started.
void ListLoad(BenchContext& context)
{
    std::map<std::string, double> times;
    std::map<std::string, int> rowsLoaded;
    int lastRows = 0;
    for (const bool orbisk : {false, true}) {
        for (const int lines : {10000, 100000}) {
            QByteArray bytes;
            for (int i = 0; i < lines; ++i) {
                // An Orbisk line is an address, a tab and an engine name, with every tenth row
                // phpLD; a plain line is a bare URL.
                if (orbisk)
                    bytes += "127.0.0.1:8080/kat-" + QByteArray::number(i)
                             + (i % 10 == 9 ? "\tphpLD\n" : "\tSEOKatalog\n");
                else
                    bytes += "http://127.0.0.1:8080/kat-" + QByteArray::number(i) + "/\n";
            }
            context.workbench.PickFile(QStringLiteral("load-%1-%2.txt").arg(orbisk).arg(lines), bytes);
            std::vector<double> runs;
            // At least three runs, even if fewer were asked for, so that one outlier cannot set
            // the median.
            for (int r = 0; r < std::max(3, context.options.repeat); ++r) {
                // A new form each time: the load starts from a new list, not from the rows of the
                // run before.
                TForm1 form;
                form.show();
                // Lets the events of showing the form pass before the clock starts, so they are
                // not charged to the load.
                QCoreApplication::processEvents();
                const auto start = Clock::now();
                if (orbisk)
                    form.ImportzOrbisk1Click();
                else
                    form.Wgrajadresy1Click();
                // The view lays out the new rows once control is back in
                // the event loop: that belongs to the load.
                QCoreApplication::processEvents();
                runs.push_back(SecondsSince(start) * 1000);
                lastRows = form.ListView1->RowCount();
            }
            const std::string kind = orbisk ? "orbisk" : "plain";
            // Keys look like "plain10000", and the lookups below must spell them the same way.
            times[kind + std::to_string(lines)] = Median(runs);
            rowsLoaded[kind + std::to_string(lines)] = lastRows;
        }
        const std::string kind = orbisk ? "orbisk" : "plain";
        // Ten times the lines: a ratio near 10 means the cost grows in step with the list, and one
        // well above it that it grows faster.
        const double small = times[kind + "10000"], large = times[kind + "100000"];
        context.report.Row("list load " + kind,
                           Fmt("10 000 lines %.1f ms, 100 000 lines %.1f ms, ratio %.2f", small, large, large / small));
        context.report.Machine("list_load", {{"kind", kind},
                                             {"rows_10000", std::to_string(rowsLoaded[kind + "10000"])},
                                             {"rows_100000", std::to_string(rowsLoaded[kind + "100000"])},
                                             {"ms_10000", Fmt("%.1f", small)},
                                             {"ms_100000", Fmt("%.1f", large)},
                                             {"ratio", Fmt("%.2f", large / small)}});
    }
}

// Runs a list of one row, once with the slow page and once with an ordinary one. The ordinary run
// shows how much of the UI time any run costs, whatever its page.
void Pathological(BenchContext& context)
{
    DirectoryServer server(0);
    std::vector<double> whole, step, base;
    for (int r = 0; r < std::max(3, context.options.repeat); ++r) {
        for (const char* name : {"blad-wzorzec", "nie-zwykly"}) {
            context.workbench.PickFile(QStringLiteral("one.txt"), PlainList(server, 1, name));
            TForm1 form;
            const OneRowCost cost = context.workbench.RunOneRow(form, 60);
            // The longest step is kept for the slow page only; the ordinary row serves as the base
            // of the whole run's time.
            if (std::string(name) == "blad-wzorzec") {
                whole.push_back(cost.uiMs);
                step.push_back(cost.longestStepMs);
            } else {
                base.push_back(cost.uiMs);
            }
        }
    }
    context.report.Row("pathological page",
                       Fmt("UI thread %.2f ms for the whole one-row run (%.2f ms for an ordinary row), "
                           "longest UI step %.2f ms",
                           Median(whole), Median(base), Median(step)));
    context.report.Machine("pathological_page", {{"ui_ms_run", Fmt("%.2f", Median(whole))},
                                                 {"ui_ms_ordinary_row_run", Fmt("%.2f", Median(base))},
                                                 {"longest_ui_step_ms", Fmt("%.2f", Median(step))}});
}
