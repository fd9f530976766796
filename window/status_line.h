// The status line below the controls: the local time and the outcome of the last pass, tick or
// save, reason first and path last. It has two lines; a message too long for them is shortened
// in its path (in the middle, so the file name stays), never in its reason. The whole message is
// in its tool tip and in its context menu's Copy. The program's log (category "tovu.status") gets
// the lines the session gives for it.
#pragma once

#include <QLabel>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include "status_text.h"

class QFontMetrics;

Q_DECLARE_LOGGING_CATEGORY(lcStatus)

namespace tovu {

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

// Writes one line to the log: a warning for a failure, else information.
void log_status(const QString& clock, const StatusText& status, bool failure);

class StatusLine : public QLabel {
    Q_OBJECT

public:
    explicit StatusLine(QWidget* parent = nullptr);

    // Shows `clock` and `status`; text() and the tool tip hold the whole line. With `news`, the
    // message is new: news() takes it and news_changed() tells assistive technology.
    void show_status(const QString& clock, const StatusText& status, bool news);
    // The last message without its time, as it was announced.
    const QString& news() const { return news_; }
    // The lines as painted now.
    QStringList shown_lines() const;

signals:
    // A new message became news(); `first`: the first one.
    void news_changed(bool first);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QRect text_area() const;
    StatusParts parts_;
    QString news_;
};

}  // namespace tovu
