// The report drawn page by page with QPainter on a QPdfWriter. It is laid out
// twice: once to count the pages, so that every page can say "Strona N z M",
// then on paper.
#include "PdfReport.h"

#include "core/EntryLinkOutcome.h"
#include "core/RunComparison.h"
#include "core/Verdict.h"
#include "text/CodePage.h"
#include "text/Text.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace report {
namespace {

// Debian's fonts-dejavu-core: TrueType with every Polish letter, and a
// licence that lets the file carry them.
constexpr const char* kRegularFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Registered beside the regular face so that setBold(true) in fontOf finds a drawn bold of the
// same family.
constexpr const char* kBoldFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

constexpr int kResolution = 300; // dots an inch: fine enough for the chart's lines
// Given to the page layout in setUp, so the drawing's origin is the corner inside the margins and
// no drawing code adds them again.
constexpr qreal kMarginMm = 15;

// The title page's counts and the chart share these colours, so a number and its line are
// recognised as the same thing.
const QColor kFoundColor(0x2e, 0x7d, 0x32);
const QColor kMissingColor(0xc6, 0x28, 0x28);
// Also the grey of the text in each page's header and footer.
const QColor kWithoutVerdictColor(0x75, 0x75, 0x75);
const QColor kFollowedColor(0x15, 0x65, 0xc0);
const QColor kRuleColor(0xbd, 0xbd, 0xbd);
const QColor kHeaderFill(0xee, 0xee, 0xee);

// The family of the fonts the report is set in. Added once a process: the
// application's font database keeps them.
QString fontFamily()
{
    // call_once makes a second thread wait until the family is settled, so the returned value is
    // never read half set.
    static std::once_flag once;
    static QString family;
    std::call_once(once, [] {
        for (const char* file : {kRegularFontFile, kBoldFontFile}) {
            // A file that cannot be loaded gives the id -1, for which the list of families is
            // empty, so a missing font is passed over here and settled by the fallback below.
            const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(file));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (family.isEmpty() && !families.isEmpty())
                family = families.constFirst();
        }
        // Without the package's files the system's own font of that name,
        // if any, is the nearest.
        if (family.isEmpty())
            family = QStringLiteral("DejaVu Sans");
    });
    return family;
}

QFont fontOf(qreal points, bool bold = false)
{
    // The size is in points and becomes dots only against a device. That is why the metrics and
    // text layouts in Pages are given the writer: without it they would be measured at the
    // screen's resolution.
    QFont font(fontFamily());
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferMatch);
    // Qt shapes no ligatures in spaced text: "fi" of a link stays two
    // letters that a reader copies out of the PDF as they were, not U+FB01.
    // A sixty-fourth of a dot is the least spacing it keeps.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
    return font;
}

// An engine text as the report shows it: cut to `maxBytes`, and every
// control character a space, so that nothing in it moves the text about.
QString shown(std::string_view cp1250, std::size_t maxBytes = kLongestCellText)
{
    // Cut before the conversion, while a character is still one byte: a cut made in UTF-8 could
    // split a Polish letter.
    QString result = QString::fromStdString(text::Cp1250ToUtf8(text::CutForDisplay(cp1250, maxBytes)));
    // Each replacement is one for one, so the text keeps its length. A tab or line end would
    // otherwise shift or break the line inside a table cell.
    for (QChar& c : result)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return result;
}

