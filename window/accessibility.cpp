/*
 * Gives assistive technology its own picture of some widgets through Qt's accessibility framework.
 * A factory picks an interface by class name when Qt first asks about an object, and Qt's own
 * interface serves wherever the factory returns null. The interfaces hold no copies of text or
 * state; they read the widget at each request. The describe functions work the other way and push
 * descriptions onto the widgets as the window's state changes, with unchanged text dropped on the
 * way. announce_status joins the two sides: it finds the status bar's interface, takes its news
 * child and sends events about it, so the factory must be installed before that interface is first
 * asked for.
 */
#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include <string>

#include "status_line.h"
#include "trend_strip.h"

namespace tovu {

namespace {

// Sets a description only when it changes: each set is an event to assistive technology.
void set_description(QWidget* widget, const QString& description) {
    if (widget->accessibleDescription() != description) widget->setAccessibleDescription(description);
}

// The news of the status line: its last message without the time, a notification inside the status
// bar. It has no widget of its own; the status bar's interface makes it and the cache owns it.
class StatusNewsAccessible : public QAccessibleInterface {
public:
    explicit StatusNewsAccessible(StatusLine* line) : line_(line) {}

    bool isValid() const override { return !line_.isNull(); }
    // No QObject stands behind the news, so Qt can find it only by the id it gets when news()
    // registers it.
    QObject* object() const override { return nullptr; }
    // windowHandle() is null until the top-level window has its native window, so null can come
    // back while the line exists.
    QWindow* window() const override { return line_ ? line_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        // Asks Qt for the interface instead of making one, so the parent is the same cached object
        // that lists this one as its child.
        return line_ ? QAccessible::queryAccessibleInterface(line_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        // Only the name carries the news; a request for any other text gets an empty string.
        return t == QAccessible::Name && line_ ? line_->news() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!line_) return {};
        // The news has no area of its own and reports that of the whole status line, in screen
        // coordinates.
        return QRect(line_->mapToGlobal(QPoint(0, 0)), line_->size());
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        // Shown once there is news, while the status line is.
        state.invisible = !line_ || line_->news().isEmpty() || !line_->isVisible();
        return state;
    }

private:
    // Becomes null when the widget is destroyed. A client can still hold this interface then, so
    // the methods that use the line test it first and answer with null or empty values.
    QPointer<StatusLine> line_;
};

// The status line as a status bar: its name is the whole line as shown (time and message); once there
// is news, that is its one child.
class StatusBarAccessible : public QAccessibleWidget {
public:
    explicit StatusBarAccessible(StatusLine* line) : QAccessibleWidget(line, QAccessible::StatusBar) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return line()->text().isEmpty() ? QStringLiteral("Status line, no message yet") : line()->text();
        case QAccessible::Description:
            return QStringLiteral("What the last transfer, check or save did");
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }
    // Replaces the base's count of child widgets. Without news the count is 0 and child(0) is
    // null; with news the count is 1, child(0) is the news and child(1) is null.
    int childCount() const override { return line()->news().isEmpty() ? 0 : 1; }
    QAccessibleInterface* child(int index) const override { return index == 0 && childCount() ? news() : nullptr; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Compares with the field and not with news(), so that a mere question does not create the
        // child. The count is tested as well, to agree with child() while there is no news.
        return child && child == news_ && childCount() ? 0 : -1;
    }
    // The news covers the same rectangle as the bar, so a point cannot tell them apart and stays
    // with the bar.
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    // The news child, made on first use. The cache owns it; it goes with the status line.
    QAccessibleInterface* news() const {
        if (!news_) {
            news_ = new StatusNewsAccessible(line());
            const QAccessible::Id id = QAccessible::registerAccessibleInterface(news_);
            // The lambda holds the id and not this interface, so it works whatever has become of
            // the interface when the line is destroyed.
            QObject::connect(line(), &QObject::destroyed, [id] { QAccessible::deleteAccessibleInterface(id); });
        }
        return news_;
    }

private:
    StatusLine* line() const { return static_cast<StatusLine*>(widget()); }
    // Null until news() is first called, and mutable because that happens inside const queries. It
    // is not owned, so nothing here deletes it.
    mutable QAccessibleInterface* news_ = nullptr;
};

// A read-only box: text that can be read, selected and copied, but neither the editable state nor
// the editing interface that Qt's own interface for line edits offers whatever the box allows.
class ReadOnlyBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ReadOnlyBoxAccessible(QLineEdit* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    // Qt finds optional interfaces through this call, so inheriting the text interface is not
    // enough. A request for the editable text interface goes to the base, which offers none.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return box()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.editable = false;
        state.selectableText = true;
        return state;
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // Both ends are already zero here, so a wrong index or no selection reports 0 and 0. With
        // "cd" selected in "abcdef" the result is 2 and 4: the end is the position after the last
        // selected character.
        if (index != 0 || !box()->hasSelectedText()) return;
        *start = box()->selectionStart();
        *end = box()->selectionEnd();
    }
    int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    // A line edit has one selection at most, so adding one replaces what was selected.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) box()->deselect();
    }
    void setSelection(int index, int start, int end) override {
        // The box wants a length where the interface gives an end: 2 and 5 become setSelection(2,
        // 3).
        if (index == 0) box()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }
    QString text(int start, int end) const override { return box()->text().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(box()->text().size()); }
    // In screen coordinates: placed from the cursor, whose rectangle is centred on its position,
    // so that a scrolled text is placed as shown.
    QRect characterRect(int offset) const override {
        const QString shown = box()->text();
        // The end of the text is a cursor position but has no character, so it gets an empty
        // rectangle, as does every offset in an empty box.
        if (offset < 0 || offset >= shown.size()) return {};
        const QFontMetrics metrics = box()->fontMetrics();
        const QRectF cursor = box()->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
        const qreal cursor_x = cursor.center().x();
        // The cursor serves as a known point. If its centre is at 40 with three characters before
        // it 21 wide, and the character at offset 1 has 7 before it, the left edge is 40 + 7 - 21
        // = 26.
        const int left = qRound(cursor_x + metrics.horizontalAdvance(shown.left(offset)) -
                                metrics.horizontalAdvance(shown.left(box()->cursorPosition())));
        const QRect local(left, qRound(cursor.top()), metrics.horizontalAdvance(shown.at(offset)),
                          qRound(cursor.height()));
        return QRect(box()->mapToGlobal(local.topLeft()), local.size());
    }
    // The point is in screen coordinates, like the rectangles it is tested against. The first
    // character that contains it wins; a point beside the text gives -1.
    int offsetAtPoint(const QPoint& point) const override {
        for (int offset = 0; offset < characterCount(); ++offset)
            if (characterRect(offset).contains(point)) return offset;
        return -1;
    }
    void scrollToSubstring(int start, int end) override {
        // The box scrolls to keep its cursor in view, so moving the cursor does the scrolling. The
        // start comes last and therefore stays visible when the range is wider than the box; the
        // cursor is left there.
        box()->setCursorPosition(end);
        box()->setCursorPosition(start);
    }
    // The whole text is one run without attributes, whatever offset is asked about.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QLineEdit* box() const { return static_cast<QLineEdit*>(widget()); }
};

