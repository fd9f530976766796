// The trend strip below the status line: under each Meas box a sparkline of that value over the
// readings kept in memory, and under the Time column the span they cover. It only draws the
// readings it is given, takes no focus and is repainted only by refresh(). A refresh after a
// reading does the same small work however many readings are shown: the line is laid out when it
// is painted, the tool tip and the accessible description are written when they are asked for.
#pragma once

#include <QPolygonF>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstddef>
#include <vector>

#include "reading_history.h"

class QLabel;

// One value's line, scaled to its own minimum and maximum, the newest reading at the right edge
// and the latest point marked; a reading that left the value out breaks the line.
class Sparkline : public QWidget {
    Q_OBJECT

public:
    Sparkline(const tovu::ReadingHistory& history, std::size_t index, QWidget* parent);

    // The readings changed: the line is taken from them anew at the next paint, which this
    // schedules. Two readings further apart than `gap` (when positive) are not joined: the line
    // shows where readings stopped coming.
    void refresh(std::chrono::seconds gap = std::chrono::seconds{0});
    // The line as drawn: one polygon per run of readings holding the value.
    const std::vector<QPolygonF>& runs() const;
    // The tool tip, shown when the mouse rests on the line: the value's minimum, maximum and
    // latest with their times; empty before the first refresh.
    QString tool_tip() const;
    // What assistive technology is told about the line: the tool tip's text, or "No reading yet".
    QString accessible_description() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF plot_area() const;
    void lay_out() const;

    const tovu::ReadingHistory& history_;
    std::size_t index_;
    std::chrono::seconds gap_{0};
    bool refreshed_ = false;
    mutable bool laid_out_ = false;  // runs_ follow the readings and the size
    mutable QSize laid_out_for_;
    mutable std::vector<QPolygonF> runs_;
};

class TrendStrip : public QWidget {
public:
    static constexpr int kHeight = 26;

    // `time_column` and `value_columns` give the left edge and width of the span text and of
    // each sparkline, in the parent's coordinates.
    TrendStrip(const tovu::ReadingHistory& history, const QRect& time_column,
               const std::array<QRect, tovu::kMaxValues>& value_columns, QWidget* parent);

    // After a reading arrived: new lines, tool tips and span; `gap` as Sparkline::refresh takes it.
    void refresh(std::chrono::seconds gap = std::chrono::seconds{0});

    std::array<Sparkline*, tovu::kMaxValues> sparkM;  // objectName "sparkM0".."sparkM3"
    QLabel* lblSpan;                                  // objectName "lblTrendSpan"

private:
    const tovu::ReadingHistory& history_;
};
