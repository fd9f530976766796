/*
 * Draws one small line chart per measured value, with a label for the time the readings span.
 * TrendStrip::refresh passes each new state to the sparklines, which merely mark their layout
 * stale and schedule a paint; runs() then rebuilds the polygons when next asked, or after a
 * resize. All widgets read the same history by reference, so it must outlive them, and a change to
 * it shows only after refresh.
 */
#include "trend_strip.h"

#include <QAccessible>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

#include "clock_text.h"

namespace {

// 3 pixels above and a height of 20 leave 3 below within the 26 of TrendStrip::kHeight.
constexpr int kLineTop = 3;
constexpr int kLineHeight = 20;
// Room inside a sparkline's frame for the latest point's mark.
constexpr double kInset = 3.0;
const QColor kLineColor(31, 95, 168);
const QColor kLatestColor(206, 62, 28);

}  // namespace

Sparkline::Sparkline(const tovu::ReadingHistory& history, std::size_t index, QWidget* parent)
    : QWidget(parent), history_(history), index_(index) {
    setObjectName(QStringLiteral("sparkM%1").arg(index));
    setAccessibleName(QStringLiteral("Trend of Meas%1").arg(index + 1));
    setFocusPolicy(Qt::NoFocus);
    // Qt no longer clears the background for this widget, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRectF Sparkline::plot_area() const { return QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset); }

void Sparkline::refresh(std::chrono::seconds gap) {
    gap_ = gap;
    refreshed_ = true;
    laid_out_ = false;
    // The description is written when asked for; a screen reader listening hears that it changed.
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
    update();
}

// The returned reference is to the cache: the next layout, after a refresh or a resize, replaces
// its contents.
const std::vector<QPolygonF>& Sparkline::runs() const {
    if (!laid_out_ || laid_out_for_ != size()) lay_out();
    return runs_;
}

void Sparkline::lay_out() const {
    laid_out_ = true;
    laid_out_for_ = size();
    runs_.clear();
    if (!refreshed_) return;
    const auto summary = history_.summary(index_);
    if (!summary) return;
    const QRectF area = plot_area();
    const std::size_t n = history_.size();
    const double low = summary->min.value;
    const double high = summary->max.value;
    // Readings are spaced evenly by position, not by time, and those without this value still take
    // a place, which keeps the sparklines aligned. Of 5 readings, the second sits a quarter of the
    // way across. A single one goes to the right edge, avoiding a division by zero.
    const auto x_of = [&](std::size_t i) {
        return n < 2 ? area.right() : area.left() + area.width() * static_cast<double>(i) / static_cast<double>(n - 1);
    };
    // Pixel y grows downwards, so the maximum maps to the top: between 10 and 20, a value of 15
    // lands halfway. When all values are equal the line runs through the middle.
    const auto y_of = [&](double v) {
        return high > low ? area.top() + area.height() * (high - v) / (high - low) : area.center().y();
    };
    QPolygonF run;
    for (std::size_t i = 0; i < n; ++i) {
        // The gap is tested before the value is added, so the later reading opens the new run.
        // With a gap of 60 s, readings at 0, 30 and 120 s give two runs: the first two joined, the
        // third alone. Exactly 60 s apart stays joined. Empty runs are never stored, which
        // paintEvent relies on when it takes front() and back().
        if (gap_.count() > 0 && i > 0 && history_[i].time - history_[i - 1].time > gap_ && !run.isEmpty()) {
            runs_.push_back(run);
            run.clear();
        }
        if (const auto v = history_.value(i, index_)) {
            run << QPointF(x_of(i), y_of(*v));
        } else if (!run.isEmpty()) {
            runs_.push_back(run);
            run.clear();
        }
    }
    if (!run.isEmpty()) runs_.push_back(run);
}

QString Sparkline::tool_tip() const {
    if (!refreshed_) return {};
    const std::string separator = QLocale().decimalPoint().toStdString();
    return QString::fromStdString(tovu::describe_value(history_, index_, separator));
}

QString Sparkline::accessible_description() const {
    const QString described = tool_tip();
    return described.isEmpty() ? QStringLiteral("No reading yet") : described;
}

bool Sparkline::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    // As QWidget shows its tool tip, with the text of now.
    const QString text = tool_tip();
    if (text.isEmpty()) {
        // An ignored tool tip event is offered to the parent widget instead.
        event->ignore();
    } else {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, this);
    }
    return true;
}

void Sparkline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const std::vector<QPolygonF>& lines = runs();
    if (lines.empty()) return;

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kLineColor, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(kLineColor);
    for (const QPolygonF& run : lines) {
        if (run.size() == 1)
            painter.drawEllipse(run.front(), 0.8, 0.8);  // a reading between two gaps
        else
            painter.drawPolyline(run);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLatestColor);
    // The end of the last run is the newest reading that holds the value; it lies left of the edge
    // if later readings left the value out.
    painter.drawEllipse(lines.back().back(), 2.2, 2.2);
}

TrendStrip::TrendStrip(const tovu::ReadingHistory& history, const QRect& time_column,
                       const std::array<QRect, tovu::kMaxValues>& value_columns, QWidget* parent)
    : QWidget(parent), history_(history) {
    setObjectName(QStringLiteral("trendStrip"));
    setAccessibleName(QStringLiteral("Recent readings"));
    setAccessibleDescription(QStringLiteral("How each value moved over the readings transferred in this run"));
    setFocusPolicy(Qt::NoFocus);
    lblSpan = new QLabel(this);
    lblSpan->setObjectName(QStringLiteral("lblTrendSpan"));
    lblSpan->setAccessibleName(QStringLiteral("Span of the recent readings"));
    // Centred under the Time box, with the room up to the first sparkline on either side.
    const int half = std::min(time_column.center().x(), value_columns[0].left() - 1 - time_column.center().x());
    lblSpan->setGeometry(time_column.center().x() - half, kLineTop, 2 * half + 1, kLineHeight);
    lblSpan->setFixedSize(lblSpan->size());  // a new text asks for no layout
    lblSpan->setAlignment(Qt::AlignCenter);
    lblSpan->setFocusPolicy(Qt::NoFocus);
    lblSpan->setToolTip(QStringLiteral("The time the lines span"));
    lblSpan->setAccessibleDescription(QStringLiteral("No reading yet"));
    for (std::size_t i = 0; i < sparkM.size(); ++i) {
        sparkM[i] = new Sparkline(history, i, this);
        sparkM[i]->setGeometry(value_columns[i].left(), kLineTop, value_columns[i].width(), kLineHeight);
    }
}

void TrendStrip::refresh(std::chrono::seconds gap) {
    // The sparklines come before the early return, because values can change while the span's text
    // stays the same.
    for (Sparkline* line : sparkM) line->refresh(gap);
    const QString span = history_.empty() ? QString() : QString::fromStdString(tovu::format_span(history_.span()));
    if (span == lblSpan->text()) return;  // a screen reader hears of a change only
    lblSpan->setText(span);
    lblSpan->setAccessibleDescription(span.isEmpty() ? QStringLiteral("No reading yet") : span);
}