// A line of the trend strip: its description is the line's tool tip, written when asked for.
class SparklineAccessible : public QAccessibleWidget {
public:
    explicit SparklineAccessible(Sparkline* line) : QAccessibleWidget(line) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description) return static_cast<const Sparkline*>(widget())->accessible_description();
        return QAccessibleWidget::text(t);
    }
};

// Qt asks once for each object and keeps what it gets, so a box gets the read-only interface when
// it is read-only by the time its interface is first asked for: the window makes its boxes so.
QAccessibleInterface* tovu_accessible(const QString& class_name, QObject* object) {
    // The name must be the one in the meta-object, with its namespace if it has one. Qt tries the
    // object's class and then its bases, so subclasses arrive here too, and the match is what
    // makes each cast correct.
    if (class_name == QLatin1String("tovu::StatusLine"))
        return new StatusBarAccessible(static_cast<StatusLine*>(object));
    if (class_name == QLatin1String("Sparkline")) return new SparklineAccessible(static_cast<Sparkline*>(object));
    if (class_name == QLatin1String("QLineEdit")) {
        auto* box = static_cast<QLineEdit*>(object);
        if (box->isReadOnly()) return new ReadOnlyBoxAccessible(box);
    }
    return nullptr;
}

}  // namespace

void install_accessibility() {
    // A local static is initialised on the first call only, so a call for another window installs
    // nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(tovu_accessible);
        return true;
    }();
    (void)installed;
}

