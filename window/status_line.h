// The status line below the controls: the local time and the outcome of the last pass, tick or
// save, reason first and path last. It has two lines; a message too long for them is shortened
// in its path (in the middle, so the file name stays), never in its reason. The whole message is
// in its tool tip, in its context menu's Copy, and in the program's log (category "tovu.status").
#pragma once

#include <QLabel>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include "status_text.h"

class QFontMetrics;

Q_DECLARE_LOGGING_CATEGORY(lcStatus)

namespace tovu {

// Whether a status message reports a failure (logged as a warning) or news (logged as information).
enum class StatusKind { News, Failure };

// A message split for showing: `lead` (the time and the reason), `path` and `tail`.
struct StatusParts {
    QString lead;
    QString path;
    QString tail;
    QString whole() const { return lead + path + tail; }
};

// The lines (at most `max_lines`) that show `parts` in `width` pixels: words of the lead wrap,
// the path is shortened in the middle to fit what is left of the last line.
QStringList status_lines(const StatusParts& parts, const QFontMetrics& metrics, int width, int max_lines = 2);

class StatusLine : public QLabel {
    Q_OBJECT

public:
    explicit StatusLine(QWidget* parent = nullptr);

    // Shows `clock` and `status`; text() and the tool tip hold the whole line. `kind` decides how
    // the log records it. A message that differs from the last one is news: it is announced to
    // assistive technology, once.
    void show_status(const QString& clock, const StatusText& status, StatusKind kind);
    // The last message without its time, as it was announced.
    const QString& news() const { return news_; }
    // The lines as painted now.
    QStringList shown_lines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QRect text_area() const;
    StatusParts parts_;
    QString news_;
};

}  // namespace tovu
