#include "Cases.h"
#include "core/ResultColumns.h"
#include "toolkit/ListView.h"

#include <QPushButton>

#include <string>

// 5 directories that trickle every answer of the search for about 57 s
// (each within the read limit and alone within a minute); Stop 3 s after
// Start: how long until the last worker has ended.
void StopBound(BenchContext& context)
{
    DirectoryServer server(0, Farm::Sessions, kPageBytes, {"--fault-read-ms", "170000"});
    const QByteArray list = PlainList(server, 5, "blad-saczenie");
    TForm1 form;
    double stoppedAt = -1;
    const double seconds = context.workbench.RunList(form, list, 5, 400, [&](TForm1& f, double t) {
        if (stoppedAt < 0 && t >= 3.0) {
            f.Button2->click();
            stoppedAt = t;
        }
    });
    const std::string status = form.ListView1->SubItem(0, core::kStatusColumn);
    context.report.Row("stop bound", Fmt("the run ended %.1f s after Stop (Stop 3 s after Start); row 0: %s",
                                         seconds - stoppedAt, status.c_str()));
    context.report.Machine("stop_bound", {{"rows", "5"},
                                          {"stop_after_s", Fmt("%.1f", stoppedAt)},
                                          {"end_after_stop_s", Fmt("%.1f", seconds - stoppedAt)}});
}