void describe_controls(const DescribedControls& w) {
    w.lblClock->setAccessibleName(QStringLiteral("Clock"));
    w.lblStartTime->setAccessibleName(QStringLiteral("Started"));
    set_description(w.txtIdle, QStringLiteral("Settle delay in milliseconds, at least 1: the wait after Meas.txt "
                                              "changes before it is read"));
    set_description(w.txtSampling, QStringLiteral("Sampling, 100 to 3000; stored and shown only"));
    set_description(w.txtPathMeas, QStringLiteral("Directory that holds Meas.txt; a saved change takes effect "
                                                  "when Tovu starts again"));
    set_description(w.txtPathDat, QStringLiteral("Directory where Meas.dat is written; used as typed, saved or not"));
    set_description(w.cmdSave, QStringLiteral("Saves the four settings to Tovu.bin; they take effect when Tovu "
                                              "starts again"));
    // No time is passed, so every box starts out described as holding the latest reading.
    for (std::size_t box = 0; box < w.value_boxes.size(); ++box) describe_value_box(w.value_boxes[box], box, QString());
}

// Works out every text from the state alone, so it may be called at any time and in any order with
// other updates. Running or not, with a file or without, gives four window texts: stopped with
// "a/Meas.txt" gives "Stopped; Run watches a/Meas.txt".
void describe_state(const DescribedControls& w, const DescribedState& state) {
    const QString& file = state.watched;
    QString window;
    if (file.isEmpty()) {
        window = state.running ? QStringLiteral("Running, but nothing is watched: the Meas.txt directory is not set")
                               : QStringLiteral("Stopped; nothing to watch: the Meas.txt directory is not set");
    } else {
        window = state.running ? QStringLiteral("Watching ") + file : QStringLiteral("Stopped; Run watches ") + file;
    }
    set_description(w.window, window);
    if (!state.running)
        set_description(w.cmdRun, QStringLiteral("Watching is stopped — press to start"));
    else if (file.isEmpty())
        set_description(w.cmdRun, QStringLiteral("Running, with nothing to watch — press to stop"));
    else
        set_description(w.cmdRun, QStringLiteral("Watching Meas.txt — press to stop"));

    if (state.clock.isEmpty())
        set_description(w.lblClock, QStringLiteral("Shows the time while Tovu is watching"));
    else
        set_description(w.lblClock, state.running ? state.clock : state.clock + QStringLiteral(", stopped"));
    set_description(w.lblStartTime, state.started.isEmpty() ? QStringLiteral("Not yet: Run sets it") : state.started);
}

// For box 2 and the time "08:15" the text is "Value 2 of an older reading, from 08:15; the latest
// transfer failed". With an empty time it is "Value 2 of the latest reading".
void describe_value_box(QLineEdit* control, std::size_t box, const QString& older_from) {
    const QString what = box == 0 ? QStringLiteral("Time") : QStringLiteral("Value %1").arg(box);
    QString description;
    if (older_from.isEmpty()) {
        description = box == 0 ? QStringLiteral("Time of the latest reading: characters 7 to 10 of its stamp")
                               : what + QStringLiteral(" of the latest reading");
    } else {
        description = what + QStringLiteral(" of an older reading, from ") + older_from +
                      QStringLiteral("; the latest transfer failed");
    }
    set_description(control, description);
}

void announce_status(StatusLine& line, bool first) {
    if (!QAccessible::isActive()) return;  // no assistive technology listens
    // If some other interface serves the status line, the cast gives null and nothing is
    // announced.
    auto* bar = dynamic_cast<StatusBarAccessible*>(QAccessible::queryAccessibleInterface(&line));
    if (!bar) return;
    QAccessibleInterface* news = bar->news();
    // The child enters the tree with the first news, so its creation is reported once. Later
    // messages reuse the same child and send only the two events below.
    if (first) {
        QAccessibleEvent created(news, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&created);
    }
    QAccessibleEvent renamed(news, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent shown(news, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

}  // namespace tovu
