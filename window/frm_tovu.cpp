/*
 * Builds the fixed-size main window and joins it to a session object that holds the state and
 * takes the decisions. Button clicks and timer ticks go to handle as small event objects, while
 * show_outcome brings the boxes, timers, status line, trend strip, log and metrics in line with
 * the session's view and the effects of a step. Descriptions for assistive technology follow
 * whenever the run state or the clock text changes. The constructor makes and connects every
 * control first and calls Form_Load last, because loading writes into the controls and relies on
 * those connections.
 */
#include "frm_tovu.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>

#include "accessibility.h"
#include "clock_text.h"
#include "fixed_text.h"
#include "printable_text.h"
#include "settings_command.h"
#include "transfer.h"
#include "status_line.h"
#include "tovu_icon.h"
#include "trend_strip.h"
#include "window_font.h"

namespace {

constexpr int kClientWidth = 295;   // 4425 twips
constexpr int kClientHeight = 113;  // 1695 twips
constexpr int kStatusHeight = 28;   // two lines

// A control's place as laid out in twips; 15 twips make one logical pixel, each value rounded on
// its own so that controls of one size stay one size.
struct Twips {
    int left, top, width, height;
};

// For example {1050, 200, 500, 285} becomes left 70, top 13, width 33 and height 19; 200 / 15 is
// 13.33 and 500 / 15 is 33.33.
QRect pixels(Twips t) {
    const auto px = [](int twips) { return static_cast<int>(std::lround(twips / 15.0)); };
    return QRect(px(t.left), px(t.top), px(t.width), px(t.height));
}

QString box_text(const std::string& text) { return QString::fromStdString(tovu::setting_box_text(text)); }

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// Timers take an int. A longer period is cut to 2147483647 ms, just under 25 days, instead of
// overflowing.
int milliseconds(std::chrono::milliseconds period) {
    return static_cast<int>(std::min<std::int64_t>(period.count(), INT32_MAX));
}

// Copies the clocks and does not move them, because the window goes on using the same ones. Both
// sides then measure the settle wait on one steady clock.
tovu::SessionWorld session_world(const tovu::WindowSeams& seams) {
    tovu::SessionWorld world;
    world.now = seams.now;
    world.steady = seams.steady;
    world.file_time = seams.file_time;
    return world;
}

}  // namespace

