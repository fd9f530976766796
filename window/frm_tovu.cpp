#include "frm_tovu.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>

#include "clock_text.h"
#include "fixed_text.h"
#include "tovu_icon.h"
#include "window_font.h"

namespace {

constexpr int kClientWidth = 295;   // 4425 twips
constexpr int kClientHeight = 113;  // 1695 twips
constexpr int kStatusHeight = 18;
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

// The status line: a long message is shown shortened in the middle; text() and the tool tip
// keep all of it.
class StatusLine : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        QPainter painter(this);
        const QRect area = contentsRect().adjusted(3, 0, -3, 0);
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
        style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), shown,
                              foregroundRole());
    }
};

// Where a pass puts its texts: straight into the boxes, each as soon as the pass sets it.
class BoxDisplay : public tovu::TransferDisplay {
public:
    BoxDisplay(QLineEdit* date, const std::array<QLineEdit*, 4>& values) : date_(date), values_(values) {}
    void set_date_text(const std::string& text) override { date_->setText(QString::fromUtf8(text)); }
    void set_value_text(std::size_t index, const std::string& text) override {
        if (index < values_.size()) values_[index]->setText(QString::fromUtf8(text));
    }

private:
    QLineEdit* date_;
    const std::array<QLineEdit*, 4>& values_;
};

}  // namespace

