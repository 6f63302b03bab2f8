/*
 * Draws live traffic graphs and keeps track of the windows that hold them. A job started at the
 * end of the TgraphForm constructor hands samples to addSample, which updates the captions, stores
 * the point in the history and then brings lines, axes and figures in step with that history. The
 * history is in milliseconds and unscaled rates; the charts are in seconds and, for bit rates, in
 * the unit currently shown, so a change of unit rescales the points already drawn. Closing a
 * window cuts off its samples before it is deleted, and GraphWindows forgets it through its
 * QPointer.
 */
#include "manage/TgraphForm.h"

#include "core/Guard.h"
#include "core/LocalTime.h"
#include "core/Prompts.h"
#include "core/StringGrid.h"
#include "manage/OIDobject.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <set>

namespace {

struct QuantityLook {
    const char* name;
    QRgb color;
};
// Indexed by quantity number, so the entries must stand in the order of Quantity. The names serve
// both the legend and the figures; QColor ignores the missing alpha byte and makes the colours
// opaque.
const std::array<QuantityLook, quantityCount> looks = {{
    {"In", 0x2ca02c},
    {"Out", 0x1f77b4},
    {"In errors", 0xd62728},
    {"Out errors", 0xff7f0e},
    {"In discards", 0x9467bd},
    {"Out discards", 0x8c564b},
}};

// Decides three things for a quantity: its chart, whether it is divided by the rate unit, and how
// its figures are written.
bool isBitRate(int q)
{
    return q == InBits || q == OutBits;
}

// A description as a title shows it: no control characters, and not beyond a title's length.
QString titleText(const QString& text)
{
    QString clean;
    for (const QChar c : text)
        clean += c.isPrint() ? c : QChar(u' ');
    // Joins the runs of spaces that the replacement leaves: "a\r\nb" became "a", two spaces, "b",
    // and ends as "a b". It comes before the length test, so blanks don't use up the 60
    // characters.
    clean = clean.simplified();
    if (clean.size() > 60)
        clean = clean.left(59) + QChar(0x2026);
    return clean;
}

QString clockText(qint64 atMs)
{
    return localTime(atMs).at.toString(QStringLiteral("hh:mm:ss"));
}

// Hands the two axes back through the reference parameters, but the chart owns them once they are
// added. The range of 0 to 1 stands until the first sample sets a real one.
QChart* newChart(QCategoryAxis*& time, QValueAxis*& values, const QString& valuesTitle)
{
    auto* chart = new QChart;
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setAlignment(Qt::AlignBottom);
    time = new QCategoryAxis;
    // Puts a label at its mark; by default it would be centred in the stretch before the mark.
    time->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    values = new QValueAxis;
    values->setLabelFormat(QStringLiteral("%g"));
    values->setTitleText(valuesTitle);
    values->setRange(0, 1);
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    return chart;
}

QChartView* newChartView(QChart* chart, const char* name)
{
    auto* view = new QChartView(chart);
    view->setObjectName(QLatin1String(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(160);
    return view;
}

void showTimeMarks(QCategoryAxis* axis, qint64 fromMs, qint64 toMs)
{
    // The axis refuses a label it already has, so the old marks must go before new ones are added.
    // The loop walks a copy of the labels, which makes removing inside it possible.
    for (const QString& label : axis->categoriesLabels())
        axis->remove(label);
    const double from = fromMs / 1000.0;
    // Starts the first category a millisecond early, so a mark exactly at `from` still ends a
    // category with some width.
    axis->setStartValue(from - 0.001);
    for (const TimeMark& mark : timeMarks(fromMs, toMs, localTime(toMs).at.offsetFromUtc()))
        axis->append(mark.label, mark.atMs / 1000.0);
    axis->setRange(from, toMs / 1000.0);
}

// A range from 0 to a round top above `largest`.
void showValueRange(QValueAxis* axis, double largest)
{
    // Set anew each time because applyNiceNumbers changes the tick count as well as the range, and
    // would otherwise start from its own last result.
    axis->setTickCount(6);
    // Leaves a tenth of headroom, 55 for a largest value of 50, before the rounding. The floor of
    // 1 keeps the range from being empty when the values are all zero.
    axis->setRange(0, std::max(1.0, largest * 1.1));
    axis->applyNiceNumbers();
}

} // namespace

// One quantity's line: a series per stretch between two gaps, all in one colour, and an empty
// series that stands for them in the legend.
class TgraphForm::LineTrack {
public:
    LineTrack(QChart* chart, QAbstractAxis* time, QAbstractAxis* values, const QString& name, QColor color)
        : chart_(chart), time_(time), values_(values), name_(name), pen_(color, 2)
    {
        // The series for the legend: it never gets a point and is not put in segments_, so
        // trimming old points cannot take the legend entry away.
        add(new QLineSeries);
    }

    void append(double x, double y)
    {
        // A segment is created with its first point, not when the line breaks, so several gaps in
        // a row leave no empty series behind.
        if (!open_) {
            segments_.push_back(add(new QLineSeries));
            // Without this the legend would gain another entry of the same name after each gap.
            for (QLegendMarker* marker : chart_->legend()->markers(segments_.back()))
                marker->setVisible(false);
            open_ = true;
        }
        QLineSeries* s = segments_.back();
        s->append(x, y);
        // A lone point between two gaps shows as a dot.
        s->setPointsVisible(s->count() == 1);
    }

    void breakLine() { open_ = false; }

    // Lets go of the points before `x`.
    void dropBefore(double x)
    {
        // Segments and their points are in time order, so the work stops at the first segment that
        // keeps a point. With segments at 10, 20 and at 40, 50 and x = 45, the first segment is
        // deleted, and the second loses 40 and shows 50 as a dot.
        while (!segments_.empty()) {
            QLineSeries* s = segments_.front();
            const QList<QPointF> points = s->points();
            const auto kept = std::find_if(points.begin(), points.end(), [x](const QPointF& p) { return p.x() >= x; });
            if (kept != points.end()) {
                if (kept != points.begin())
                    s->removePoints(0, int(kept - points.begin()));
                s->setPointsVisible(s->count() == 1);
                return;
            }
            // removeSeries gives the ownership back, so the series has to be deleted here.
            chart_->removeSeries(s);
            delete s;
            segments_.pop_front();
            // With no segment left the line must count as broken, or the next append would take
            // back() of an empty deque.
            open_ = open_ && !segments_.empty();
        }
    }

    void rescale(double factor)
    {
        for (QLineSeries* s : segments_) {
            QList<QPointF> points = s->points();
            for (QPointF& p : points)
                p.setY(p.y() * factor);
            // Replaces the points in one call, so the chart is told once per segment and not once
            // per point.
            s->replace(points);
        }
    }

private:
    QLineSeries* add(QLineSeries* s)
    {
        s->setName(name_);
        s->setPen(pen_);
        chart_->addSeries(s);
        // An axis can be attached only after the series is in the chart.
        s->attachAxis(time_);
        s->attachAxis(values_);
        return s;
    }

    QChart* chart_;
    QAbstractAxis* time_;
    QAbstractAxis* values_;
    QString name_;
    QPen pen_;
    // The stretches drawn, oldest first; the chart owns the series. While open_ is true this is
    // not empty and append extends its last entry.
    std::deque<QLineSeries*> segments_;
    bool open_ = false;
};

TgraphForm::TgraphForm(const GraphedInterface& target, QWidget* parent)
    : QWidget(parent, Qt::Window), target_(target)
{
    setObjectName(QStringLiteral("graphForm"));
    // The window deletes itself, so whoever keeps a pointer to it needs a QPointer, as
    // GraphWindows does.
    setAttribute(Qt::WA_DeleteOnClose);
    const QString description = titleText(target.description);
    const QString title = target.address + QStringLiteral(" - ") +
                          (description.isEmpty() ? QStringLiteral("interface ") + target.index : description);
    setWindowTitle(title);

    // Holds what the PNG shows; the status line and the buttons are children of the window instead
    // and stay out of the picture.
    pictureArea = new QWidget(this);
    pictureArea->setObjectName(QStringLiteral("pictureArea"));
    pictureArea->setAutoFillBackground(true);
    headingLabel = new QLabel(title, pictureArea);
    headingLabel->setObjectName(QStringLiteral("headingLabel"));
    QFont headingFont = headingLabel->font();
    headingFont.setBold(true);
    headingLabel->setFont(headingFont);
    countersLabel = new QLabel(QStringLiteral("Waiting for the first answer..."), pictureArea);
    countersLabel->setObjectName(QStringLiteral("countersLabel"));
    warningLabel = new QLabel(pictureArea);
    warningLabel->setObjectName(QStringLiteral("warningLabel"));
    warningLabel->setWordWrap(true);
    warningLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    warningLabel->hide();

    QChart* rates = newChart(rateTime_, rateAxis_, unit_.name);
    QChart* errors = newChart(errorTime_, errorAxis_, QStringLiteral("per second"));
    // Needs both charts and their axes, since a LineTrack adds its legend series to them at once.
    for (int q = 0; q < quantityCount; ++q)
        lines_[q] = std::make_unique<LineTrack>(isBitRate(q) ? rates : errors, isBitRate(q) ? rateTime_ : errorTime_,
                                                isBitRate(q) ? rateAxis_ : errorAxis_,
                                                QString::fromLatin1(looks[q].name), QColor(looks[q].color));
    rateChartView = newChartView(rates, "rateChartView");
    errorChartView = newChartView(errors, "errorChartView");

    statsText = new QPlainTextEdit(pictureArea);
    statsText->setObjectName(QStringLiteral("statsText"));
    statsText->setReadOnly(true);
    statsText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    statsText->setLineWrapMode(QPlainTextEdit::NoWrap);
    const int statsWidth = statsText->fontMetrics().horizontalAdvance(QStringLiteral("  maximum  999.99 Mbit/s")) + 24;
    statsText->setFixedWidth(statsWidth);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    exportCsvButton = new QPushButton(QStringLiteral("Export CSV..."), this);
    exportCsvButton->setObjectName(QStringLiteral("exportCsvButton"));
    savePngButton = new QPushButton(QStringLiteral("Save PNG..."), this);
    savePngButton->setObjectName(QStringLiteral("savePngButton"));
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));

