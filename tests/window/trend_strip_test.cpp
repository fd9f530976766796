// The trend strip and the history file in the window, on the offscreen platform: where the strip
// sits, what each pass adds to it, its tool tips, the history file written and read at start-up,
// and when it repaints. Time runs in UTC; each test runs in a fresh temporary current directory.
#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_world.h"
#include "frm_tovu.h"
#include "status_line.h"
#include "history_file.h"
#include "meas_record.h"
#include "parm_record.h"
#include "platform.h"
#include "trend_strip.h"

#include "windows_api.h"  // the system's error codes, for its own texts

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

namespace {

// 2024-12-05 09:00:00 UTC.
const Clock::time_point kNine = Clock::from_time_t(1'733'389'200);

// The window's outside world at nine o'clock, with a Meas.txt time that never changes.
struct FakeWorld : tovu::testing::FakeWorld {
    FakeWorld() {
        now = kNine;
        file_time = tovu::FileTime{1'700'000'000s};
    }
};

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray meas_bytes(std::int16_t count, std::int32_t stamp, std::array<float, 4> values) {
    const auto bytes = tovu::encode_meas({count, stamp, values});
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The sizes of the runs each sparkline draws, e.g. {3} or {2, 1}.
std::vector<std::vector<qsizetype>> run_sizes(const frmTovu& w) {
    std::vector<std::vector<qsizetype>> out;
    for (const Sparkline* line : w.trendStrip->sparkM) {
        out.emplace_back();
        for (const QPolygonF& run : line->runs()) out.back().push_back(run.size());
    }
    return out;
}

QString tool_tips(const frmTovu& w) {
    QStringList tips;
    for (const Sparkline* line : w.trendStrip->sparkM) tips << line->tool_tip();
    return tips.join("\n\n");
}

}  // namespace

class TrendStripTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stripSitsUnderTheBoxesAndTakesNoFocus();
    void spanTextsFit_data();
    void spanTextsFit();
    void passesAddPointsAndFailedPassesNone();
    void lineIsScaledToItsOwnRange();
    void historyFileFillsTheStripAndGetsEachReading();
    void aGapInTheReadingsBreaksTheLine();
    void historyFileFailuresShowInTheStatusLine_data();
    void historyFileFailuresShowInTheStatusLine();
    void repaintsOnlyWhenAReadingArrives();
    void toolTipsAndDescriptionsAreThoseOfTheReadingsNow();

private:
    // With the system's separator, as Tovu writes paths (on Windows: \).
    QString path(const QString& name) const { return QDir::toNativeSeparators(dir_->filePath(name)); }
    // A Tovu.bin pointing at fresh meas/ and dat/ folders.
    void make_settings() {
        QDir(dir_->path()).mkpath("meas");
        QDir(dir_->path()).mkpath("dat");
        tovu::ParmRecord record;
        record.PathMeas.assign(utf8(path("meas")));
        record.PathDat.assign(utf8(path("dat")));
        record.Idle = 1500;
        record.Sampling = 120;
        const auto bytes = tovu::encode_parm(record);
        write_file("Tovu.bin", QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // One pass by the Run/Stop button over `reading`, a minute after the last.
    void pass(frmTovu& w, FakeWorld& world, const QByteArray& reading) {
        world.now += 60s;
        write_file(path("meas/Meas.txt"), reading);
        w.cmdRun_Click();
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QString previous_dir_;
};

void TrendStripTest::initTestCase() {
    previous_dir_ = QDir::currentPath();
    qputenv("TZ", "UTC0");
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TrendStripTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir::setCurrent(dir_->path()));
}

void TrendStripTest::cleanup() {
    QDir::setCurrent(previous_dir_);
    dir_.reset();
}

void TrendStripTest::stripSitsUnderTheBoxesAndTakesNoFocus() {
    FakeWorld world;
    frmTovu w(world.seams());
    const QRect status = w.statusLine->geometry();
    QCOMPARE(w.trendStrip->geometry(), QRect(0, status.bottom() + 1, 295, TrendStrip::kHeight));
    QCOMPARE(w.minimumSize(), QSize(295, status.bottom() + 1 + TrendStrip::kHeight));
    QCOMPARE(w.maximumSize(), w.minimumSize());
    for (std::size_t i = 0; i < 4; ++i) {
        const QRect line(w.trendStrip->sparkM[i]->mapTo(&w, QPoint(0, 0)), w.trendStrip->sparkM[i]->size());
        QCOMPARE(line.left(), w.txtM[i]->x());
        QCOMPARE(line.width(), w.txtM[i]->width());
        QVERIFY(line.height() >= 16);
        QVERIFY(w.trendStrip->rect().contains(w.trendStrip->sparkM[i]->geometry()));
        QCOMPARE(w.trendStrip->sparkM[i]->objectName(), QStringLiteral("sparkM%1").arg(i));
    }
    // The span is centred under the Time box and ends where the first sparkline begins.
    const QLabel* span = w.findChild<QLabel*>("lblTrendSpan");
    QVERIFY(span);
    const QRect span_place(span->mapTo(&w, QPoint(0, 0)), span->size());
    QVERIFY2(std::abs(span_place.center().x() - w.txtDate->geometry().center().x()) <= 1,
             qPrintable(QStringLiteral("span %1..%2").arg(span_place.left()).arg(span_place.right())));
    QVERIFY(span_place.right() < w.txtM[0]->x());
    QVERIFY(span_place.left() >= 0);
    QVERIFY(span_place.width() >= w.txtDate->width());
    QCOMPARE(span->text(), QString());
    for (const QWidget* part : w.trendStrip->findChildren<QWidget*>()) QCOMPARE(part->focusPolicy(), Qt::NoFocus);
    QCOMPARE(w.trendStrip->focusPolicy(), Qt::NoFocus);
    QCOMPARE(w.trendStrip->sparkM[0]->tool_tip(), "Meas1: no readings yet");
}

void TrendStripTest::spanTextsFit_data() {
    QTest::addColumn<QString>("text");
    for (const char* text : {"59 s", "59 min", "23 h", "9 d 23 h", "999 d"})
        QTest::newRow(text) << QString::fromLatin1(text);
}

void TrendStripTest::spanTextsFit() {
    QFETCH(QString, text);
    FakeWorld world;
    frmTovu w(world.seams());
    const QLabel* span = w.trendStrip->lblSpan;
    int needed = span->fontMetrics().horizontalAdvance(text);
#ifdef _WIN32
    // Qt's offscreen platform draws Tahoma with FreeType, up to 2 px wider than Windows draws it:
    // under Wine's windows platform the same text is whole (scripts/windows-program.sh's screenshot).
    needed -= 2;
#endif
    QVERIFY2(needed <= span->contentsRect().width(),
             qPrintable(QStringLiteral("%1 px needed, %2 px room").arg(needed).arg(span->contentsRect().width())));
    QVERIFY(span->fontMetrics().height() <= span->height());
}

// Pass after pass: every good reading adds a point to each value it holds, a left-out value
// breaks that value's line, and a failed pass adds nothing.
void TrendStripTest::passesAddPointsAndFailedPassesNone() {
    make_settings();
    FakeWorld world;
    world.now = kNine - 60s;
    frmTovu w(world.seams());

    const struct {
        const char* name;
        const char* reading;
        std::vector<std::vector<qsizetype>> runs;
        const char* span;
    } steps[] = {
        {"first", "4,1234567890,1.5,10,-2.5,0.25\n", {{1}, {1}, {1}, {1}}, "0 s"},
        {"second", "4,1234567891,3,20,-5,0.5\n", {{2}, {2}, {2}, {2}}, "1 min"},
        {"third", "4,1234567892,2,15,-1,0.125\n", {{3}, {3}, {3}, {3}}, "2 min"},
        {"a failed pass", "4,1234567893,1,abc,3,4\n", {{3}, {3}, {3}, {3}}, "2 min"},
        {"two values of four", "2,1234567894,4,5\n", {{4}, {4}, {3}, {3}}, "4 min"},
        {"four again", "4,1234567895,1,1,1,1\n", {{5}, {5}, {3, 1}, {3, 1}}, "5 min"},
    };
    for (const auto& step : steps) {
        const QString tips_before = tool_tips(w);
        pass(w, world, step.reading);
        QVERIFY2(run_sizes(w) == step.runs, step.name);
        QCOMPARE(w.trendStrip->lblSpan->text(), QString::fromLatin1(step.span));
        if (QByteArray(step.name) == "a failed pass") {
            QCOMPARE(read_file(path("dat/Meas.dat")), meas_bytes(4, 1234567892, {2, 15, -1, 0.125f}));
            QCOMPARE(tool_tips(w), tips_before);
        }
        if (QByteArray(step.name) == "third") {
            QCOMPARE(tool_tips(w),
                     "Meas1: 3 readings\nmin 001.500 at 09:00:00\nmax 003.000 at 09:01:00\n"
                     "latest 002.000 at 09:02:00\n\n"
                     "Meas2: 3 readings\nmin 010.000 at 09:00:00\nmax 020.000 at 09:01:00\n"
                     "latest 015.000 at 09:02:00\n\n"
                     "Meas3: 3 readings\nmin -005.000 at 09:01:00\nmax -001.000 at 09:02:00\n"
                     "latest -001.000 at 09:02:00\n\n"
                     "Meas4: 3 readings\nmin 000.125 at 09:02:00\nmax 000.500 at 09:01:00\n"
                     "latest 000.125 at 09:02:00");
        }
    }
    // The latest point of a value left out by the newest-but-one reading is the newest reading's.
    QVERIFY(w.trendStrip->sparkM[2]->tool_tip().endsWith("latest 001.000 at 09:05:00"));
}

// Each line spans its sparkline's width and its own minimum to maximum: the newest reading at
// the right, the maximum at the top and the minimum at the bottom.
void TrendStripTest::lineIsScaledToItsOwnRange() {
    make_settings();
    FakeWorld world;
    frmTovu w(world.seams());
    pass(w, world, "2,1,1.5,1000\n");
    const QPolygonF single = w.trendStrip->sparkM[0]->runs().at(0);
    pass(w, world, "2,2,3,1000\n");
    pass(w, world, "2,3,2,1000\n");

    const Sparkline* line = w.trendStrip->sparkM[0];
    QCOMPARE(line->runs().size(), std::size_t(1));
    const QPolygonF run = line->runs().front();
    const QRectF area = QRectF(line->rect()).adjusted(3, 3, -3, -3);
    const QPolygonF expected{{area.left(), area.bottom()},
                             {area.center().x(), area.top()},
                             {area.right(), area.bottom() - area.height() / 3}};
    QCOMPARE(run.size(), expected.size());
    for (qsizetype i = 0; i < run.size(); ++i) {
        QVERIFY2(std::abs(run[i].x() - expected[i].x()) < 1e-9 && std::abs(run[i].y() - expected[i].y()) < 1e-9,
                 qPrintable(QStringLiteral("point %1 at %2,%3").arg(i).arg(run[i].x()).arg(run[i].y())));
    }
    // A single reading, or a flat line, sits at mid-height; the first stands at the right edge.
    QCOMPARE(single.size(), 1);
    QCOMPARE(single[0], QPointF(area.right(), area.center().y()));
    for (const QPointF& point : w.trendStrip->sparkM[1]->runs().front()) QCOMPARE(point.y(), area.center().y());
}

void TrendStripTest::historyFileFillsTheStripAndGetsEachReading() {
    make_settings();
    const QString history = path("history.csv");
    const QByteArray before =
        "Time,Count,Stamp,M0,M1,M2,M3\r\n"
        "2024-12-05T06:00:00+00:00,2,1234567880,4,8,0,0\r\n"
        "2024-12-05T07:00:00+00:00,1,1234567881,6,0,0,0\r\n"
        "2024-12-05T08:59:00+00:00,2,1234567882,5,9,0,0\r\n";
    write_file(history, before);
    FakeWorld world;
    world.now = kNine - 60s;
    frmTovu w(world.seams(), tovu::WindowOptions(utf8(history)));

    QVERIFY(run_sizes(w) == (std::vector<std::vector<qsizetype>>{{3}, {1, 1}, {}, {}}));
    QCOMPARE(w.trendStrip->lblSpan->text(), "2 h");
    QCOMPARE(w.trendStrip->sparkM[0]->tool_tip(),
             "Meas1: 3 readings\nmin 004.000 at 06:00:00\nmax 006.000 at 07:00:00\nlatest 005.000 at 08:59:00");
    QCOMPARE(w.statusLine->text(), QString());
    QCOMPARE(read_file(history), before);

    pass(w, world, "4,1234567890,12.5,-2.5,0.1,1e-7\n");
    QCOMPARE(read_file(path("dat/Meas.dat")), meas_bytes(4, 1234567890, {12.5f, -2.5f, 0.1f, 1e-7f}));
    QCOMPARE(read_file(history), before + "2024-12-05T09:00:00+00:00,4,1234567890,12.5,-2.5,0.1,1e-07\r\n");
    QCOMPARE(w.statusLine->text(), "09:00:00 Reading transferred to " + path("dat/Meas.dat"));
    QVERIFY(run_sizes(w) == (std::vector<std::vector<qsizetype>>{{4}, {1, 2}, {1}, {1}}));
    QCOMPARE(w.trendStrip->lblSpan->text(), "3 h");

    pass(w, world, "4,1234567891,oops\n");  // a failed pass writes no line
    QCOMPARE(read_file(history), before + "2024-12-05T09:00:00+00:00,4,1234567890,12.5,-2.5,0.1,1e-07\r\n");
}

// Readings a minute apart, then none for two hours: the line breaks there, as the stale alarm
// would have rung (its limit follows the known intervals: three times a minute, at least 5 min).
void TrendStripTest::aGapInTheReadingsBreaksTheLine() {
    make_settings();
    const QString history = path("history.csv");
    write_file(history,
               "Time,Count,Stamp,M0,M1,M2,M3\r\n"
               "2024-12-05T06:00:00+00:00,1,1234567880,4,0,0,0\r\n"
               "2024-12-05T06:01:00+00:00,1,1234567881,5,0,0,0\r\n"
               "2024-12-05T06:02:00+00:00,1,1234567882,6,0,0,0\r\n"
               "2024-12-05T06:03:00+00:00,1,1234567883,5,0,0,0\r\n"
               "2024-12-05T08:03:00+00:00,1,1234567884,4,0,0,0\r\n"
               "2024-12-05T08:04:00+00:00,1,1234567885,4,0,0,0\r\n");
    FakeWorld world;
    frmTovu w(world.seams(), tovu::WindowOptions(utf8(history)));
    QVERIFY(run_sizes(w) == (std::vector<std::vector<qsizetype>>{{4, 2}, {}, {}, {}}));

    world.now = tovu::Moment{std::chrono::seconds{1'733'386'000}};  // 08:06:40, a reading soon after
    pass(w, world, "1,1234567886,3\n");
    QVERIFY(run_sizes(w) == (std::vector<std::vector<qsizetype>>{{4, 3}, {}, {}, {}}));
}

void TrendStripTest::historyFileFailuresShowInTheStatusLine_data() {
    QTest::addColumn<QString>("history");    // under the test directory
    QTest::addColumn<QString>("atStartUp");  // the status line before any pass
    QTest::addColumn<QString>("afterPass");

#ifdef _WIN32
    // The system's texts: no such folder; Windows refuses to open a folder as the file.
    const auto text = [](tovu::platform::ErrorCode code) {
        return QString::fromStdString(tovu::platform::error_text(code));
    };
    const QString no_folder = text(ERROR_PATH_NOT_FOUND), not_read = text(ERROR_ACCESS_DENIED), not_written = not_read;
#else
    const QString no_folder = "No such file or directory", not_read = "not a regular file",
                  not_written = "Is a directory";
#endif
    QTest::newRow("its directory vanished")
        << "gone/history.csv"
        << ""
        << "Reading transferred, but the history file could not be written (" + no_folder + "): @";
    QTest::newRow("a directory") << "a-directory"
                                 << "The history file could not be read (" + not_read + "): @"
                                 << "Reading transferred, but the history file could not be written (" + not_written +
                                        "): @";
}

// The pass still writes Meas.dat and the strip still gets the reading; the status line says why
// the history file was not written, the reason first and the file last.
void TrendStripTest::historyFileFailuresShowInTheStatusLine() {
    QFETCH(QString, history);
    QFETCH(QString, atStartUp);
    QFETCH(QString, afterPass);
    make_settings();
    QDir(dir_->path()).mkpath("a-directory");
    FakeWorld world;
    world.now = kNine - 60s;
    frmTovu w(world.seams(), tovu::WindowOptions(utf8(path(history))));
    QCOMPARE(w.statusLine->text(),
             atStartUp.isEmpty() ? QString() : "08:59:00 " + atStartUp.replace("@", path(history)));

    pass(w, world, "1,1234567890,2.5\n");
    QCOMPARE(read_file(path("dat/Meas.dat")), meas_bytes(1, 1234567890, {2.5f, 0, 0, 0}));
    QCOMPARE(w.statusLine->text(), "09:00:00 " + afterPass.replace("@", path(history)));
    QVERIFY(run_sizes(w) == (std::vector<std::vector<qsizetype>>{{1}, {}, {}, {}}));
    QVERIFY(!QFile::exists(path("gone")));
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    std::map<const QObject*, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints[watched];
        return false;
    }
};

// Clock ticks, status lines and failed passes leave the strip alone; a reading repaints each
// sparkline once.
void TrendStripTest::repaintsOnlyWhenAReadingArrives() {
    make_settings();
    FakeWorld world;
    frmTovu w(world.seams());
    PaintCounter counter;
    for (Sparkline* line : w.trendStrip->sparkM) line->installEventFilter(&counter);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const auto paints = [&] {
        std::vector<int> out;
        for (const Sparkline* line : w.trendStrip->sparkM) out.push_back(counter.paints[line]);
        return out;
    };
    QTRY_VERIFY(paints() == std::vector<int>(4, 1));

    w.cmdRun->click();  // Run: the pass fails, Meas.txt is missing
    QVERIFY(w.statusLine->text().contains("Meas.txt"));
    for (int i = 0; i < 3; ++i) {
        world.now += 1s;
        w.tmrClock_Timer();
        world.tick(w);
        QTest::qWait(30);
    }
    QCOMPARE(paints(), std::vector<int>(4, 1));

    write_file(path("meas/Meas.txt"), "4,1234567890,1,2,3,4\n");
    w.cmdRun->click();  // Stop, with a pass that succeeds
    QTRY_VERIFY(paints() == std::vector<int>(4, 2));
    QTest::qWait(100);
    QCOMPARE(paints(), std::vector<int>(4, 2));
}

// The texts are written when asked for: the mouse resting on a line shows, and assistive
// technology reads, what the readings now say, before and after each reading.
void TrendStripTest::toolTipsAndDescriptionsAreThoseOfTheReadingsNow() {
    make_settings();
    FakeWorld world;
    world.now = kNine - 60s;
    frmTovu w(world.seams());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Sparkline* line = w.trendStrip->sparkM[1];
    const auto shown_tip = [&] {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), line->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(line, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QStringLiteral("<none>");
    };
    const auto description = [&] {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(line);
        return iface ? iface->text(QAccessible::Description) : QStringLiteral("<no interface>");
    };
    QCOMPARE(shown_tip(), "Meas2: no readings yet");
    QCOMPARE(description(), "Meas2: no readings yet");

    const struct {
        const char* reading;
        const char* tip;
    } steps[] = {
        {"2,1234567890,1,20\n",
         "Meas2: 1 reading\nmin 020.000 at 09:00:00\nmax 020.000 at 09:00:00\nlatest 020.000 at 09:00:00"},
        {"2,1234567891,1,-3.5\n",
         "Meas2: 2 readings\nmin -003.500 at 09:01:00\nmax 020.000 at 09:00:00\nlatest -003.500 at 09:01:00"},
        {"1,1234567892,1\n",
         "Meas2: 2 readings\nmin -003.500 at 09:01:00\nmax 020.000 at 09:00:00\nlatest -003.500 at 09:01:00"},
        {"2,1234567893,1,7\n",
         "Meas2: 3 readings\nmin -003.500 at 09:01:00\nmax 020.000 at 09:00:00\nlatest 007.000 at 09:03:00"},
    };
    for (const auto& step : steps) {
        pass(w, world, step.reading);
        QCOMPARE(line->tool_tip(), QString::fromLatin1(step.tip));
        QCOMPARE(shown_tip(), QString::fromLatin1(step.tip));
        QCOMPARE(description(), QString::fromLatin1(step.tip));
    }
    QToolTip::hideText();
}

QTEST_MAIN(TrendStripTest)
#include "trend_strip_test.moc"