frmTovu::frmTovu(tovu::WindowSeams seams, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      seams_(std::move(seams)) {
    setObjectName(QStringLiteral("frmTovu"));
    setFont(tovu::window_font());
    setWindowIcon(tovu::tovu_icon());

    const auto label = [this](const QString& name, const QString& text, Twips place) {
        auto* control = new QLabel(text, this);
        control->setObjectName(name);
        control->setGeometry(pixels(place));
        control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        control->setFocusPolicy(Qt::NoFocus);
        return control;
    };
    const auto box = [this](const QString& name, const QString& text, Twips place, bool read_only) {
        auto* control = new QLineEdit(text, this);
        control->setObjectName(name);
        control->setGeometry(pixels(place));
        control->setReadOnly(read_only);  // still takes focus, selects and copies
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
    txtIdle = box(QStringLiteral("txtIdle"), QStringLiteral("Idle"), {1050, 200, 500, 285}, false);
    txtSampling = box(QStringLiteral("txtSampling"), QStringLiteral("Text1"), {1600, 200, 615, 285}, false);
    cmdSave = button(QStringLiteral("cmdSave"), QStringLiteral("Save PARM"), {2320, 180, 1050, 320});
    lblStartTime = label(QStringLiteral("lblStartTime"), QStringLiteral("Start"), {50, 240, 1300, 210});
    lblTime = label(QStringLiteral("lblTime"), QStringLiteral("Time"), {50, 550, 550, 210});
    txtDate = box(QStringLiteral("txtDate"), QString(), {50, 750, 500, 285}, true);
    for (int i = 0; i < 4; ++i) {
        const int left = 600 + 950 * i;
        lblM[i] = label(QStringLiteral("lblM%1").arg(i), QStringLiteral("Meas%1").arg(i + 1), {left, 550, 800, 210});
        txtM[i] = box(QStringLiteral("txtM%1").arg(i), QStringLiteral("M%1").arg(i), {left, 750, 900, 285}, true);
    }
    lblPathDat = label(QStringLiteral("lblPathDat"), QStringLiteral("Address for Meas.dat"), {50, 1100, 2000, 210});
    lblPath = label(QStringLiteral("lblPath"), QStringLiteral("Address for Meas.txt"), {2250, 1100, 2000, 210});
    txtPathDat = box(QStringLiteral("txtPathDat"), QString(), {50, 1300, 2150, 285}, false);
    txtPathMeas = box(QStringLiteral("txtPathMeas"), QString(), {2250, 1300, 2150, 285}, false);

    tmrClock = new QTimer(this);
    tmrClock->setObjectName(QStringLiteral("tmrClock"));
    tmrClock->setInterval(kClockMs);
    tmrSampling = new QTimer(this);
    tmrSampling->setObjectName(QStringLiteral("tmrSampling"));
    tmrSampling->setInterval(kSamplingMs);

    statusLine = new StatusLine(this);
    statusLine->setObjectName(QStringLiteral("statusLine"));
    statusLine->setGeometry(0, kClientHeight, kClientWidth, kStatusHeight);
    statusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusLine->setFocusPolicy(Qt::NoFocus);

    // Each caption names its box for the keyboard and for screen readers.
    const std::pair<QLabel*, QLineEdit*> captions[] = {
        {lblIdle, txtIdle},   {lblSampling, txtSampling}, {lblTime, txtDate},         {lblM[0], txtM[0]},
        {lblM[1], txtM[1]},   {lblM[2], txtM[2]},         {lblM[3], txtM[3]},         {lblPathDat, txtPathDat},
        {lblPath, txtPathMeas}};
    for (const auto& [caption, target] : captions) {
        caption->setBuddy(target);
        target->setAccessibleName(caption->text());
    }

    QWidget* const tab_order[] = {txtPathMeas, txtDate, cmdRun,  txtPathDat, txtM[0],    txtM[1],
                                  txtM[2],     txtM[3], cmdSave, txtIdle,    txtSampling};
    for (std::size_t i = 0; i + 1 < std::size(tab_order); ++i) setTabOrder(tab_order[i], tab_order[i + 1]);

    connect(cmdRun, &QPushButton::clicked, this, &frmTovu::cmdRun_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmTovu::cmdSave_Click);
    connect(tmrClock, &QTimer::timeout, this, &frmTovu::tmrClock_Timer);
    connect(tmrSampling, &QTimer::timeout, this, &frmTovu::tmrSampling_Timer);

    setFixedSize(kClientWidth, kClientHeight + kStatusHeight);
    move(83, 138);  // 1245 x 2070 twips from the screen's top left
    txtPathMeas->setFocus();
    Form_Load();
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
    if (!loaded.error.empty()) show_status(loaded.error);
}

void frmTovu::cmdRun_Click() {
    QLineEdit* const settings[] = {txtPathMeas, txtPathDat, txtIdle, txtSampling};
    if (cmdRun->text() == kRun) {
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
    try {
        run_pass();
    } catch (const std::exception& error) {
        show_status(std::string("The pass failed: ") + error.what());
    }
}

void frmTovu::cmdSave_Click() {
    const tovu::ParmTexts texts = {utf8(txtPathMeas->text()), utf8(txtPathDat->text()), utf8(txtIdle->text()),
                                   utf8(txtSampling->text())};
    tovu::save_parm(texts, [this](const std::string& message) { seams_.report(this, message); });
}

void frmTovu::tmrClock_Timer() { lblClock->setText(QString::fromStdString(clock_text())); }

void frmTovu::tmrSampling_Timer() {
    try {
        const tovu::ChangeWatcher watcher(LoadedParm, seams_.file_time, seams_.wait);
        const tovu::TickResult tick = watcher.tick(LastFileTime, [this] { return run_pass(); });
        // A pass shows its own outcome; a time that could not be read is shown here.
        if (tick.outcome == tovu::TickOutcome::TimeUnreadable) show_status(tick.message);
    } catch (const std::exception& error) {
        show_status(std::string("The watcher's tick failed: ") + error.what());
    }
}

tovu::TransferResult frmTovu::run_pass() {
    BoxDisplay display(txtDate, txtM);
    const std::string dat_dir = utf8(txtPathDat->text());
    tovu::TransferResult result =
        tovu::transfer_meas(LoadedParm.PathMeas.text(), dat_dir, display, utf8(QLocale().decimalPoint()));
    if (result.ok())
        show_status("Reading transferred to " + tovu::join_path(tovu::trim_spaces(dat_dir), tovu::kMeasDatName));
    else
        show_status(result.message);
    return result;
}

void frmTovu::show_status(const std::string& text) {
    const QString line = QString::fromStdString(clock_text()) + QLatin1Char(' ') + QString::fromUtf8(text);
    statusLine->setText(line);
    statusLine->setToolTip(line);
}

std::string frmTovu::clock_text() const { return tovu::format_clock(tovu::local_tm(seams_.now())); }