// Members are initialised in the order of their declaration, whatever the order here. session_ is
// built from seams_, so seams_ has to be declared before it. An empty metrics path leaves metrics_
// without a value, which turns off all metrics work.
frmTovu::frmTovu(tovu::WindowSeams seams, tovu::WindowOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      seams_(std::move(seams)),
      metrics_(options.metrics_path.empty() ? std::nullopt
                                            : std::make_optional<tovu::MetricsFile>(options.metrics_path)),
      session_(tovu::session_options(options, utf8(QLocale().decimalPoint())), session_world(seams_)) {
    setObjectName(QStringLiteral("frmTovu"));
    setFont(tovu::window_font());
    setWindowIcon(tovu::tovu_icon());
    tovu::install_accessibility();

    const auto label = [this](const QString& name, const QString& text, Twips place) {
        auto* control = new QLabel(text, this);
        control->setObjectName(name);
        control->setGeometry(pixels(place));
        // A fixed size: a new text then asks the window, which has no layout, for no new layout
        // (an event, and a wake-up of the event loop, per text).
        control->setFixedSize(control->size());
        control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        control->setFocusPolicy(Qt::NoFocus);
        return control;
    };
    enum class Entry { Editable, ReadOnly };
    const auto box = [this](const QString& name, const QString& text, Twips place, Entry entry) {
        auto* control = new QLineEdit(text, this);
        control->setObjectName(name);
        control->setGeometry(pixels(place));
        // Set as the box is made, before anything can ask for its accessible interface; that first
        // request settles which interface the box keeps.
        control->setReadOnly(entry == Entry::ReadOnly);  // still takes focus, selects and copies
        return control;
    };
    const auto button = [this](const QString& name, const QString& text, Twips place) {
        auto* control = new QPushButton(text, this);
        control->setObjectName(name);
        control->setGeometry(pixels(place));
        control->setFocusPolicy(Qt::StrongFocus);
        control->setAutoDefault(false);
        return control;
    };

    lblClock = label(QStringLiteral("lblClock"), QStringLiteral("Time"), {50, 0, 855, 210});
    lblIdle = label(QStringLiteral("lblIdle"), QStringLiteral("Idle"), {1050, 0, 375, 210});
    lblSampling = label(QStringLiteral("lblSampling"), QStringLiteral("Sampling"), {1600, 0, 695, 255});
    cmdRun = button(QStringLiteral("cmdRun"), QStringLiteral("Run"), {3450, 50, 950, 450});
    // The texts given to this box, to txtSampling and to the txtM boxes are placeholders:
    // Form_Load replaces them before the constructor returns.
    txtIdle = box(QStringLiteral("txtIdle"), QStringLiteral("Idle"), {1050, 200, 500, 285}, Entry::Editable);
    txtSampling = box(QStringLiteral("txtSampling"), QStringLiteral("Text1"), {1600, 200, 615, 285}, Entry::Editable);
    cmdSave = button(QStringLiteral("cmdSave"), QStringLiteral("Save PARM"), {2320, 180, 1050, 320});
    lblStartTime = label(QStringLiteral("lblStartTime"), QStringLiteral("Start"), {50, 240, 1300, 210});
    lblTime = label(QStringLiteral("lblTime"), QStringLiteral("Time"), {50, 550, 550, 210});
    txtDate = box(QStringLiteral("txtDate"), QString(), {50, 750, 500, 285}, Entry::ReadOnly);
    for (int i = 0; i < 4; ++i) {
        // The boxes start at 600, 1550, 2500 and 3450 twips. Each is 900 wide, which leaves 50
        // between neighbours and ends the last at 4350 of the window's 4425.
        const int left = 600 + 950 * i;
        lblM[i] = label(QStringLiteral("lblM%1").arg(i), QStringLiteral("Meas%1").arg(i + 1), {left, 550, 800, 210});
        txtM[i] =
            box(QStringLiteral("txtM%1").arg(i), QStringLiteral("M%1").arg(i), {left, 750, 900, 285}, Entry::ReadOnly);
    }
    lblPathDat = label(QStringLiteral("lblPathDat"), QStringLiteral("Address for Meas.dat"), {50, 1100, 2000, 210});
    lblPath = label(QStringLiteral("lblPath"), QStringLiteral("Address for Meas.txt"), {2250, 1100, 2000, 210});
    txtPathDat = box(QStringLiteral("txtPathDat"), QString(), {50, 1300, 2150, 285}, Entry::Editable);
    txtPathMeas = box(QStringLiteral("txtPathMeas"), QString(), {2250, 1300, 2150, 285}, Entry::Editable);

    tmrClock = new QTimer(this);
    tmrClock->setObjectName(QStringLiteral("tmrClock"));
    // This timer and the sampling timer only get their intervals here; show_running starts and
    // stops them.
    tmrClock->setInterval(milliseconds(tovu::kClockPeriod));
    tmrSampling = new QTimer(this);
    tmrSampling->setObjectName(QStringLiteral("tmrSampling"));
    tmrSampling->setInterval(milliseconds(tovu::kSamplingPeriod));
    tmrSettle = new QTimer(this);
    tmrSettle->setObjectName(QStringLiteral("tmrSettle"));
    tmrSettle->setSingleShot(true);
    tmrSettle->setTimerType(Qt::PreciseTimer);  // a wait's end is never early
    connect(tmrSettle, &QTimer::timeout, this, &frmTovu::tmrSettle_Timer);
    if (metrics_) {  // a stopped window's metrics keep their heartbeat too
        auto* metrics_timer = new QTimer(this);
        metrics_timer->setObjectName(QStringLiteral("tmrMetrics"));
        connect(metrics_timer, &QTimer::timeout, this, [this] { write_metrics(session_.view()); });
        // Its first timeout comes from the event loop, so Form_Load has already run when the first
        // refresh is written.
        metrics_timer->start(static_cast<int>(std::chrono::milliseconds(tovu::kMetricsRefresh).count()));
    }

    statusLine = new tovu::StatusLine(this);
    statusLine->setObjectName(QStringLiteral("statusLine"));
    statusLine->setGeometry(0, kClientHeight, kClientWidth, kStatusHeight);
    statusLine->setFixedSize(kClientWidth, kStatusHeight);  // as the labels: no layout asked for per message
    statusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusLine->setWordWrap(true);
    statusLine->setFocusPolicy(Qt::NoFocus);
    connect(statusLine, &tovu::StatusLine::news_changed, this,
            [this](bool first) { tovu::announce_status(*statusLine, first); });

    // Takes the places of the value boxes, so they must have their geometry by now.
    trendStrip =
        new TrendStrip(session_.readings(), txtDate->geometry(),
                       {txtM[0]->geometry(), txtM[1]->geometry(), txtM[2]->geometry(), txtM[3]->geometry()}, this);
    trendStrip->setGeometry(0, kClientHeight + kStatusHeight, kClientWidth, TrendStrip::kHeight);

    // Each caption names its box for the keyboard and for screen readers.
    const std::pair<QLabel*, QLineEdit*> captions[] = {
        {lblIdle, txtIdle}, {lblSampling, txtSampling}, {lblTime, txtDate},
        {lblM[0], txtM[0]}, {lblM[1], txtM[1]},         {lblM[2], txtM[2]},
        {lblM[3], txtM[3]}, {lblPathDat, txtPathDat},   {lblPath, txtPathMeas}};
    for (const auto& [caption, target] : captions) {
        caption->setBuddy(target);
        // The caption is copied once, so code that changes a caption later has to set this name
        // again.
        target->setAccessibleName(caption->text());
    }

    QWidget* const tab_order[] = {txtPathMeas, txtDate, cmdRun,  txtPathDat, txtM[0],    txtM[1],
                                  txtM[2],     txtM[3], cmdSave, txtIdle,    txtSampling};
    // Each call links one pair, so the 11 controls take 10 calls; the test on i + 1 keeps the last
    // pair inside the array.
    for (std::size_t i = 0; i + 1 < std::size(tab_order); ++i) setTabOrder(tab_order[i], tab_order[i + 1]);
    // Needs all the controls it passes on, so it comes after the last of them is made.
    tovu::describe_controls(described());

    // A box too narrow for its text shows the whole of it in its tool tip.
    for (QLineEdit* setting : {txtPathMeas, txtPathDat, txtIdle})
        connect(setting, &QLineEdit::textChanged, setting, &QLineEdit::setToolTip);
    // Every pass takes the Meas.dat directory from its box as it stands: kept as UTF-8 as it changes.
    connect(txtPathDat, &QLineEdit::textChanged, this, [this](const QString& text) { dat_dir_ = utf8(text); });
    connect(cmdRun, &QPushButton::clicked, this, &frmTovu::cmdRun_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmTovu::cmdSave_Click);
    connect(tmrClock, &QTimer::timeout, this, &frmTovu::tmrClock_Timer);
    connect(tmrSampling, &QTimer::timeout, this, &frmTovu::tmrSampling_Timer);

    setFixedSize(kClientWidth, kClientHeight + kStatusHeight + TrendStrip::kHeight);
    move(83, 138);  // 1245 x 2070 twips from the screen's top left
    txtPathMeas->setFocus();
    // The texts set there fire textChanged, which fills dat_dir_ and the tool tips. Run before the
    // connections above, it would leave them empty until somebody typed.
    Form_Load();
}

tovu::DescribedControls frmTovu::described() {
    // The values are matched to the fields of DescribedControls by position. Four neighbours are
    // all QLineEdit pointers, so a swapped pair would still compile and describe the wrong box.
    return {this,    cmdRun,      cmdSave,     lblClock,   lblStartTime,
            txtIdle, txtSampling, txtPathMeas, txtPathDat, {txtDate, txtM[0], txtM[1], txtM[2], txtM[3]}};
}

void frmTovu::Form_Load() {
    tmrSampling->stop();
    tmrClock->stop();
    tmrSettle->stop();
    setWindowTitle(QStringLiteral("Tovu ") +
                   QString::fromStdString(tovu::printable_text(tovu::current_directory_text())));

    // The texts come in a fixed order: Meas.txt directory, Meas.dat directory, settle delay,
    // sampling. cmdSave_Click hands them back in the same order, so the two must change together.
    const tovu::StartUp started = session_.start();
    txtPathMeas->setText(box_text(started.texts[0]));
    txtPathDat->setText(box_text(started.texts[1]));
    txtIdle->setText(box_text(started.texts[2]));
    txtSampling->setText(box_text(started.texts[3]));
    for (QLineEdit* value : txtM) value->setText(QString());
    trendStrip->refresh(session_.view().trend_gap);
    show_outcome(started.effects);
    // show_outcome describes the window only when the run state changed, so a window that starts
    // stopped needs this call to get its first descriptions.
    describe(session_.view());
}

// One event serves both captions of the button; whether it means Run or Stop is left to the
// session.
void frmTovu::cmdRun_Click() { handle(tovu::RunStopPressed{}); }

void frmTovu::cmdSave_Click() {
    const tovu::ParmTexts texts = {utf8(txtPathMeas->text()), utf8(txtPathDat->text()), utf8(txtIdle->text()),
                                   utf8(txtSampling->text())};
    handle(tovu::SavePressed{texts, [this](const std::string& message) { seams_.report(this, message); }});
}

void frmTovu::tmrClock_Timer() {
    // The label is updated directly and does not wait for the effects of the tick.
    show_clock(session_.view());
    handle(tovu::ClockTick{});
}

void frmTovu::tmrSampling_Timer() { handle(tovu::SamplingTick{}); }

void frmTovu::tmrSettle_Timer() { handle(tovu::SettleOver{}); }

void frmTovu::show_outcome(const tovu::Effects& effects) {
    const tovu::SessionView view = session_.view();
    // Comes before the status line and the metrics, so both are written when the buttons and
    // timers already match the new phase.
    if (effects.running_changed) show_running(view);
    for (std::size_t box = 0; box < view.boxes.size(); ++box) {
        // Box 0 is the time and box n is txtM[n - 1], so box 4 is txtM[3].
        QLineEdit* const control = box == 0 ? txtDate : txtM[box - 1];
        const QString text = QString::fromStdString(view.boxes[box].text);
        // Setting even the same text would drop the user's selection and move the cursor, so equal
        // text is left alone.
        if (control->text() != text) control->setText(text);
        mark_older(box, view.boxes[box].older_from);
    }
    // The settle timer runs to the wait's end the session gives, armed when that end changes.
    if (!view.due.settle_over) {
        tmrSettle->stop();
    } else if (!tmrSettle->isActive() || view.due.settle_over != settle_armed_for_) {
        // Rounded up, so that 12.3 ms left becomes 13 and the timer does not fire before the wait
        // is over. An end already past gives 0, which fires on the next turn of the event loop. A
        // timer that is running for the same end is not restarted, while one that has fired is
        // armed again if the session still gives an end.
        tmrSettle->start(
            milliseconds(std::max(std::chrono::ceil<std::chrono::milliseconds>(*view.due.settle_over - seams_.steady()),
                                  std::chrono::milliseconds{0})));
    }
    settle_armed_for_ = view.due.settle_over;
    for (const tovu::LogLine& line : effects.log) log(line);
    if (effects.status_changed)
        statusLine->show_status(QString::fromStdString(tovu::clock_text(view.status.at)), view.status.text,
                                effects.announce);
    if (effects.readings_changed) trendStrip->refresh(view.trend_gap);
    // Comes last and on every pass, changed or not, so the metrics describe the state after this
    // step.
    write_metrics(view);
}

void frmTovu::log(const tovu::LogLine& line) {
    tovu::log_status(QString::fromStdString(tovu::clock_text(line.at)), line.text,
                     line.kind == tovu::StatusKind::Failure);
}

void frmTovu::write_metrics(const tovu::SessionView& view) {
    if (!metrics_) return;
    // A line that comes back from the update goes to the log only; the status line keeps its
    // message.
    if (const auto line = metrics_->update(tovu::metrics_sample(session_, view, dat_dir_, seams_.now()))) log(*line);
}

// Run: the setting boxes and Save PARM disabled, the timers started, the caption and the start
// time set, the clock showing the time at once. Stop: the other way round; the clock keeps the
// last time shown.
void frmTovu::show_running(const tovu::SessionView& view) {
    // The list type is spelled out because the controls have different classes; a bare list would
    // not compile.
    for (QWidget* setting : std::initializer_list<QWidget*>{txtPathMeas, txtPathDat, txtIdle, txtSampling, cmdSave})
        setting->setEnabled(!tovu::is_running(view.phase));
    if (tovu::is_running(view.phase)) {
        tmrSampling->start();
        tmrClock->start();
        cmdRun->setText(QStringLiteral("Stop"));
        // Relies on the session having set started_at whenever its phase counts as running; there
        // is no other check here.
        const std::tm local = tovu::local_tm(*view.started_at);
        // std::tm counts months from 0 and QLocale from 1, so March is 2 in the one and 3 in the
        // other.
        const std::string month = utf8(QLocale().monthName(local.tm_mon + 1, QLocale::ShortFormat));
        lblStartTime->setText(QString::fromUtf8(tovu::format_start_time(local, month)));
        show_clock(view);
    } else {
        // The settle timer is not touched here, since show_outcome sets it from the session's due
        // time in either phase.
        tmrSampling->stop();
        tmrClock->stop();
        cmdRun->setText(QStringLiteral("Run"));
    }
    // show_clock describes only when its text changes, so this call is needed for the new run
    // state. If both describe, the second finds nothing to set.
    describe(view);
}

void frmTovu::show_clock(const tovu::SessionView& view) {
    const QString now = QString::fromStdString(tovu::clock_text(seams_.now()));
    // Ticks that fall within the same shown time end here, without a repaint or new descriptions.
    if (lblClock->text() == now) return;
    lblClock->setText(now);
    describe(view);
}

void frmTovu::describe(const tovu::SessionView& view) {
    tovu::DescribedState state;
    state.running = tovu::is_running(view.phase);
    state.watched = QString::fromStdString(session_.watched_file());
    // Until then the two labels still hold their captions "Time" and "Start", which would be read
    // out as if they were times. Left empty, the fields select the texts for a window that has not
    // run yet.
    if (view.started_at) {  // the clock has shown a time since the first Run
        state.clock = lblClock->text();
        state.started = lblStartTime->text();
    }
    tovu::describe_state(described(), state);
}

void frmTovu::mark_older(std::size_t box, const std::optional<tovu::Moment>& from) {
    QLineEdit* const control = box == 0 ? txtDate : txtM[box - 1];
    const bool older = from.has_value();
    // The property remembers which look the box has, and a box that never had it set counts as
    // current. Since this runs for every box on each pass, only a switch between the two looks
    // goes further.
    if (control->property("older").toBool() == older) return;
    control->setProperty("older", older);
    QPalette colours = control->palette();
    // The normal colours come from the parent, because the box's own palette may still hold the
    // older look and could not restore them.
    const QPalette normal = control->parentWidget()->palette();
    // An older value borrows the disabled text colour in both groups while the box itself stays
    // enabled. For a current value each group gets its own colour back.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        colours.setColor(group, QPalette::Text, normal.color(older ? QPalette::Disabled : group, QPalette::Text));
    control->setPalette(colours);
    const QString when = older ? QString::fromStdString(tovu::clock_text(*from)) : QString();
    control->setToolTip(older ? QStringLiteral("From the reading of ") + when : QString());
    // An empty time makes the description speak of the latest reading again, in step with the
    // cleared tool tip.
    tovu::describe_value_box(control, box, when);
}
