#pragma once

#include "core/Job.h"
#include "manage/InterfaceSampling.h"
#include "manage/TrafficHistory.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QCategoryAxis;
class QChart;
class QChartView;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QValueAxis;
class TStringGrid;

// A live traffic graph of one interface: inbound and outbound bit rates in one chart, errors and
// discards per second in a second one below, over the last hour, with the current, average and
// maximum of each beside them as text. Its sampling runs as a job of the window from its opening to
// its close; samples go to addSample. The window is deleted when it closes.
class TgraphForm : public QWidget {
    Q_OBJECT
public:
    explicit TgraphForm(const GraphedInterface& target, QWidget* parent = nullptr);
    ~TgraphForm() override;

    const GraphedInterface& target() const { return target_; }
    const TrafficHistory& history() const { return history_; }
    // The sampling job has not ended yet.
    bool sampling() const { return sampling_.running(); }

    // Shows one sample (GUI thread).
    void addSample(const GraphSample& sample);
    // "Export CSV...": the samples kept, as TrafficHistory::csv gives them.
    void exportCsvButtonClick();
    // "Save PNG...": the picture of the graph (heading, charts and figures).
    void savePngButtonClick();

    QWidget* pictureArea;
    QLabel* headingLabel;
    QLabel* countersLabel;
    QLabel* warningLabel;
    QChartView* rateChartView;
    QChartView* errorChartView;
    QPlainTextEdit* statsText;
    QLabel* statusLabel;
    QPushButton* exportCsvButton;
    QPushButton* savePngButton;
    QPushButton* closeButton;

    class LineTrack;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void showRange();
    void showSummary();
    void showCounters(const GraphSample& sample);
    void showStatus(const GraphSample& sample);
    // The path the operator chose for an export, with `suffix` added when the name has none.
    std::optional<QString> exportPath(const QString& filter, const QString& suffix);

    GraphedInterface target_;
    TrafficHistory history_;
    std::array<std::unique_ptr<LineTrack>, quantityCount> lines_;
    QCategoryAxis* rateTime_ = nullptr;
    QValueAxis* rateAxis_ = nullptr;
    QCategoryAxis* errorTime_ = nullptr;
    QValueAxis* errorAxis_ = nullptr;
    RateUnit unit_ {1, QStringLiteral("bit/s")};
    // Passes when the window closes: no sample of its job is shown afterwards.
    Generation samples_;
    JobRef sampling_;
    // Last, so it goes first: its jobs' steps never reach a window being destroyed.
    Jobs jobs_;
};

// The interfaces of the selected rows of the manage window's interfaces grid: each row whose index
// cell names its ifTable row. The device, community and version are the window's.
std::vector<GraphedInterface> selectedInterfaces(const TStringGrid& grid, const QString& address,
                                                 const QString& community, std::int32_t version);

// The graph windows opened from the manage window: one per interface of a device (read in one version
// with one community); asked for again, the open one comes to the front. They close with their owner.
class GraphWindows {
public:
    GraphWindows() = default;
    GraphWindows(const GraphWindows&) = delete;
    GraphWindows& operator=(const GraphWindows&) = delete;
    ~GraphWindows();

    // Opens a window for each interface (or raises the one open for it); returns them in order.
    std::vector<TgraphForm*> open(const std::vector<GraphedInterface>& interfaces);
    // The windows open now, oldest first.
    std::vector<TgraphForm*> windows() const;

private:
    std::vector<QPointer<TgraphForm>> windows_;
};
