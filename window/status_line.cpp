/*
 * Shows the outcome of the last event in a label, giving up characters of the path before any of
 * the reason. show_status keeps the message both in three parts and as the label's whole text.
 * Each paint measures the parts against the current size through shown_lines, so a resize wraps
 * them afresh, while Copy takes the whole text. log_status writes to the log without touching the
 * label.
 */
#include "status_line.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QStyle>

Q_LOGGING_CATEGORY(lcStatus, "tovu.status", QtInfoMsg)

namespace tovu {

namespace {

QString from_utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The longest start of `words` (joined by spaces) that fits `width`; at least one word.
qsizetype words_that_fit(const QStringList& words, const QFontMetrics& metrics, int width) {
    // `words` must not be empty. Returning at least 1 keeps the loop in status_lines moving when
    // one word is wider than the line.
    QString line = words.front();
    qsizetype n = 1;
    while (n < words.size() && metrics.horizontalAdvance(line + QLatin1Char(' ') + words[n]) <= width) {
        line += QLatin1Char(' ') + words[n];
        ++n;
    }
    return n;
}

}  // namespace

QStringList status_lines(const StatusParts& parts, const QFontMetrics& metrics, int width, int max_lines) {
    const QString whole = parts.whole();
    if (whole.isEmpty()) return {};
    if (metrics.horizontalAdvance(whole) <= width || max_lines < 1) return {whole};

    // The lead wraps at its spaces; the last line holds the rest of the lead, the path and the tail.
    QStringList lines;
    QStringList words = parts.lead.split(QLatin1Char(' '));
    // A trailing space splits into an empty last word. It is dropped here and the space put back
    // on joining, so the path stays apart from the reason.
    const bool lead_ends_in_space = parts.lead.endsWith(QLatin1Char(' '));
    if (lead_ends_in_space) words.removeLast();
    // One line is held back for the path: with max_lines 2, at most one line is wrapped off here.
    while (lines.size() + 1 < max_lines && !words.isEmpty()) {
        const QString rest = words.join(QLatin1Char(' ')) + (lead_ends_in_space ? QStringLiteral(" ") : QString());
        if (metrics.horizontalAdvance(rest + parts.path + parts.tail) <= width) break;
        const qsizetype n = words_that_fit(words, metrics, width);
        lines << QStringList(words.mid(0, n)).join(QLatin1Char(' '));
        words = words.mid(n);
    }
    QString last_lead = words.join(QLatin1Char(' '));
    if (lead_ends_in_space && !words.isEmpty()) last_lead += QLatin1Char(' ');
    // Lead and tail keep their full width and the path gets the remainder: at width 300 with 180
    // taken, 120 pixels. A negative remainder counts as 0, and a path elided to nothing still
    // shows as an ellipsis.
    const int room = width - metrics.horizontalAdvance(last_lead + parts.tail);
    QString path = parts.path;
    if (metrics.horizontalAdvance(path) > room) path = metrics.elidedText(path, Qt::ElideMiddle, std::max(room, 0));
    if (!parts.path.isEmpty() && path.isEmpty()) path = QStringLiteral("…");
    lines << last_lead + path + parts.tail;
    return lines;
}

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) { setContextMenuPolicy(Qt::DefaultContextMenu); }

void StatusLine::show_status(const QString& clock, const StatusText& status, bool news) {
    parts_.lead = clock + QLatin1Char(' ') + from_utf8(status.lead());
    parts_.path = from_utf8(status.path());
    parts_.tail = from_utf8(status.tail());
    const QString line = parts_.whole();
    setText(line);
    setToolTip(line);
    if (news && !status.empty()) {
        // Must be read before news_ is overwritten below.
        const bool first = news_.isEmpty();
        news_ = from_utf8(status.text);
        emit news_changed(first);
    }
}

void log_status(const QString& clock, const StatusText& status, bool failure) {
    const QString line = clock + QLatin1Char(' ') + from_utf8(status.text);
    if (failure)
        qCWarning(lcStatus).noquote() << line;
    else
        qCInfo(lcStatus).noquote() << line;
}

QRect StatusLine::text_area() const { return contentsRect().adjusted(3, 0, -3, 0); }

QStringList StatusLine::shown_lines() const {
    // At least 1, since status_lines returns the message uncut for 0. An area 30 pixels high with
    // line spacing 14 gives 2.
    const QRect area = text_area();
    const int max_lines = std::max(1, area.height() / std::max(1, fontMetrics().lineSpacing()));
    return status_lines(parts_, fontMetrics(), area.width(), max_lines);
}

void StatusLine::paintEvent(QPaintEvent* event) {
    // QFrame's paint, not QLabel's, which would also draw the uncut text under the fitted lines.
    QFrame::paintEvent(event);
    QPainter painter(this);
    style()->drawItemText(&painter, text_area(), Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                          shown_lines().join(QLatin1Char('\n')), foregroundRole());
}

void StatusLine::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("&Copy"));
    copy->setEnabled(!text().isEmpty());
    connect(copy, &QAction::triggered, this, [this] { QApplication::clipboard()->setText(text()); });
    menu.exec(event->globalPos());
}

}  // namespace tovu
