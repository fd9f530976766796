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
#include "status_line.h"
#include "tovu_icon.h"
#include "trend_strip.h"
#include "window_font.h"

namespace {

constexpr int kClientWidth = 295;   // 4425 twips
constexpr int kClientHeight = 113;  // 1695 twips
constexpr int kStatusHeight = 28;   // two lines
constexpr int kSamplingMs = 2000;
constexpr int kClockMs = 500;
const QString kRun = QStringLiteral("Run");
const QString kStop = QStringLiteral("Stop");

// A control's place as laid out in twips; 15 twips make one logical pixel, each value rounded on
// its own so that controls of one size stay one size.
struct Twips {
    int left, top, width, height;
};

QRect pixels(Twips t) {
    const auto px = [](int twips) { return static_cast<int>(std::lround(twips / 15.0)); };
    return QRect(px(t.left), px(t.top), px(t.width), px(t.height));
}

// A text of the settings as a box shows it: cut at the first NUL (a never-set directory field is
// all NULs), without spaces at either end.
QString box_text(const std::string& text) {
    const std::string_view shown(text.data(), std::min(text.find('\0'), text.size()));
    return QString::fromUtf8(tovu::trim_spaces(shown));
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// Where a pass puts its texts: straight into the boxes, each as soon as the pass sets it. It
// remembers which boxes it set: 0 for txtDate, 1 to 4 for txtM(0..3).
class BoxDisplay : public tovu::TransferDisplay {
public:
    BoxDisplay(QLineEdit* date, const std::array<QLineEdit*, 4>& values) : date_(date), values_(values) {}
    void set_date_text(const std::string& text) override {
        date_->setText(QString::fromUtf8(text));
        set[0] = true;
    }
    void set_value_text(std::size_t index, const std::string& text) override {
        if (index >= values_.size()) return;
        values_[index]->setText(QString::fromUtf8(text));
        set[index + 1] = true;
    }
    std::array<bool, 5> set{};

private:
    QLineEdit* date_;
    const std::array<QLineEdit*, 4>& values_;
};

}  // namespace

frmTovu::frmTovu(tovu::WindowSeams seams, tovu::WindowOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      seams_(std::move(seams)),
      readings_(std::move(options.history_path)) {
    setObjectName(QStringLiteral("frmTovu"));
    setFont(tovu::window_font());
    setWindowIcon(tovu::tovu_icon());
    tovu::install_accessibility();

    const auto label = [this](const QString& name, const QString& text, Twips place) {
        auto* control = new QLabel(text, this);
        control->setObjectName(name);
        control->setGeometry(pixels(place));
        control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        control->setFocusPolicy(Qt::NoFocus);
        return control;
    };
    enum class Entry { Editable, ReadOnly };
    const auto box = [this](const QString& name, const QString& text, Twips place, Entry entry) {
        auto* control = new QLineEdit(text, this);
        control->setObjectName(name);
        control->setGeometry(pixels(place));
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
    txtIdle = box(QStringLiteral("txtIdle"), QStringLiteral("Idle"), {1050, 200, 500, 285}, Entry::Editable);
    txtSampling = box(QStringLiteral("txtSampling"), QStringLiteral("Text1"), {1600, 200, 615, 285}, Entry::Editable);
    cmdSave = button(QStringLiteral("cmdSave"), QStringLiteral("Save PARM"), {2320, 180, 1050, 320});
    lblStartTime = label(QStringLiteral("lblStartTime"), QStringLiteral("Start"), {50, 240, 1300, 210});
    lblTime = label(QStringLiteral("lblTime"), QStringLiteral("Time"), {50, 550, 550, 210});
    txtDate = box(QStringLiteral("txtDate"), QString(), {50, 750, 500, 285}, Entry::ReadOnly);
    for (int i = 0; i < 4; ++i) {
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
    tmrClock->setInterval(kClockMs);
    tmrSampling = new QTimer(this);
    tmrSampling->setObjectName(QStringLiteral("tmrSampling"));
    tmrSampling->setInterval(kSamplingMs);
    tmrSettle = new QTimer(this);
    tmrSettle->setObjectName(QStringLiteral("tmrSettle"));
    tmrSettle->setSingleShot(true);
    connect(tmrSettle, &QTimer::timeout, this, &frmTovu::settled_pass);

    statusLine = new tovu::StatusLine(this);
    statusLine->setObjectName(QStringLiteral("statusLine"));
    statusLine->setGeometry(0, kClientHeight, kClientWidth, kStatusHeight);
    statusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusLine->setWordWrap(true);
    statusLine->setFocusPolicy(Qt::NoFocus);

    trendStrip =
        new TrendStrip(readings_.history(), txtDate->geometry(),
                       {txtM[0]->geometry(), txtM[1]->geometry(), txtM[2]->geometry(), txtM[3]->geometry()}, this);
    trendStrip->setGeometry(0, kClientHeight + kStatusHeight, kClientWidth, TrendStrip::kHeight);

    // Each caption names its box for the keyboard and for screen readers.
    const std::pair<QLabel*, QLineEdit*> captions[] = {
        {lblIdle, txtIdle}, {lblSampling, txtSampling}, {lblTime, txtDate},
        {lblM[0], txtM[0]}, {lblM[1], txtM[1]},         {lblM[2], txtM[2]},
        {lblM[3], txtM[3]}, {lblPathDat, txtPathDat},   {lblPath, txtPathMeas}};
    for (const auto& [caption, target] : captions) {
        caption->setBuddy(target);
        target->setAccessibleName(caption->text());
    }

    QWidget* const tab_order[] = {txtPathMeas, txtDate, cmdRun,  txtPathDat, txtM[0],    txtM[1],
                                  txtM[2],     txtM[3], cmdSave, txtIdle,    txtSampling};
    for (std::size_t i = 0; i + 1 < std::size(tab_order); ++i) setTabOrder(tab_order[i], tab_order[i + 1]);
    tovu::describe_controls(*this);

    connect(cmdRun, &QPushButton::clicked, this, &frmTovu::cmdRun_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmTovu::cmdSave_Click);
    connect(tmrClock, &QTimer::timeout, this, &frmTovu::tmrClock_Timer);
    connect(tmrSampling, &QTimer::timeout, this, &frmTovu::tmrSampling_Timer);

    setFixedSize(kClientWidth, kClientHeight + kStatusHeight + TrendStrip::kHeight);
    move(83, 138);  // 1245 x 2070 twips from the screen's top left
    txtPathMeas->setFocus();
    const tovu::StatusText history_error = readings_.load();
    trendStrip->refresh();
    if (!history_error.empty()) show_status(history_error, tovu::StatusKind::Failure);
    Form_Load();
    tovu::describe_state(*this);
}

void frmTovu::Form_Load() {
    tmrSampling->stop();
    tmrClock->stop();
    setWindowTitle(QStringLiteral("Tovu ") + QString::fromUtf8(tovu::current_directory_text()));

    const tovu::LoadedParmResult loaded = tovu::load_parm();
    LoadedParm = loaded.parm;
    txtPathMeas->setText(box_text(loaded.texts[0]));
    txtPathDat->setText(box_text(loaded.texts[1]));
    txtIdle->setText(box_text(loaded.texts[2]));
    txtSampling->setText(box_text(loaded.texts[3]));

    for (QLineEdit* value : txtM) value->setText(QString());
    watcher_.emplace(LoadedParm, seams_.file_time, [](std::chrono::milliseconds) {});
    if (!loaded.error.empty()) show_status(loaded.error, tovu::StatusKind::Failure);
}

void frmTovu::cmdRun_Click() {
    // During a settle wait the click waits for the pass, as the tick under way comes first.
    if (settling_) {
        ++pending_run_clicks_;
        return;
    }
    QLineEdit* const settings[] = {txtPathMeas, txtPathDat, txtIdle, txtSampling};
    if (!running()) {
        for (QLineEdit* setting : settings) setting->setEnabled(false);
        cmdSave->setEnabled(false);
        tmrSampling->start(kSamplingMs);
        tmrClock->start(kClockMs);
        cmdRun->setText(kStop);
        const std::tm local = tovu::local_tm(seams_.now());
        const std::string month = utf8(QLocale().monthName(local.tm_mon + 1, QLocale::ShortFormat));
        lblStartTime->setText(QString::fromUtf8(tovu::format_start_time(local, month)));
    } else {
        for (QLineEdit* setting : settings) setting->setEnabled(true);
        cmdSave->setEnabled(true);
        tmrSampling->stop();
        tmrClock->stop();
        cmdRun->setText(kRun);
    }
    tovu::describe_state(*this);
    try {
        run_pass();
    } catch (const std::exception& error) {
        show_status(tovu::StatusText::of(std::string("The pass failed: ") + error.what()), tovu::StatusKind::Failure);
    }
}

bool frmTovu::running() const { return cmdRun->text() != kRun; }

void frmTovu::cmdSave_Click() {
    const tovu::ParmTexts texts = {utf8(txtPathMeas->text()), utf8(txtPathDat->text()), utf8(txtIdle->text()),
                                   utf8(txtSampling->text())};
    const tovu::SaveSummary saved =
        tovu::save_parm(texts, [this](const std::string& message) { seams_.report(this, message); });
    show_status(saved.status,
                saved.write_failed || saved.accepted == 0 ? tovu::StatusKind::Failure : tovu::StatusKind::News);
}

void frmTovu::tmrClock_Timer() {
    lblClock->setText(QString::fromStdString(clock_text()));
    tovu::describe_state(*this);
}

void frmTovu::tmrSampling_Timer() {
    if (settling_ || !watcher_) return;  // a tick never starts while another one's wait or pass is under way
    try {
        settle_check_ = watcher_->check(LastFileTime);
        switch (settle_check_.outcome) {
        case tovu::TickOutcome::Changed:
            break;
        case tovu::TickOutcome::TimeUnreadable:
            show_status(settle_check_.status, tovu::StatusKind::Failure);
            return;
        default:
            if (!settle_check_.status.empty()) {
                tovu::StatusText back = settle_check_.status;
                if (last_reading_) back.text += ", last reading " + tovu::format_clock(tovu::local_tm(*last_reading_));
                show_status(back, tovu::StatusKind::News);
            }
            return;
        }
        if (settle_check_.settle.count() <= 0) {
            settled_pass();
            return;
        }
        settling_ = true;
        if (seams_.settle) {
            seams_.settle(settle_check_.settle, [this] { settled_pass(); });
        } else {
            tmrSettle->start(static_cast<int>(std::min<std::int64_t>(settle_check_.settle.count(), INT32_MAX)));
        }
    } catch (const std::exception& error) {
        settling_ = false;
        show_status(tovu::StatusText::of(std::string("The watcher's tick failed: ") + error.what()),
                    tovu::StatusKind::Failure);
    }
}

void frmTovu::settled_pass() {
    try {
        const tovu::TransferResult pass = run_pass();
        watcher_->finish(settle_check_, pass, LastFileTime);
    } catch (const std::exception& error) {
        show_status(tovu::StatusText::of(std::string("The watcher's tick failed: ") + error.what()),
                    tovu::StatusKind::Failure);
    }
    settling_ = false;
    // Clicks made during the wait, in order.
    for (; pending_run_clicks_ > 0; --pending_run_clicks_) cmdRun_Click();
}

tovu::TransferResult frmTovu::run_pass() {
    BoxDisplay display(txtDate, txtM);
    const std::string dat_dir = utf8(txtPathDat->text());
    tovu::TransferResult result =
        tovu::transfer_meas(LoadedParm.PathMeas.text(), dat_dir, display, utf8(QLocale().decimalPoint()));
    const auto now = seams_.now();
    for (std::size_t box = 0; box < set_at_.size(); ++box) {
        if (display.set[box]) set_at_[box] = now;
        mark_older(box, !result.ok() && !display.set[box] && set_at_[box].has_value());
    }
    if (!result.ok()) {
        show_status(result.status, tovu::StatusKind::Failure);
        return result;
    }
    last_reading_ = now;
    const tovu::StatusText history_error = readings_.add({now, result.record});
    trendStrip->refresh();
    if (history_error.empty())
        show_status(result.status, tovu::StatusKind::News);
    else
        show_status(history_error, tovu::StatusKind::Failure);
    return result;
}

void frmTovu::mark_older(std::size_t box, bool older) {
    QLineEdit* const control = box == 0 ? txtDate : txtM[box - 1];
    if (control->property("older").toBool() == older) return;
    control->setProperty("older", older);
    QPalette colours = control->palette();
    const QPalette normal = control->parentWidget()->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        colours.setColor(group, QPalette::Text, normal.color(older ? QPalette::Disabled : group, QPalette::Text));
    control->setPalette(colours);
    const QString from = older ? QString::fromStdString(tovu::format_clock(tovu::local_tm(*set_at_[box]))) : QString();
    control->setToolTip(older ? QStringLiteral("From the reading of ") + from : QString());
    tovu::describe_value_box(*this, box, from);
}

void frmTovu::show_status(const tovu::StatusText& status, tovu::StatusKind kind) {
    statusLine->show_status(QString::fromStdString(clock_text()), status, kind);
}

std::string frmTovu::clock_text() const { return tovu::format_clock(tovu::local_tm(seams_.now())); }