QString dateTimeText(std::int64_t milliseconds)
{
    // Local time, as fromMSecsSinceEpoch gives it when no zone is named.
    return QDateTime::fromMSecsSinceEpoch(milliseconds).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString dateText(std::int64_t milliseconds)
{
    // Shorter than dateTimeText because it stands under a chart point, in a box 20 mm wide.
    return QDateTime::fromMSecsSinceEpoch(milliseconds).toString(QStringLiteral("dd.MM.yy"));
}

// What the rows of a run add up to.
struct Counts {
    // These three add up to the number of rows, since countsOf puts each row into exactly one of
    // them.
    int found = 0;
    int missing = 0;
    int withoutVerdict = 0;
    // Each outcome of the entry pages' check and how many had it, the most
    // frequent first.
    std::vector<std::pair<QString, int>> linkOutcomes;
};

// Failures of an entry page carry their own status text; the counts take
// them as one.
QString outcomeKind(const core::EntryLinkOutcome& outcome)
{
    // Decided by the kind and not by the text: with their own texts, ten pages that failed in ten
    // ways would make ten lines of one each.
    if (outcome.kind == core::EntryOutcome::PageFailed)
        return QStringLiteral("Strona wpisu nie wczytała się");
    if (outcome.kind == core::EntryOutcome::None)
        return QStringLiteral("Nie sprawdzono");
    // The text is the key under which countsOf adds up, so outcomes whose first 80 bytes agree are
    // counted together.
    return shown(core::EntryLinkOutcomeText(outcome), 80);
}

Counts countsOf(const history::RunRecord& run)
{
    Counts counts;
    // Keyed by text, so the outcomes come out in text order, which the stable sort below keeps
    // among equal counts.
    std::map<QString, int> outcomes;
    for (const core::ResultRow& row : run.rows) {
        if (row.verdict == core::Verdict::Found) {
            ++counts.found;
            if (run.verifiedLinks)
                ++outcomes[outcomeKind(row.entryLink.outcome)];
        } else if (row.verdict == core::Verdict::Missing) {
            ++counts.missing;
        } else {
            // Whatever is neither Found nor Missing lands here, a verdict added later included.
            ++counts.withoutVerdict;
        }
    }
    counts.linkOutcomes.assign(outcomes.begin(), outcomes.end());
    // Stable, so that ties stay in the map's order: A 2, B 5, C 2 becomes B, A, C, and the same
    // run gives the same list each time.
    std::stable_sort(counts.linkOutcomes.begin(), counts.linkOutcomes.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return counts;
}

// One column of a table. The shares of a table's columns add up to 1; with more, the last column
// would run past the right edge.
struct Column {
    QString title;
    qreal share; // of the text's width
};

// Lays out and, with a painter, draws the report. Without one it only
// counts the pages.

// The largest count the chart of `points` has to show.
int largestValue(const std::vector<ChartPoint>& points)
{
    // Starting from 0 covers an empty list; a point without followed links counts as 0 for them.
    int most = 0;
    for (const ChartPoint& p : points)
        most = std::max({most, p.found, p.missing, p.withoutVerdict, p.followedLinks.value_or(0)});
    return most;
}

// A step of 1, 2 or 5 times a power of ten, about five to the top.
double chartStep(int most)
{
    // For most = 37 the first round tries 1, 2 and 5 and ends at 5, as 5 * 5 is below 37; the next
    // tries 10, and 50 reaches it, so the step is 10. For 5 or less, zero included, the loop is
    // not entered and the step stays 1, which keeps the labels whole numbers.
    double step = 1;
    for (double magnitude = 1; step * 5 < most; magnitude *= 10) {
        for (double factor : {1.0, 2.0, 5.0}) {
            step = factor * magnitude;
            if (step * 5 >= most)
                break;
        }
    }
    return step;
}

// Walks down the page with m_y as the top of the next item and opens a page when an item does not
// fit. The counting pass and the drawing pass must break pages at the same places, so everything
// that moves m_y runs with or without a painter and measures against the writer; only the drawing
// itself depends on m_painter. A step of m_y put under a painter check would make the printed page
// total wrong.
class Pages {
public:
    // The writer must already have its resolution and page layout from setUp, because its size is
    // read here. The writer and the input are kept by reference and must outlive the object.
    Pages(QPdfWriter& writer, QPainter* painter, const ReportInput& input, int pageCount)
        : m_writer(writer),
          m_painter(painter),
          m_input(input),
          m_pageCount(pageCount)
    {
        m_width = writer.width();
        // The 8 mm kept free at the bottom hold the footer's rule and line of text, which newPage
        // draws.
        m_bottom = writer.height() - mm(8);
    }

    // Meaningful after Draw: the number of the last page begun, which is the number of pages.
    int PageCount() const { return m_page; }

    void Draw()
    {
        // Must come first: it sets m_y below the page header, and before it m_page is still 0.
        newPage();
        titlePart();
        if (!m_input.chart.empty())
            chart();
        // changes dereferences m_input.previous without asking again, so this check has to stay in
        // front of it.
        if (m_input.previous)
            changes();
        directories();
    }

private:
    // Dots for a length in millimetres: at 300 dots an inch, 10 mm is 10 * 300 / 25.4, about 118
    // dots.
    qreal mm(qreal millimetres) const { return millimetres * kResolution / 25.4; }

    void newPage()
    {
        // The painter's start has already opened the first page, so a break here would leave an
        // empty sheet in front. The counting pass has no pages to break and only counts.
        if (m_painter && m_page > 0)
            m_writer.newPage();
        ++m_page;
        // Text starts 10 mm down, below the header line and its rule. ensure compares with the
        // same 10 mm to recognise a page on which nothing stands yet, so the two must change
        // together.
        m_y = mm(10);
        if (!m_painter)
            return;
        const QFont small = fontOf(7.5);
        m_painter->setFont(small);
        m_painter->setPen(kWithoutVerdictColor);
        const qreal line = QFontMetricsF(small, &m_writer).height();
        // Three quarters of the width, so that a long domain stops short of the date at the right
        // end of the same line.
        m_painter->drawText(QRectF(0, 0, m_width * 0.75, line), Qt::AlignLeft | Qt::TextSingleLine,
                            QStringLiteral("Wpisy w katalogach stron: ") + shown(m_input.run.domain, 100));
        m_painter->drawText(QRectF(0, 0, m_width, line), Qt::AlignRight | Qt::TextSingleLine,
                            dateTimeText(m_input.run.endedAt));
        m_painter->setPen(QPen(kRuleColor, mm(0.2)));
        m_painter->drawLine(QPointF(0, line + mm(1)), QPointF(m_width, line + mm(1)));
        // The footer is measured up from the page's end and lies below m_bottom, so the body never
        // reaches it.
        const qreal footer = m_writer.height() - line;
        m_painter->drawLine(QPointF(0, footer - mm(1)), QPointF(m_width, footer - mm(1)));
        m_painter->setPen(kWithoutVerdictColor);
        m_painter->drawText(QRectF(0, footer, m_width, line), Qt::AlignLeft | Qt::TextSingleLine,
                            QStringLiteral("Trawlik ") + QString::fromStdString(m_input.version));
        // The total comes from the counting pass. That pass has no painter and never gets here, so
        // the 0 it was given is not printed.
        m_painter->drawText(QRectF(0, footer, m_width, line), Qt::AlignRight | Qt::TextSingleLine,
                            QStringLiteral("Strona %1 z %2").arg(m_page).arg(m_pageCount));
        // A page may begin in the middle of a paragraph or table, whose code counts on a black pen
        // unless it sets another.
        m_painter->setPen(Qt::black);
    }

    // Room for `height` below the current line, on a new page if need be.
    void ensure(qreal height)
    {
        // The second condition keeps an item taller than a page from leaving an empty page behind:
        // at the top of a fresh page nothing is gained by moving on, so it is placed there
        // whatever its height.
        if (m_y + height > m_bottom && m_y > mm(10))
            newPage();
    }

    // A text wrapped to `width`: at word boundaries, and anywhere within a
    // word longer than the line (a link).
    std::unique_ptr<QTextLayout> laidOut(const QString& text, const QFont& font, qreal width) const
    {
        // Held by pointer because a QTextLayout cannot be copied, and table rows keep several of
        // them between measuring and drawing.
        auto layout = std::make_unique<QTextLayout>(text, font, &m_writer);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        // Keeps the shaped text after endLayout, so that drawing need not shape it again.
        layout->setCacheEnabled(true);
        layout->beginLayout();
        qreal height = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            // Setting the width is what breaks the line, so it has to come before the height is
            // read and before the next line is created.
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout->endLayout();
        return layout;
    }

    void paragraph(const QString& text, const QFont& font, const QColor& color = Qt::black, qreal indent = 0)
    {
        // The indent is taken off the width too, so an indented text still ends at the right edge.
        const std::unique_ptr<QTextLayout> layout = laidOut(text, font, m_width - indent);
        // Line by line, so that a long text may go on over the page's end.
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // May begin a new page and reset m_y, so it must precede any use of m_y for this line.
            ensure(line.height());
            if (m_painter) {
                // Set again for each line, because a page begun by ensure leaves the pen black.
                m_painter->setPen(color);
                // draw adds the line's own offset within the layout, so it is subtracted first.
                // For a second line with y = 50 and m_y = 650 the position passed is 600, and the
                // line lands at 650; this also holds after a page break, when m_y has jumped back
                // to the top.
                line.draw(m_painter, QPointF(indent, m_y - line.y()));
            }
            m_y += line.height();
        }
        if (m_painter)
            m_painter->setPen(Qt::black);
    }

    void heading(const QString& text)
    {
        const QFont font = fontOf(13, true);
        // A heading never ends a page alone: a few lines of what follows go
        // with it.
        ensure(QFontMetricsF(font, &m_writer).height() * 4);
        // The gap and the heading itself both come out of the four line heights reserved above.
        m_y += mm(4);
        paragraph(text, font);
        m_y += mm(1.5);
    }

    void titlePart()
    {
        const history::RunRecord& run = m_input.run;
        paragraph(QStringLiteral("Wpisy w katalogach stron: ") + shown(run.domain, 200), fontOf(17, true));
        m_y += mm(3);
        const QFont font = fontOf(10);
        QString when
            = QStringLiteral("Sprawdzenie: %1 – %2").arg(dateTimeText(run.startedAt), dateTimeText(run.endedAt));
        if (run.stopped)
            when += QStringLiteral(" (przerwane przed końcem listy)");
        paragraph(when, font);
        // Only the name without its folders goes into the report. A run with no list file gives an
        // empty name, shown as a dash.
        const QString listName = QFileInfo(QString::fromStdString(run.listFile.bytes())).fileName();
        paragraph(QStringLiteral("Lista katalogów: ") + (listName.isEmpty() ? QStringLiteral("—") : listName.left(200)),
                  font);
        m_y += mm(2);
        const Counts counts = countsOf(run);
        paragraph(QStringLiteral("Sprawdzone katalogi: %1").arg(run.rows.size()), fontOf(10, true));
        paragraph(QStringLiteral("Jest (katalog ma wpis): %1").arg(counts.found), font, kFoundColor, mm(4));
        paragraph(QStringLiteral("Nie (katalog nie ma wpisu): %1").arg(counts.missing), font, kMissingColor, mm(4));
        paragraph(QStringLiteral("Bez werdyktu (katalog nie odpowiedział): %1").arg(counts.withoutVerdict), font,
                  kWithoutVerdictColor, mm(4));
        // Without link checking countsOf leaves linkOutcomes empty, and the line about no entries
        // to check would be misleading, so the whole part is left out.
        if (run.verifiedLinks) {
            m_y += mm(2);
            paragraph(QStringLiteral("Linki na stronach wpisów:"), fontOf(10, true));
            if (counts.linkOutcomes.empty())
                paragraph(QStringLiteral("brak wpisów do sprawdzenia"), font, Qt::black, mm(4));
            for (const auto& [outcome, count] : counts.linkOutcomes)
                paragraph(QStringLiteral("%1: %2").arg(outcome).arg(count), font, Qt::black, mm(4));
        }
    }

    void chart()
    {
        const std::vector<ChartPoint>& points = m_input.chart;
        heading(QStringLiteral("Ostatnie sprawdzenia (%1)").arg(points.size()));
        const QFont small = fontOf(7);
        const QFontMetricsF metrics(small, &m_writer);
        const qreal plotHeight = mm(55);
        const qreal legendHeight = metrics.height() * 2 + mm(2);
        // Asked for in one piece, since plot, dates and legend are all placed from a single m_y
        // and cannot be split over two pages. The legend's share is two lines of this 7 pt font,
        // more than the one 8 pt line it takes.
        ensure(plotHeight + metrics.height() * 2 + legendHeight);

        // With no point carrying followed links, both the dashed line and its legend entry are
        // left out.
        const bool followed = std::any_of(points.begin(), points.end(),
                                          [](const ChartPoint& p) { return p.followedLinks.has_value(); });
        const int most = largestValue(points);
        const double step = chartStep(most);
        // The smallest multiple of the step that holds the largest count: 37 with a step of 10
        // gives 40. When all counts are 0 the ceiling is 0 too, and taking at least one step keeps
        // yOf from dividing by zero.
        const double top = std::max(step, std::ceil(most / step) * step);

        // Measured on the top value, which has as many digits as any label on the axis.
        const qreal labelWidth = metrics.horizontalAdvance(QString::number(static_cast<long long>(top))) + mm(2);
        // Starts half a line lower, because the top rule's label is centred on the rule and would
        // otherwise reach above m_y.
        const QRectF plot(labelWidth, m_y + metrics.height() / 2, m_width - labelWidth - mm(4), plotHeight);
        const auto xOf = [&](std::size_t i) {
            // A single point is centred; the formula for several would divide by size - 1 = 0.
            // Several are spread evenly, 4 mm in from each side: of five, the third stands in the
            // middle.
            return points.size() == 1 ? plot.center().x()
                                      : plot.left() + mm(4) + (plot.width() - mm(8)) * i / (points.size() - 1);
        };
        // Device y grows downwards, so 0 lies on the bottom edge and top on the upper one: 30 of
        // 40 is three quarters of the way up.
        const auto yOf = [&](double value) { return plot.bottom() - plot.height() * value / top; };

        if (m_painter) {
            QPainter& p = *m_painter;
            p.setFont(small);
            // Counted in steps: a sum of steps drifts from the rule it names.
            for (int rule = 0; rule * step <= top + step / 2; ++rule) {
                // The half step of slack in the loop's limit admits the top rule despite rounding
                // and still keeps out the next one: with step 10 and top 40 the limit is 45, so
                // the rules are 0 to 40.
                const double value = rule * step;
                const qreal y = yOf(value);
                p.setPen(QPen(value == 0 ? Qt::black : kRuleColor, mm(value == 0 ? 0.3 : 0.15)));
                p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
                p.setPen(Qt::black);
                p.drawText(QRectF(0, y - metrics.height() / 2, labelWidth - mm(1), metrics.height()),
                           Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                           QString::number(static_cast<long long>(value)));
            }
            p.setPen(QPen(Qt::black, mm(0.3)));
            p.drawLine(plot.bottomLeft(), plot.topLeft());
            for (std::size_t i = 0; i < points.size(); ++i) {
                const qreal x = xOf(i);
                p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + mm(1)));
                p.drawText(QRectF(x - mm(10), plot.bottom() + mm(1), mm(20), metrics.height()),
                           Qt::AlignHCenter | Qt::TextSingleLine, dateText(points[i].endedAt));
            }
            // Draws one line of the chart and then its dots. valueOf gives a point's count, or
            // nothing where the run has none.
            const auto series = [&](const QColor& color, Qt::PenStyle style, auto valueOf) {
                QPainterPath path;
                bool started = false;
                p.setPen(QPen(color, mm(0.5), style, Qt::RoundCap, Qt::RoundJoin));
                // drawPath would fill the area under the line with whatever brush is set.
                p.setBrush(Qt::NoBrush);
                for (std::size_t i = 0; i < points.size(); ++i) {
                    const std::optional<int> value = valueOf(points[i]);
                    if (!value) {
                        // A run without a value breaks the line instead of dropping it to 0: for
                        // 3, none, 5, 6 only 5 and 6 are joined.
                        started = false;
                        continue;
                    }
                    const QPointF at(xOf(i), yOf(*value));
                    started ? path.lineTo(at) : path.moveTo(at);
                    started = true;
                }
                p.drawPath(path);
                // Dots come from a separate pass, so a value with gaps on both sides, which has no
                // line to show it, still appears.
                p.setBrush(color);
                p.setPen(Qt::NoPen);
                for (std::size_t i = 0; i < points.size(); ++i)
                    if (const std::optional<int> value = valueOf(points[i]))
                        p.drawEllipse(QPointF(xOf(i), yOf(*value)), mm(0.8), mm(0.8));
                p.setBrush(Qt::NoBrush);
            };
            series(kFoundColor, Qt::SolidLine, [](const ChartPoint& c) { return std::optional<int>(c.found); });
            series(kMissingColor, Qt::SolidLine, [](const ChartPoint& c) { return std::optional<int>(c.missing); });
            series(kWithoutVerdictColor, Qt::SolidLine,
                   [](const ChartPoint& c) { return std::optional<int>(c.withoutVerdict); });
            if (followed)
                series(kFollowedColor, Qt::DashLine, [](const ChartPoint& c) { return c.followedLinks; });
        }
        // Outside the painter check and taken from plot, so that both passes go on from the same
        // height.
        m_y = plot.bottom() + mm(1) + metrics.height() + mm(2);
        legend(followed);
    }

    void legend(bool followed)
    {
        std::vector<std::pair<QColor, QString>> entries {{kFoundColor, QStringLiteral("Jest")},
                                                         {kMissingColor, QStringLiteral("Nie")},
                                                         {kWithoutVerdictColor, QStringLiteral("Bez werdyktu")}};
        if (followed)
            entries.emplace_back(kFollowedColor, QStringLiteral("Link dofollow"));
        const QFont font = fontOf(8);
        const QFontMetricsF metrics(font, &m_writer);
        if (m_painter) {
            qreal x = mm(10);
            m_painter->setFont(font);
            for (const auto& [color, name] : entries) {
                const qreal middle = m_y + metrics.height() / 2;
                // The dofollow entry is known by its place at the end, compared by address; the
                // loop must therefore bind by reference. Without the test of followed, the last of
                // the three constant entries would be drawn dashed.
                const bool dashed = followed && &name == &entries.back().second;
                m_painter->setPen(QPen(color, mm(0.5), dashed ? Qt::DashLine : Qt::SolidLine));
                m_painter->drawLine(QPointF(x, middle), QPointF(x + mm(8), middle));
                m_painter->setPen(Qt::black);
                // This form of drawText takes the baseline, not the top, hence the ascent.
                m_painter->drawText(QPointF(x + mm(10), m_y + metrics.ascent()), name);
                // The 14 mm are the 8 mm sample, 2 mm up to the name and 4 mm before the next
                // entry.
                x += mm(14) + metrics.horizontalAdvance(name);
            }
        }
        m_y += metrics.height() + mm(2);
    }

    void changes()
    {
        const history::RunRecord& previous = *m_input.previous;
        heading(QStringLiteral("Zmiany od poprzedniego sprawdzenia"));
        paragraph(QStringLiteral("Poprzednie sprawdzenie: ") + dateTimeText(previous.startedAt), fontOf(10));
        // The older run goes first: its text fills the "Poprzednio" column through before, the
        // newer one fills "Teraz" through now.
        const std::vector<core::ChangedRow> changed = core::CompareRuns(previous.rows, m_input.run.rows);
        if (changed.empty()) {
            paragraph(QStringLiteral("Bez zmian."), fontOf(10));
            return;
        }
        m_y += mm(1);
        std::vector<std::vector<QString>> rows;
        rows.reserve(changed.size());
        for (const core::ChangedRow& row : changed)
            rows.push_back({shown(row.address), row.before.empty() ? QStringLiteral("—") : shown(row.before, 120),
                            shown(row.now, 120), shown(core::ChangeKindText(row.kind))});
        table({{QStringLiteral("Katalog"), 0.4},
               {QStringLiteral("Poprzednio"), 0.2},
               {QStringLiteral("Teraz"), 0.2},
               {QStringLiteral("Zmiana"), 0.2}},
              rows);
    }

    void directories()
    {
        const history::RunRecord& run = m_input.run;
        // One pass sorts the rows into three tables; within each they keep the order of the run.
        std::vector<std::vector<QString>> found;
        std::vector<std::vector<QString>> missing;
        std::vector<std::vector<QString>> silent;
        for (const core::ResultRow& row : run.rows) {
            if (row.verdict == core::Verdict::Found) {
                std::vector<QString> cells {shown(row.address), shown(row.link)};
                // The same flag picks the four-column table below, so cells and columns must be
                // changed together: layRow ignores cells beyond the last column.
                if (run.verifiedLinks) {
                    cells.push_back(shown(core::EntryLinkOutcomeText(row.entryLink.outcome), 120));
                    cells.push_back(shown(row.entryLink.anchorText, 120));
                }
                found.push_back(std::move(cells));
            } else if (row.verdict == core::Verdict::Missing) {
                missing.push_back({shown(row.address)});
            } else {
                silent.push_back({shown(row.address), shown(row.status, 160)});
            }
        }
        heading(QStringLiteral("Katalogi z wpisem (%1)").arg(found.size()));
        if (run.verifiedLinks)
            table({{QStringLiteral("Katalog"), 0.3},
                   {QStringLiteral("Link wpisu"), 0.3},
                   {QStringLiteral("Wynik linku"), 0.18},
                   {QStringLiteral("Tekst linku"), 0.22}},
                  found);
        else
            table({{QStringLiteral("Katalog"), 0.45}, {QStringLiteral("Link wpisu"), 0.55}}, found);
        heading(QStringLiteral("Katalogi bez wpisu (%1)").arg(missing.size()));
        table({{QStringLiteral("Katalog"), 1.0}}, missing);
        heading(QStringLiteral("Bez odpowiedzi (%1)").arg(silent.size()));
        table({{QStringLiteral("Katalog"), 0.55}, {QStringLiteral("Stan"), 0.45}}, silent);
    }

    // One row of cells laid out side by side; its height is its tallest
    // cell's.
    struct LaidRow {
        // One layout for each column, in column order; drawRow indexes them by column.
        std::vector<std::unique_ptr<QTextLayout>> cells;
        qreal height = 0;
    };

    // Only measures and wraps, so table can learn a row's height before deciding which page it
    // goes on. A row with fewer cells than columns is filled up with empty ones.
    LaidRow layRow(const std::vector<Column>& columns, const std::vector<QString>& cells, const QFont& font) const
    {
        LaidRow row;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            row.cells.push_back(
                laidOut(i < cells.size() ? cells[i] : QString(), font, m_width * columns[i].share - 2 * cellPadding()));
            // The tallest cell decides; the padding above and below is added once, after the loop.
            row.height = std::max(row.height, row.cells.back()->boundingRect().height());
        }
        row.height += 2 * cellPadding();
        return row;
    }

    // Used both for the wrapping width in layRow and for the position in drawRow; with two
    // different values the text would leave its column.
    qreal cellPadding() const { return mm(0.8); }

    // Draws at m_y but does not move it: table does that, so the counting pass advances as well.
    void drawRow(const std::vector<Column>& columns, const LaidRow& row, bool header)
    {
        if (!m_painter)
            return;
        // Filled before the texts, which it would otherwise cover.
        if (header)
            m_painter->fillRect(QRectF(0, m_y, m_width, row.height), kHeaderFill);
        qreal x = 0;
        m_painter->setPen(Qt::black);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            row.cells[i]->draw(m_painter, QPointF(x + cellPadding(), m_y + cellPadding()));
            x += m_width * columns[i].share;
        }
        m_painter->setPen(QPen(kRuleColor, mm(0.15)));
        m_painter->drawLine(QPointF(0, m_y + row.height), QPointF(m_width, m_y + row.height));
        m_painter->setPen(Qt::black);
    }

    void table(const std::vector<Column>& columns, const std::vector<std::vector<QString>>& rows)
    {
        if (rows.empty()) {
            paragraph(QStringLiteral("Brak."), fontOf(10));
            return;
        }
        const QFont font = fontOf(8);
        std::vector<QString> titles;
        titles.reserve(columns.size());
        for (const Column& column : columns)
            titles.push_back(column.title);
        // Laid out once and drawn again on each page that the table reaches.
        const LaidRow header = layRow(columns, titles, fontOf(8, true));
        bool headerShown = false;
        for (const std::vector<QString>& cells : rows) {
            const LaidRow row = layRow(columns, cells, font);
            // Remembered before ensure, so that a change afterwards shows that this row opened a
            // new page.
            const int page = m_page;
            // The first row asks for room together with the titles, so they are not left alone at
            // the foot of a page.
            ensure(row.height + (headerShown ? 0 : header.height));
            // Each page of a table begins with its column titles.
            if (!headerShown || page != m_page) {
                drawRow(columns, header, true);
                m_y += header.height;
                headerShown = true;
            }
            drawRow(columns, row, false);
            m_y += row.height;
        }
        m_y += mm(2);
    }

    QPdfWriter& m_writer;
    // Null in the counting pass.
    QPainter* m_painter;
    const ReportInput& m_input;
    int m_pageCount;
    int m_page = 0;
    qreal m_y = 0;
    qreal m_width = 0;
    qreal m_bottom = 0;
};

