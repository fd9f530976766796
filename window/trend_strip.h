// The trend strip below the status line: under each Meas box a sparkline of that value over the
// readings kept in memory, and under the Time column the span they cover. It only draws the
// readings it is given, takes no focus and is repainted only by refresh().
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
public:
    Sparkline(const tovu::ReadingHistory& history, std::size_t index, QWidget* parent);

    // Takes the line from the readings anew and schedules one repaint. Two readings further apart
    // than `gap` (when positive) are not joined: the line shows where readings stopped coming.
    void refresh(std::chrono::seconds gap = std::chrono::seconds{0});
    // The line as drawn: one polygon per run of readings holding the value.
    const std::vector<QPolygonF>& runs() const { return runs_; }
    // Paint events so far.
    int paints() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF plot_area() const;

    const tovu::ReadingHistory& history_;
    std::size_t index_;
    std::vector<QPolygonF> runs_;
    int paints_ = 0;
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