    auto* charts = new QVBoxLayout;
    charts->addWidget(rateChartView, 3);
    charts->addWidget(errorChartView, 2);
    auto* body = new QHBoxLayout;
    body->addLayout(charts, 1);
    body->addWidget(statsText);
    auto* picture = new QVBoxLayout(pictureArea);
    picture->addWidget(headingLabel);
    picture->addWidget(countersLabel);
    picture->addWidget(warningLabel);
    picture->addLayout(body, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(statusLabel, 1);
    buttons->addWidget(exportCsvButton);
    buttons->addWidget(savePngButton);
    buttons->addWidget(closeButton);
    auto* window = new QVBoxLayout(this);
    window->addWidget(pictureArea, 1);
    window->addLayout(buttons);
    resize(980, 660);
    setMinimumSize(720, 520);

    connect(exportCsvButton, &QPushButton::clicked, this, guarded([this] { exportCsvButtonClick(); }));
    connect(savePngButton, &QPushButton::clicked, this, guarded([this] { savePngButtonClick(); }));
    connect(closeButton, &QPushButton::clicked, this, guarded([this] { close(); }));

    showSummary();
    statusLabel->setText(QStringLiteral("Asking %1...").arg(target.address));
    // Comes last, because addSample writes to the labels, lines and axes built above. The stamp
    // ties the callback to this opening of the window; closeEvent outdates it.
    sampling_ = startInterfaceSampling(jobs_, samples_.stamp(), target_, [this](const GraphSample& s) { addSample(s); });
}

// Defined here, where LineTrack is complete, as the unique_ptrs in lines_ need to delete it.
TgraphForm::~TgraphForm() = default;

void TgraphForm::closeEvent(QCloseEvent* e)
{
    // Outdates the stamp before cancelling, so a sample already on its way is not shown either.
    samples_.advance();
    sampling_.cancel();
    QWidget::closeEvent(e);
}

void TgraphForm::addSample(const GraphSample& sample)
{
    const TrafficPoint& point = sample.point;
    showCounters(sample);
    showStatus(sample);
    // The agent's clock stood still, so there is no new point: captions and status have been
    // updated, while the history and the lines stay unbroken.
    if (point.step == RateStep::Same)
        return;
    // A positive result is taken to mean that old points left the history; the lines are then cut
    // to the oldest time still kept.
    if (history_.add(point) > 0)
        for (const auto& line : lines_)
            line->dropBefore(history_.points().front().atMs / 1000.0);
    const RateUnit unit = rateUnitFor(history_.largestBitRate());
    if (unit.divisor != unit_.divisor) {
        // A drawn y is value / old divisor, so multiplying by old / new gives value / new. This
        // must come before unit_ is overwritten and before the new point, already in the new unit,
        // is appended. The error lines have no unit to change.
        lines_[InBits]->rescale(unit_.divisor / unit.divisor);
        lines_[OutBits]->rescale(unit_.divisor / unit.divisor);
        unit_ = unit;
        rateAxis_->setTitleText(unit_.name);
    }
    for (int q = 0; q < quantityCount; ++q) {
        if (point.isRate())
            lines_[q]->append(point.atMs / 1000.0, isBitRate(q) ? point.values[q] / unit_.divisor : point.values[q]);
        else
            lines_[q]->breakLine();
    }
    showRange();
    showSummary();
}

// Needs at least one point in the history; addSample calls it after adding one, and after settling
// unit_, by which the rate axis is divided.
void TgraphForm::showRange()
{
    const qint64 last = history_.points().back().atMs;
    // Shows at least a minute and at most what the history keeps. With 10 s of samples the axis
    // still covers 60 s, and the line takes up its last 10 s at the right edge.
    const qint64 span = std::clamp(last - history_.points().front().atMs, qint64(60000), TrafficHistory::keptMs);
    showTimeMarks(rateTime_, last - span, last);
    showTimeMarks(errorTime_, last - span, last);
    showValueRange(rateAxis_, history_.largestBitRate() / unit_.divisor);
    double errors = 0;
    // Starting at InErrors relies on the bit rates coming first in Quantity. Points that are not
    // rates are passed over, as they are for the lines.
    for (const TrafficPoint& p : history_.points())
        if (p.isRate())
            for (int q = InErrors; q < quantityCount; ++q)
                errors = std::max(errors, p.values[q]);
    showValueRange(errorAxis_, errors);
}

void TgraphForm::showSummary()
{
    QStringList lines;
    for (int q = 0; q < quantityCount; ++q) {
        const TrafficHistory::Summary s = history_.summary(Quantity(q));
        const auto text = [q](const std::optional<double>& v) {
            return !v ? QStringLiteral("none") : isBitRate(q) ? rateText(*v) : perSecondText(*v);
        };
        lines << QString::fromLatin1(looks[q].name) << QStringLiteral("  current  ") + text(s.current)
              << QStringLiteral("  average  ") + text(s.average) << QStringLiteral("  maximum  ") + text(s.maximum);
        if (q + 1 < quantityCount)
            lines << QString();
    }
    const QString text = lines.join(QLatin1Char('\n'));
    // Setting the text would drop the operator's selection and scroll position, so unchanged
    // figures are left alone.
    if (statsText->toPlainText() != text)
        statsText->setPlainText(text);
}

void TgraphForm::showCounters(const GraphSample& sample)
{
    const QString counters = sample.wideOctets ? QStringLiteral("64-bit counters (ifHCInOctets, ifHCOutOctets)")
                                               : QStringLiteral("32-bit counters (ifInOctets, ifOutOctets)");
    countersLabel->setText(counters + QStringLiteral(", a sample every %1 s").arg(sample.intervalSeconds));
    const QString warning = sample.wideOctets || !sample.speed ? QString() : wrapWarning(*sample.speed, sample.intervalSeconds);
    // A 32-bit sample without a speed cannot tell how soon the counters wrap, so the warning last
    // shown stays as it was.
    if (sample.wideOctets || sample.speed) {
        warningLabel->setText(warning);
        warningLabel->setVisible(!warning.isEmpty());
    }
}

void TgraphForm::showStatus(const GraphSample& sample)
{
    const QString at = clockText(sample.point.atMs);
    QString text;
    switch (sample.point.step) {
    case RateStep::Rate: text = QStringLiteral("Last answer at %1").arg(at); break;
    case RateStep::Start: text = QStringLiteral("First answer at %1; the rates start with the next one").arg(at); break;
    case RateStep::Same: text = QStringLiteral("The agent's sysUpTime did not advance (%1)").arg(at); break;
    case RateStep::Lost:
        // Compared word for word: the sampling has to report exactly this text for the shorter
        // message to appear.
        text = sample.problem == QStringLiteral("no answer") ? QStringLiteral("No answer at %1").arg(at)
                                                              : QStringLiteral("No usable answer at %1: %2").arg(at, sample.problem);
        break;
    case RateStep::Restart: text = QStringLiteral("The agent restarted at %1 (its sysUpTime went back)").arg(at); break;
    case RateStep::Discontinuity: text = QStringLiteral("The interface's counters were reset at %1").arg(at); break;
    }
    statusLabel->setText(text);
}

std::optional<QString> TgraphForm::exportPath(const QString& filter, const QString& suffix)
{
    std::optional<QString> path = prompts().saveFile(filter);
    // "graph" becomes "graph.csv", but whatever follows the last dot counts as a suffix, so
    // "eth0.1" stays as typed.
    if (path && QFileInfo(*path).suffix().isEmpty())
        *path += QLatin1Char('.') + suffix;
    return path;
}

void TgraphForm::exportCsvButtonClick()
{
    const std::optional<QString> path = exportPath(QStringLiteral("CSV files (*.csv)|*.csv"), QStringLiteral("csv"));
    if (!path)
        return;
    // Writes to a temporary file that replaces the target only on commit, so a failed export
    // leaves an existing file as it was.
    QSaveFile file(*path);
    const QByteArray content = history_.csv().toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        prompts().error(QStringLiteral("Cannot write \"%1\". %2").arg(*path, file.errorString()));
}

void TgraphForm::savePngButtonClick()
{
    const std::optional<QString> path = exportPath(QStringLiteral("PNG images (*.png)|*.png"), QStringLiteral("png"));
    if (!path)
        return;
    QSaveFile file(*path);
    // The picture is taken after the path is chosen and the file opened, so it shows the graph of
    // that moment. The format is named because a device, unlike a file name, has no suffix to tell
    // it.
    if (!file.open(QIODevice::WriteOnly) || !pictureArea->grab().save(&file, "PNG") || !file.commit())
        prompts().error(QStringLiteral("Cannot write \"%1\". %2").arg(*path, file.errorString()));
}

std::vector<GraphedInterface> selectedInterfaces(const TStringGrid& grid, const QString& address,
                                                 const QString& community, std::int32_t version)
{
    // The final dot matters: without it column 10 (...2.2.1.10.) would match as well.
    static const QString indexColumn = QStringLiteral("1.3.6.1.2.1.2.2.1.1.");
    // Several selected cells of one row count once, and the windows follow the order of the grid,
    // not of the selection. Model rows start at 0 and grid rows at 1, hence the + 1.
    std::set<int> rows;
    for (const QModelIndex& i : grid.selectionModel()->selectedIndexes())
        rows.insert(i.row() + 1);
    std::vector<GraphedInterface> interfaces;
    for (int row : rows) {
        const auto* cell = gridObject<OIDobject>(&grid, 0, row);
        if (!cell || !cell->OID.startsWith(indexColumn))
            continue;
        // An OID ending in "1.1.7" gives "7". A rest such as "7.1", or an empty one, is no number
        // and the row is skipped.
        const QString index = cell->OID.mid(indexColumn.size());
        bool number = false;
        index.toUInt(&number);
        if (!number)
            continue;
        interfaces.push_back({address, community, version, index, grid.cellText(1, row)});
    }
    return interfaces;
}

GraphWindows::~GraphWindows()
{
    // The windows have no parent, so nothing else deletes those still open; one already closed
    // gives null, which delete ignores.
    for (const QPointer<TgraphForm>& w : windows_)
        delete w.data();
}

std::vector<TgraphForm*> GraphWindows::open(const std::vector<GraphedInterface>& interfaces)
{
    std::erase_if(windows_, [](const QPointer<TgraphForm>& w) { return w.isNull(); });
    std::vector<TgraphForm*> opened;
    for (const GraphedInterface& i : interfaces) {
        TgraphForm* window = nullptr;
        // The open windows are read afresh for each interface, so an interface listed twice finds
        // the window just made for it. Another community or version counts as another window.
        for (TgraphForm* w : windows())
            if (w->target().address == i.address && w->target().index == i.index && w->target().version == i.version &&
                w->target().community == i.community)
                window = w;
        if (!window) {
            window = new TgraphForm(i);
            windows_.emplace_back(window);
        }
        window->show();
        window->raise();
        window->activateWindow();
        opened.push_back(window);
    }
    return opened;
}

std::vector<TgraphForm*> GraphWindows::windows() const
{
    std::vector<TgraphForm*> open;
    // windows_ grows at its end and erase_if keeps the order, so this yields the order of opening.
    for (const QPointer<TgraphForm>& w : windows_)
        if (w)
            open.push_back(w.data());
    return open;
}