// Both passes go through here, since a different resolution or margin would change the line breaks
// and with them the page count. It has to run before a painter starts on the writer, so that the
// first page already has this layout.
void setUp(QPdfWriter& writer, const ReportInput& input)
{
    writer.setResolution(kResolution);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter));
    writer.setTitle(QStringLiteral("Wpisy w katalogach stron: ") + shown(input.run.domain, 200));
    writer.setCreator(QStringLiteral("Trawlik ") + QString::fromStdString(input.version));
}

} // namespace

// Lays the report out twice with the same input and returns the finished PDF as bytes in memory;
// nothing is written to disk here.
std::string ReportPdf(const ReportInput& input)
{
    int pageCount = 0;
    {
        // Never painted on: it writes nothing.
        QBuffer scratch;
        scratch.open(QIODevice::WriteOnly);
        QPdfWriter writer(&scratch);
        setUp(writer, input);
        // No painter, and 0 for a total that is not known yet.
        Pages counting(writer, nullptr, input, 0);
        counting.Draw();
        pageCount = counting.PageCount();
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        setUp(writer, input);
        // Declared after the writer and so destroyed before it. Its end completes the document in
        // the buffer, which is why this block has to close before bytes is read.
        QPainter painter(&writer);
        Pages(writer, &painter, input, pageCount).Draw();
    }
    return bytes.toStdString();
}

void SaveReport(const std::string& fileName, const ReportInput& input, files::ProtectedFiles protectedFiles)
{
    files::SafeFile file(fileName, std::move(protectedFiles));
    // The PDF is complete before Commit is entered: if drawing throws, Commit is not called.
    file.Commit(ReportPdf(input));
}

// Returns an empty string on success, otherwise a Polish sentence to show to the user.
QString WriteReportOf(const std::function<ReportSource()>& read, const std::string& fileName,
                      files::ProtectedFiles protectedFiles)
{
    // Called outside the try block: a source that cannot be read is reported through failure,
    // while an exception from read goes on to the caller.
    const ReportSource source = read();
    if (!source.input)
        return QStringLiteral("Nie zapisano raportu: %1.").arg(source.failure);
    try {
        SaveReport(fileName, *source.input, std::move(protectedFiles));
        return {};
    } catch (const std::exception& error) {
        // The exception's text is taken as CP1250, like the engine's other texts, and converted
        // before Qt reads it as UTF-8.
        return QStringLiteral("Nie zapisano raportu: %1").arg(QString::fromStdString(text::Cp1250ToUtf8(error.what())));
    }
}

} // namespace report
