// The main window on the offscreen platform: start-up, layout, keyboard, Run/Stop with its pass,
// Save PARM and its message boxes, the watcher's tick and the clock. Each test runs in a fresh
// temporary current directory; time, waits, file times and messages go through the window's seams.
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "display_check.h"
#include "fake_world.h"
#include "frm_tovu.h"
#include "status_line.h"
#include "meas_record.h"
#include "parm_record.h"
#include "platform.h"
#include "trend_strip.h"

#include "windows_api.h"  // the system's error codes, for its own texts

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
using tovu::testing::FakeWorld;

namespace {

// The tm structure counts years from 1900 and months from 0, so December 2024 goes in as 124 and
// 11. The result is a moment in the machine's own time zone, so tests that expect texts such as
// "09:07:03" pass in whichever zone they run.
Clock::time_point local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 leaves it to mktime to find out whether summer time applies on that date. The 0 left by
    // the initializer would claim standard time and shift summer dates by the zone's summer-time
    // offset.
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm));
}

// "hh:mm:ss" of a moment in local time.
QString clock_text(Clock::time_point moment) {
    // Tests whose moment has no fixed local text, such as startUp with its clock left at the
    // epoch, build the expected time here instead of writing it out, because that text depends on
    // the time zone.
    return QDateTime::fromSecsSinceEpoch(Clock::to_time_t(moment)).toString(QStringLiteral("hh:mm:ss"));
}

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

// Truncate makes a second write replace the first whole, so a shorter reading leaves no tail of a
// longer one. The file is closed when the QFile goes out of scope, so the bytes are there for the
// window once this returns. A failed check here marks the test as failed but returns from this
// helper, not from the test that called it.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The file's bytes, or nullopt when it does not exist.
std::optional<QByteArray> read_file(const QString& path) {
    // Callers follow this with value_or("<missing>"), so a file that was not written shows up in a
    // failed comparison as that text and is not confused with an empty file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// A settings record; an empty directory text leaves that field never set (all NULs).
tovu::ParmRecord parm(const QString& meas, const QString& dat, int idle, int sampling) {
    // Fields not assigned here keep the record's own initial state. That is why the same helper
    // also builds the expected record after a rejected save: parm(QString(), path("dat"), 0, 0)
    // stands for one good folder and three fields that were not accepted.
    tovu::ParmRecord r;
    if (!meas.isEmpty()) r.PathMeas.assign(utf8(meas));
    if (!dat.isEmpty()) r.PathDat.assign(utf8(dat));
    r.Idle = idle;
    r.Sampling = static_cast<std::int16_t>(sampling);
    return r;
}

// The name is relative, so the file lands in the temporary directory that init() made current. It
// has to be written before the frmTovu is constructed, because the tests expect the boxes to show
// the settings as soon as the window exists.
void write_parm(const tovu::ParmRecord& record) {
    const auto bytes = tovu::encode_parm(record);
    write_file(QStringLiteral("Tovu.bin"), QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The expected bytes come from the program's own encoder, so comparisons with Meas.dat check which
// record was written, not the byte layout itself. Values beyond the count are given as 0: a
// reading "1,1234567890,7" is expected as count 1 and {7, 0, 0, 0}.
QByteArray meas_bytes(std::int16_t count, std::int32_t stamp, std::array<float, 4> values) {
    const auto bytes = tovu::encode_meas({count, stamp, values});
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

QStringList texts(const std::vector<QLineEdit*>& boxes) {
    QStringList out;
    for (const QLineEdit* box : boxes) out << box->text();
    return out;
}

// The width one line of text has inside a control without being cut or scrolled.
int text_room(QWidget* control) {
    // The style is asked for the contents rectangle because frame and padding differ between
    // styles, so the widget's own width would overstate the room. From that rectangle go the text
    // margins, 2 px on either side and 1 px for the cursor: 40 px of contents without margins
    // leave 35 px for text.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        // QLineEdit keeps 2 px on each side of the text and scrolls unless the cursor fits too.
        return contents.marginsRemoved(edit->textMargins()).width() - 2 * 2 - 1;
    }
    // A button's contents rectangle still includes the style's button margin, so that is taken off
    // as well to get the width left for the caption.
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.rect = button->rect();
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width() - margin;
    }
    // What is neither an edit box nor a button is taken to be a label, so a row of textsFit_data
    // may name controls of these three kinds only. The label's margin counts on both sides.
    auto* label = qobject_cast<QLabel*>(control);
    return label->contentsRect().width() - 2 * label->margin();
}

}  // namespace

// Qt Test calls the private slots: initTestCase once at the start, then init and cleanup around
// each test function and around each of its data rows. A slot ending in _data fills the table for
// the test of the same name. Since a new directory and locale are set for every row, rows cannot
// see each other's files, and a test may change the current settings without undoing it.
class FrmTovuTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUp_data();
    void startUp();
    void aDamagedSettingsFileIsNamed();
    void controls_data();
    void controls();
    void windowFrame();
    void textsFit_data();
    void textsFit();
    void tabOrderWalksTheElevenControls();
    void readOnlyBoxesSelectAndCopyButTakeNoTyping();
    void runAndStop();
    void unsavedDatDirectoryIsUsedByThePass();
    void startTimeAndValuesFollowTheLocale_data();
    void startTimeAndValuesFollowTheLocale();
    void timersTickWhileRunningAndClockFreezesAfterStop();
    void theWindowKeepsPaintingDuringTheSettleWait();
    void closingDuringTheSettleWaitWritesNothing();
    void aWatchersPassRepaintsOnce_data();
    void aWatchersPassRepaintsOnce();
    void boxesNotSetByAFailedPassAreMarkedOlder();
    void theStaleAlarmMarksTheBoxesUntilTheNextReading();
    void statusMessagesKeepTheirReasonWhenShortened_data();
    void statusMessagesKeepTheirReasonWhenShortened();
    void saveParmReportsEachRejectedField();
    void saveParmSaysWhatItSaved_data();
    void saveParmSaysWhatItSaved();
    void saveParmMessageBoxShowsAndCopies();
    void displayCheck_data();
    void displayCheck();

private:
    // With the system's separator, as Tovu writes paths (on Windows: \).
    QString path(const QString& name) const { return QDir::toNativeSeparators(dir_->filePath(name)); }
    // mkpath also creates missing parents and accepts a folder that is already there, so tests can
    // ask for the same folder repeatedly, as startUp does after a row named it. The returned path
    // has native separators, ready to be compared with what the window shows.
    QString make_dir(const QString& name) const {
        QDir(dir_->path()).mkpath(name);
        return path(name);
    }
    // The Meas.dat folder to create for a row: `dir` itself, or its parent when it is to be missing.
    static QString deep_or(const QString& dir) { return dir.endsWith("/none") ? dir.chopped(5) : dir; }
    // A Tovu.bin pointing at fresh meas/ and dat/ folders; meas/Meas.txt holds `reading`.
    void make_settings(const QByteArray& reading, int idle = 1500) {
        // Both folders are created while the arguments are evaluated, so meas/ exists by the time
        // Meas.txt is written into it. Call this before constructing the window.
        write_parm(parm(make_dir("meas"), make_dir("dat"), idle, 120));
        write_file(path("meas/Meas.txt"), reading);
    }

    // Destroying the QTemporaryDir deletes the folder and its contents. Holding it by pointer lets
    // init() make a new one per test and cleanup() choose the moment of deletion.
    std::unique_ptr<QTemporaryDir> dir_;
    // The directory the program was started in, to which cleanup() returns after each test.
    QString previous_dir_;
    // Pinned so that decimal points and month names in the expected texts, "001.500" or "Dec05",
    // do not depend on the machine's language.
    const QLocale locale_{QLocale::English, QLocale::UnitedStates};
};

// Taken here, before the first init() changes the current directory. Taken later it would name a
// temporary folder that is about to be deleted.
void FrmTovuTest::initTestCase() { previous_dir_ = QDir::currentPath(); }

// The locale is set again each time because startTimeAndValuesFollowTheLocale changes the default
// and leaves it changed. Making the new folder current matters because Tovu.bin is written and
// read by relative name.
void FrmTovuTest::init() {
    QLocale::setDefault(locale_);
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir::setCurrent(dir_->path()));
}

// The order matters: the process leaves the folder before it is deleted. Windows refuses to remove
// a directory that is some process's current one, and elsewhere the next test would start in a
// directory that no longer exists.
void FrmTovuTest::cleanup() {
    QDir::setCurrent(previous_dir_);
    dir_.reset();
}

void FrmTovuTest::startUp_data() {
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QString>("measDir");  // folder under the test directory; empty: never set
    QTest::addColumn<QString>("datDir");
    QTest::addColumn<int>("idle");
    QTest::addColumn<int>("sampling");
    QTest::addColumn<QStringList>("boxes");  // @cwd, @meas and @dat stand for those paths
    QTest::addColumn<QString>("status");     // after the time; empty: the status line is empty

    const QString not_set = tovu::kDirectoryNotSet;
    // Without a file, both folders are expected to be the current directory, with 1500 and 120 for
    // the numbers, and the status line says that there are no settings yet.
    QTest::newRow("no settings file") << false << ""
                                      << "" << 0 << 0 << QStringList{"@cwd", "@cwd", "1500", "120"}
                                      << QString(tovu::kNoSettingsYet);
    QTest::newRow("settings file") << true << "meas"
                                   << "dat" << 2500 << 300 << QStringList{"@meas", "@dat", "2500", "300"} << QString();
    // A file whose directories were never set is not the same as no file: the folder boxes stay
    // empty instead of falling back to the current directory, and a stored Sampling of 0 is shown
    // as it is.
    QTest::newRow("directory fields never set") << true << ""
                                                << "" << 1500 << 0 << QStringList{"", "", "1500", "0"} << not_set;
}

// Checks the window as constructed, without showing it or clicking anything. The bait readings lie
// both in the settings' folder and in the current directory, so a pass started by mistake would
// leave a Meas.dat in one of the two places checked at the end.
void FrmTovuTest::startUp() {
    QFETCH(bool, hasFile);
    QFETCH(QString, measDir);
    QFETCH(QString, datDir);
    QFETCH(int, idle);
    QFETCH(int, sampling);
    QFETCH(QStringList, boxes);
    QFETCH(QString, status);

    // A good reading in reach of a pass: none may run at start-up.
    const QString meas = make_dir("meas");
    const QString dat = make_dir("dat");
    write_file(path("meas/Meas.txt"), "1,1234567890,5\n");
    write_file(path("Meas.txt"), "1,1234567890,5\n");
    tovu::ParmRecord expected;
    // measDir and datDir serve only as flags here: non-empty means the real folder made above,
    // empty means the field stays unset in the record.
    if (hasFile) {
        expected = parm(measDir.isEmpty() ? QString() : meas, datDir.isEmpty() ? QString() : dat, idle, sampling);
        write_parm(expected);
    }
    // The temporary directory's name is known only at run time, so the rows carry placeholders
    // that are replaced just before the comparison.
    boxes.replaceInStrings("@cwd", QDir::toNativeSeparators(dir_->path()))
        .replaceInStrings("@meas", meas)
        .replaceInStrings("@dat", dat);

    FakeWorld world;
    frmTovu w(world.seams());

    QCOMPARE(w.windowTitle(), "Tovu " + QDir::toNativeSeparators(dir_->path()));
    QCOMPARE(texts({w.txtPathMeas, w.txtPathDat, w.txtIdle, w.txtSampling}), boxes);
    // The address boxes and Idle show their whole text in their tool tips, also once typed in.
    for (QLineEdit* box : {w.txtPathMeas, w.txtPathDat, w.txtIdle}) QCOMPARE(box->toolTip(), box->text());
    w.txtPathDat->setText("/a/long/directory/typed/in");
    QCOMPARE(w.txtPathDat->toolTip(), "/a/long/directory/typed/in");
    // Date and value boxes must be empty, not zero, until a first reading has been taken.
    QCOMPARE(texts({w.txtDate, w.txtM[0], w.txtM[1], w.txtM[2], w.txtM[3]}), QStringList(5, QString()));
    QCOMPARE(w.cmdRun->text(), "Run");
    QCOMPARE(w.lblClock->text(), "Time");
    QCOMPARE(w.lblStartTime->text(), "Start");
    QVERIFY(!w.tmrSampling->isActive());
    QVERIFY(!w.tmrClock->isActive());
    // Without a Meas.txt directory it says at once what to do.
    QCOMPARE(w.statusLine->text(), status.isEmpty() ? QString() : clock_text(world.now) + ' ' + status);
    QVERIFY(!QFile::exists(path("dat/Meas.dat")));
    QVERIFY(!QFile::exists(path("Meas.dat")));
    // Meas.txt's modification time must not have been asked for either, so the watcher has done
    // nothing yet.
    QVERIFY(world.time_lookups.empty());
}

// Each row is named after the control's object name, and the test uses that name to find the
// control. Renaming a control in the window therefore means renaming its row. The three lambdas
// fill in the columns that do not apply to their kind of control.
void FrmTovuTest::controls_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");     // for labels and buttons: the text at creation
    QTest::addColumn<QString>("caption");  // for boxes: the label that names them
    QTest::addColumn<bool>("readOnly");

    const auto label = [](const char* name, QRect place, const char* text) {
        QTest::newRow(name) << "QLabel" << place << text << QString() << false;
    };
    const auto box = [](const char* name, QRect place, const char* caption, bool read_only) {
        QTest::newRow(name) << "QLineEdit" << place << QString() << caption << read_only;
    };
    const auto button = [](const char* name, QRect place, const char* text) {
        QTest::newRow(name) << "QPushButton" << place << text << QString() << false;
    };
    label("lblClock", {3, 0, 57, 14}, "Time");
    label("lblIdle", {70, 0, 25, 14}, "Idle");
    label("lblSampling", {107, 0, 46, 17}, "Sampling");
    button("cmdRun", {230, 3, 63, 30}, "Run");
    box("txtIdle", {70, 13, 33, 19}, "lblIdle", false);
    box("txtSampling", {107, 13, 41, 19}, "lblSampling", false);
    button("cmdSave", {155, 12, 70, 21}, "Save PARM");
    label("lblStartTime", {3, 16, 87, 14}, "Start");
    label("lblTime", {3, 37, 37, 14}, "Time");
    label("lblM0", {40, 37, 53, 14}, "Meas1");
    label("lblM1", {103, 37, 53, 14}, "Meas2");
    label("lblM2", {167, 37, 53, 14}, "Meas3");
    label("lblM3", {230, 37, 53, 14}, "Meas4");
    box("txtDate", {3, 50, 33, 19}, "lblTime", true);
    box("txtM0", {40, 50, 60, 19}, "lblM0", true);
    box("txtM1", {103, 50, 60, 19}, "lblM1", true);
    box("txtM2", {167, 50, 60, 19}, "lblM2", true);
    box("txtM3", {230, 50, 60, 19}, "lblM3", true);
    label("lblPathDat", {3, 73, 133, 14}, "Address for Meas.dat");
    label("lblPath", {150, 73, 133, 14}, "Address for Meas.txt");
    box("txtPathDat", {3, 87, 143, 19}, "lblPathDat", false);
    box("txtPathMeas", {150, 87, 143, 19}, "lblPath", false);
}

void FrmTovuTest::controls() {
    QFETCH(QString, kind);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QFETCH(bool, readOnly);

    FakeWorld world;
    frmTovu w(world.seams());
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    auto* control = w.findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    // The class name must match exactly, whereas the casts below would also accept a subclass.
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    QCOMPARE(control->geometry(), place);
    if (kind == "QLabel") {
        QCOMPARE(qobject_cast<QLabel*>(control)->text(), text);
        QCOMPARE(control->focusPolicy(), Qt::NoFocus);
    } else if (kind == "QPushButton") {
        QCOMPARE(qobject_cast<QPushButton*>(control)->text(), text);
        QCOMPARE(control->focusPolicy(), Qt::StrongFocus);
    } else {
        auto* box = qobject_cast<QLineEdit*>(control);
        QCOMPARE(box->isReadOnly(), readOnly);
        QCOMPARE(box->focusPolicy(), Qt::StrongFocus);
        auto* label = w.findChild<QLabel*>(caption);
        QVERIFY2(label, qPrintable(caption));
        // The label must be the box's buddy, and its text must also be the box's accessible name,
        // so a screen reader announces the read-only value boxes by the caption seen above them.
        QCOMPARE(label->buddy(), control);
        QCOMPARE(box->accessibleName(), label->text());
    }
    // The arrays hold the controls of their index.
    for (std::size_t i = 0; i < 4; ++i) {
        // The passes fill the boxes by index, so a swapped array entry would put a value under the
        // wrong caption even though each control sits in its right place.
        QCOMPARE(w.txtM[i]->objectName(), QStringLiteral("txtM%1").arg(i));
        QCOMPARE(w.lblM[i]->objectName(), QStringLiteral("lblM%1").arg(i));
    }
}

// The frame is checked with its own parts: the status line starts at y = 113, directly below the
// controls, and the trend strip's height is added below it. The status line's height comes from
// the window because it is not a fixed number here.
void FrmTovuTest::windowFrame() {
    FakeWorld world;
    frmTovu w(world.seams());
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w.pos(), QPoint(83, 138));
    const int status_height = w.statusLine->height();
    QVERIFY(status_height > 0);
    QCOMPARE(w.minimumSize(), QSize(295, 113 + status_height + TrendStrip::kHeight));
    // Equal minimum and maximum sizes are what makes the window impossible to resize, in line with
    // the missing maximize button.
    QCOMPARE(w.maximumSize(), w.minimumSize());
    QCOMPARE(w.statusLine->geometry(), QRect(0, 113, 295, status_height));
    QCOMPARE(w.statusLine->focusPolicy(), Qt::NoFocus);
    // The icon's files are built in: the desktop icon's 16, 32 and 48 pixel sizes.
    const QList<QSize> icon_sizes = {{16, 16}, {32, 32}, {48, 48}};
    QList<QSize> sizes = w.windowIcon().availableSizes();
    // Sorted by width so that the comparison does not depend on the order in which the icon lists
    // its sizes.
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    QCOMPARE(sizes, icon_sizes);
    QCOMPARE(w.windowIcon().pixmap(QSize(48, 48)).size(), QSize(48, 48));
    // Nothing else takes focus.
    QStringList focusable;
    // This walks all descendants, including those without an object name. An unnamed widget that
    // accepts focus would add an empty string to the list and fail the comparison, which is how a
    // new control missing from the tab order gets noticed.
    for (const QWidget* child : w.findChildren<QWidget*>())
        if (child->focusPolicy() != Qt::NoFocus) focusable << child->objectName();
    focusable.sort();
    QCOMPARE(focusable, QStringList({"cmdRun", "cmdSave", "txtDate", "txtIdle", "txtM0", "txtM1", "txtM2", "txtM3",
                                     "txtPathDat", "txtPathMeas", "txtSampling"}));
}

// The texts are ones a control has to hold in use, not just at creation: cmdRun is measured with
// "Stop", its caption while running, and the value boxes with a sign or four digits before the
// point.
void FrmTovuTest::textsFit_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    const std::pair<const char*, const char*> rows[] = {
        {"lblSampling", "Sampling"},
        {"lblIdle", "Idle"},
        {"cmdSave", "Save PARM"},
        {"cmdRun", "Stop"},
        {"txtIdle", "1500"},
        {"txtSampling", "3000"},
        {"txtM1", "-002.500"},
        {"txtM0", "1234.500"},
        {"txtDate", "7890"},
        {"lblPathDat", "Address for Meas.dat"},
        {"lblPath", "Address for Meas.txt"},
        {"lblClock", "23:59:59"},
        {"lblStartTime", "23:59 Sep30"},
        {"lblM3", "Meas4"},
    };
    for (const auto& [control, text] : rows)
        QTest::addRow("%s %s", control, text) << QString::fromLatin1(control) << QString::fromLatin1(text);
}

void FrmTovuTest::textsFit() {
    QFETCH(QString, control);
    QFETCH(QString, text);
    FakeWorld world;
    frmTovu w(world.seams());
    auto* widget = w.findChild<QWidget*>(control);
    QVERIFY(widget);
    // The text is measured with the control's own font and is not put into the control, so this
    // works without showing the window or running a pass.
    int needed = widget->fontMetrics().horizontalAdvance(text);
#ifdef _WIN32
    // Qt's offscreen platform draws Tahoma with FreeType, up to 2 px wider than Windows draws it:
    // under Wine's windows platform the same text is whole (scripts/windows-program.sh's screenshot).
    needed -= 2;
#endif
    QVERIFY2(needed <= text_room(widget),
             qPrintable(QStringLiteral("%1 px needed, %2 px room").arg(needed).arg(text_room(widget))));
    QVERIFY(widget->fontMetrics().height() <= widget->height());
}

// Focus starts in txtPathMeas, which is the last name in the list, so eleven Tabs go once round
// and end where they began. One Backtab from there must lead to the name before it, txtSampling,
// which shows that the chain works backwards too.
void FrmTovuTest::tabOrderWalksTheElevenControls() {
    FakeWorld world;
    frmTovu w(world.seams());
    w.show();
    // Until the window is active there is no focus widget, and the key presses below would have no
    // target.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), w.txtPathMeas);

    const QStringList order = {"txtDate", "cmdRun",  "txtPathDat", "txtM0",       "txtM1",      "txtM2",
                               "txtM3",   "cmdSave", "txtIdle",    "txtSampling", "txtPathMeas"};
    QStringList walked;
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(walked, order);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), w.txtSampling);
}

void FrmTovuTest::readOnlyBoxesSelectAndCopyButTakeNoTyping() {
    make_settings("4,1234567890,1,2,3,4\n");
    FakeWorld world;
    frmTovu w(world.seams());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The pass fills the boxes first, since an empty box would pass the typing and copying checks
    // without proving anything. For this reading the three boxes hold "7890", "001.000" and
    // "004.000".
    w.cmdRun_Click();

    for (QLineEdit* box : {w.txtDate, w.txtM[0], w.txtM[3]}) {
        const QString before = box->text();
        QVERIFY(!before.isEmpty());
        box->setFocus();
        QCOMPARE(QApplication::focusWidget(), box);
        QTest::keyClicks(box, "9");
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(box->text(), before);
        // Cleared for each box, so that text copied from the previous one cannot make this check
        // pass.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(box->selectedText(), before);
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), before);
    }
}

// One press of cmdRun starts and the next one stops, and each makes a pass of its own. The test
// follows both: the controls' state, the bytes in Meas.dat, the boxes, and the start time, which
// stays that of Run.
void FrmTovuTest::runAndStop() {
    make_settings("2,1234567890,1.5,2.25\n");
    FakeWorld world;
    world.now = local_time(2024, 12, 5, 9, 7, 3);
    frmTovu w(world.seams());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    struct State {
        const char* caption;
        bool stopped;
    };
    // While running, the settings boxes and Save PARM are disabled and both timers are active;
    // when stopped it is the reverse. The intervals are the same in both states. A failed check
    // returns from the lambda only, so the test goes on with its next line.
    const auto check_state = [&w](State s) {
        QCOMPARE(w.cmdRun->text(), s.caption);
        for (QWidget* control :
             std::initializer_list<QWidget*>{w.txtPathMeas, w.txtPathDat, w.txtIdle, w.txtSampling, w.cmdSave})
            QVERIFY2(control->isEnabled() == s.stopped, qPrintable(control->objectName()));
        QCOMPARE(w.tmrSampling->isActive(), !s.stopped);
        QCOMPARE(w.tmrClock->isActive(), !s.stopped);
        QCOMPARE(w.tmrSampling->interval(), 2000);
        QCOMPARE(w.tmrClock->interval(), 500);
    };
    const QString dat = path("dat/Meas.dat");

    QTest::mouseClick(w.cmdRun, Qt::LeftButton);
    check_state({"Stop", false});
    QCOMPARE(read_file(dat).value_or("<missing>"), meas_bytes(2, 1234567890, {1.5f, 2.25f, 0, 0}));
    // The date box shows the last four digits of the stamp: 1234567890 gives "7890".
    QCOMPARE(w.txtDate->text(), "7890");
    // Values have three digits before the point and three after it. The count is 2, so the third
    // and fourth boxes stay empty, although Meas.dat stores 0 for them.
    QCOMPARE(texts({w.txtM[0], w.txtM[1], w.txtM[2], w.txtM[3]}), QStringList({"001.500", "002.250", "", ""}));
    QCOMPARE(w.lblStartTime->text(), "09:07 Dec05");
    QCOMPARE(w.statusLine->text(), "09:07:03 Reading transferred to " + dat);

    write_file(path("meas/Meas.txt"), "1,1234567891,-2.5\n");
    // Removing the file proves that Stop's own pass writes it again; otherwise the one from Run
    // could be mistaken for it.
    QVERIFY(QFile::remove(dat));
    // 09:07:03 plus 90 s is 09:08:33, the time expected in the status line, while the start label
    // must still say 09:07.
    world.now += 90s;
    QTest::mouseClick(w.cmdRun, Qt::LeftButton);
    check_state({"Run", true});
    QCOMPARE(read_file(dat).value_or("<missing>"), meas_bytes(1, 1234567891, {-2.5f, 0, 0, 0}));
    QCOMPARE(texts({w.txtM[0], w.txtM[1], w.txtM[2], w.txtM[3]}), QStringList({"-002.500", "", "", ""}));
    QCOMPARE(w.lblStartTime->text(), "09:07 Dec05");
    QCOMPARE(w.statusLine->text(), "09:08:33 Reading transferred to " + dat);

    // The button's passes neither wait nor look at Meas.txt's time.
    QVERIFY(world.waits.empty());
    QVERIFY(world.time_lookups.empty());
}

// Of the four settings typed into the boxes but not saved, only the Meas.dat folder has an effect.
// The two readings differ in their value, 7 in the saved folder and 8 in the typed one, so the
// bytes written tell which Meas.txt was read.
void FrmTovuTest::unsavedDatDirectoryIsUsedByThePass() {
    make_settings("1,1234567890,7\n", 250);
    const QString other_meas = make_dir("other-meas");
    const QString other_dat = make_dir("other-dat");
    write_file(other_meas + "/Meas.txt", "1,1234567890,8\n");
    FakeWorld world;
    world.file_time = tovu::FileTime{1'700'000'000s};
    frmTovu w(world.seams());

    // Typed, not saved: only the Meas.dat folder is taken from its box.
    w.txtPathMeas->setText(other_meas);
    // The blanks around the folder must be trimmed by the pass; with them the path would not lead
    // to the folder made above.
    w.txtPathDat->setText("  " + other_dat + " ");
    w.txtIdle->setText("9999");
    w.cmdRun_Click();
    QCOMPARE(read_file(other_dat + "/Meas.dat").value_or("<missing>"), meas_bytes(1, 1234567890, {7, 0, 0, 0}));
    QVERIFY(!QFile::exists(path("dat/Meas.dat")));
    QVERIFY(w.statusLine->text().endsWith("Reading transferred to " + path("other-dat/Meas.dat")));

    QVERIFY(QFile::remove(other_dat + "/Meas.dat"));
    world.tick(w);  // the tick's look, and the look at the end of the wait
    QCOMPARE(world.time_lookups, std::vector<std::string>(2, utf8(path("meas/Meas.txt"))));
    // The wait is the 250 ms from Tovu.bin and not the 9999 typed into the box.
    QCOMPARE(world.waits, std::vector<std::chrono::milliseconds>{250ms});
    QCOMPARE(read_file(other_dat + "/Meas.dat").value_or("<missing>"), meas_bytes(1, 1234567890, {7, 0, 0, 0}));
}

void FrmTovuTest::startTimeAndValuesFollowTheLocale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("startTime");
    QTest::addColumn<QString>("value");

    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "09:07 Dec05"
                             << "012.500";
    const QLocale german(QLocale::German, QLocale::Germany);
    // The month name is taken from QLocale because its abbreviation for German depends on the
    // locale data Qt uses. The comma in the value is written out, as that is what the test is
    // about.
    QTest::newRow("German") << german << "09:07 " + german.monthName(12, QLocale::ShortFormat) + "05"
                            << "012,500";
}

void FrmTovuTest::startTimeAndValuesFollowTheLocale() {
    QFETCH(QLocale, locale);
    QFETCH(QString, startTime);
    QFETCH(QString, value);
    // Set before the window is constructed, as it would be in a real start. The next init() puts
    // the pinned locale back.
    QLocale::setDefault(locale);
    make_settings("1,1234567890,12.5\n");
    FakeWorld world;
    world.now = local_time(2024, 12, 5, 9, 7, 3);
    frmTovu w(world.seams());

    w.cmdRun_Click();
    QCOMPARE(w.lblStartTime->text(), startTime);
    QCOMPARE(w.txtM[0]->text(), value);
    w.tmrClock_Timer();
    QCOMPARE(w.lblClock->text(), "09:07:03");
}

// The other tests mostly call the timer handlers directly; here the real timers must reach them
// through the event loop. The time shown still comes from the test's clock, so the label changes
// only after the clock has been moved.
void FrmTovuTest::timersTickWhileRunningAndClockFreezesAfterStop() {
    make_settings("1,1234567890,12.5\n");
    FakeWorld world;
    world.now = local_time(2024, 3, 15, 23, 59, 58);
    world.file_time = tovu::FileTime{1'700'000'000s};
    frmTovu w(world.seams());

    w.cmdRun_Click();  // the clock shows the time at once
    QCOMPARE(w.lblClock->text(), "23:59:58");
    world.now += 1s;
    // Keeps processing events until the label changes or the macro's time limit runs out. A plain
    // comparison would come too early, since the clock timer fires every 500 ms.
    QTRY_COMPARE(w.lblClock->text(), "23:59:59");
    // The watcher's timer drives its tick (shortened here so the test need not wait 2 s).
    w.tmrSampling->setInterval(20);
    QTRY_VERIFY(!world.time_lookups.empty());

    w.cmdRun_Click();
    // Counted after Stop, because the number of ticks that came before it depends on how fast the
    // machine is.
    const auto lookups = world.time_lookups.size();
    world.now += 60s;
    // 700 ms is longer than the clock's 500 ms interval and many times the watcher's 20 ms, so a
    // timer left running would fire in this time. The clock would then show 00:00:59, a minute
    // after the frozen text.
    QTest::qWait(700);
    QCOMPARE(w.lblClock->text(), "23:59:59");
    QCOMPARE(world.time_lookups.size(), lookups);
}

// The settle wait runs on the window's timer: the clock goes on and the status line counts down,
// a second tick starts nothing, and Stop pressed meanwhile stops at once: the wait is dropped and
// Stop's own pass reads the file. Run after that starts afresh.
void FrmTovuTest::theWindowKeepsPaintingDuringTheSettleWait() {
    make_settings("1,1234567890,7\n", 5000);
    const QString dat = path("dat/Meas.dat");
    FakeWorld world;
    world.now = local_time(2024, 3, 15, 14, 0, 0);
    world.file_time = tovu::FileTime{1'700'000'000s};
    frmTovu w(world.seams());
    w.cmdRun_Click();
    // Run's pass has just written this file. With it gone, its absence during the wait shows that
    // nothing has been written yet.
    QVERIFY(QFile::remove(dat));

    w.tmrSampling_Timer();
    QVERIFY(w.tmrSettle->isActive());
    QCOMPARE(w.tmrSettle->interval(), 5000);
    QCOMPARE(w.statusLine->text(), "14:00:00 Waiting 5 s for Meas.txt to settle");
    // Two of the five seconds pass on the test's clock, so the clock handler must both show
    // 14:00:02 and count the message down to 3 s.
    world.now += 2s;
    w.tmrClock_Timer();
    QCOMPARE(w.lblClock->text(), "14:00:02");
    QCOMPARE(w.statusLine->text(), "14:00:02 Waiting 3 s for Meas.txt to settle");
    w.tmrSampling_Timer();  // a tick during the wait starts nothing
    // The one lookup is that of the first tick; the tick made during the wait must not add a
    // second.
    QCOMPARE(world.time_lookups.size(), std::size_t{1});
    QVERIFY(!QFile::exists(dat));
    w.tmrSettle->stop();  // the settle timer coming early: armed again for the rest of the wait
    w.tmrSettle_Timer();
    QVERIFY(w.tmrSettle->isActive());
    // The rest is worked out from the steady clock: 5000 ms less the 2 s that have passed. A
    // handler that trusted the timer's firing alone would read Meas.txt too early.
    QCOMPARE(w.tmrSettle->interval(), 3000);
    QVERIFY(!QFile::exists(dat));

    w.cmdRun_Click();  // Stop, clicked during the wait
    QVERIFY(!w.tmrSettle->isActive());
    QCOMPARE(w.cmdRun->text(), QString("Run"));
    QVERIFY(!w.tmrSampling->isActive());
    QVERIFY(w.cmdSave->isEnabled());
    QCOMPARE(read_file(dat).value_or("<missing>"), meas_bytes(1, 1234567890, {7, 0, 0, 0}));
    QCOMPARE(w.statusLine->text(), "14:00:02 Reading transferred to " + dat);
    // The tick's pass never ran.
    QVERIFY(world.waits.empty());

    w.cmdRun_Click();  // Run: afresh, and the next tick acts on the file again
    world.tick(w);
    // The file's time has not changed since the dropped wait, yet the tick starts a full new wait
    // of 5 s. So Run must forget what the earlier ticks had seen.
    QCOMPARE(world.waits, std::vector<std::chrono::milliseconds>{5000ms});
}

// The real timer ends the wait with the tick's pass; closing the window during a wait writes nothing.
void FrmTovuTest::closingDuringTheSettleWaitWritesNothing() {
    // An idle time of 1 ms lets the real settle timer end the wait almost at once, so this test
    // needs no call of settle().
    make_settings("1,1234567890,7\n", 1);
    const QString dat = path("dat/Meas.dat");
    FakeWorld world;
    world.file_time = tovu::FileTime{1'700'000'000s};
    auto w = std::make_unique<frmTovu>(world.seams());
    w->cmdRun_Click();
    QVERIFY(QFile::remove(dat));
    w->tmrSampling_Timer();
    QVERIFY(w->tmrSettle->isActive());
    // The timer can fire only while events are processed, which begins in the next line. If the
    // test's clock still stood at the start of the wait by then, the handler would take the timer
    // as early and arm it again.
    world.now += 1s;  // the wait's time passes on the test's clock too
    QTRY_VERIFY(!w->tmrSettle->isActive());
    QCOMPARE(read_file(dat).value_or("<missing>"), meas_bytes(1, 1234567890, {7, 0, 0, 0}));

    // A second window on the same settings, this time destroyed in the middle of its wait.
    w = std::make_unique<frmTovu>(world.seams());
    w->cmdRun_Click();
    QVERIFY(QFile::remove(dat));
    w->tmrSampling_Timer();
    QVERIFY(w->tmrSettle->isActive());
    w.reset();  // closed: the window and its timers go
    // Twenty times the 1 ms wait, with events processed, so that a timer that outlived the window
    // would have had its chance to fire.
    QTest::qWait(20);
    QVERIFY(!QFile::exists(dat));
}

void FrmTovuTest::aWatchersPassRepaintsOnce_data() {
    QTest::addColumn<QByteArray>("reading");
    QTest::addColumn<QString>("value0");
    QTest::addColumn<bool>("transferred");

    QTest::newRow("transferred") << QByteArray("4,1234567890,12.5,0.75,101.25,-2.5\n") << "012.500" << true;
    // The first value is no number, so the pass fails after setting the date and first box. The
    // other boxes keep their former values and get marked, which is extra work that must not cause
    // extra painting.
    QTest::newRow("failed on a value, older boxes marked") << QByteArray("2,1111122222,abc,1\n") << "abc" << false;
}

// A watcher's pass sets the five boxes and the status line (and may mark boxes as older) all before
// the window paints: one update request, and no box painted twice.
void FrmTovuTest::aWatchersPassRepaintsOnce() {
    QFETCH(QByteArray, reading);
    QFETCH(QString, value0);
    QFETCH(bool, transferred);
    // The window starts with four values, so that in the failing row there are older values left
    // to mark.
    make_settings("4,1234500000,1,2,3,4\n");
    FakeWorld world;
    world.now = local_time(2024, 3, 15, 14, 0, 0);
    world.file_time = tovu::FileTime{1'700'000'000s};
    frmTovu w(world.seams());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.cmdRun_Click();
    w.tmrSampling->stop();  // the test makes the ticks, and the clock shows nothing new meanwhile
    w.tmrClock->stop();
    world.tick(w);          // the first pass fills every box
    w.cmdSave->setFocus();  // no text cursor blinks meanwhile
    // Lets paints still pending from showing the window, the first tick and the focus change
    // finish, so they are not counted below.
    QTest::qWait(100);

    // Paint events of each widget, and update requests of the window.
    struct Counter : QObject {
        // Installed on the application object, the filter sees the events of every widget, so the
        // counts are kept per receiving object. It returns false and so lets each event go on to
        // its receiver.
        std::map<QObject*, int> paints;
        int update_requests = 0;
        QObject* window = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints[watched];
            if (event->type() == QEvent::UpdateRequest && watched == window) ++update_requests;
            return false;
        }
    } counter;
    counter.window = &w;
    qApp->installEventFilter(&counter);
    world.now += 1s;  // so that the status line changes too
    // The modification time has to move along with the contents, since the watcher goes by that
    // time to tell a new reading from one already taken.
    world.file_time = *world.file_time + 60s;
    write_file(path("meas/Meas.txt"), reading);
    world.tick(w);
    QTest::qWait(100);
    // The counter is a local object, so it is removed before the checks, any of which may leave
    // the function.
    qApp->removeEventFilter(&counter);

    QCOMPARE(w.txtM[0]->text(), value0);
    QCOMPARE(w.statusLine->text().contains("Reading transferred"), transferred);
    // A single update request means that everything the pass changed was gathered into one
    // repaint. A repaint forced halfway, for example between the boxes and the status line, would
    // show up as a second one.
    QCOMPARE(counter.update_requests, 1);
    // These three change in both rows, so they must have been painted exactly once. For a widget
    // without any paint the map's operator[] gives 0, and the check fails.
    for (QWidget* changed : std::initializer_list<QWidget*>{w.txtDate, w.txtM[0], w.statusLine})
        QVERIFY2(counter.paints[changed] == 1, qPrintable(changed->objectName()));
    for (const auto& [painted, times] : counter.paints)
        QVERIFY2(times == 1, qPrintable(painted->objectName() + " was painted " + QString::number(times) + " times"));
}

// Three passes in a row: a full reading, one that fails at its first value, and a good one with a
// single value. Marks must appear on exactly the boxes the failed pass did not set, and vanish
// with the next good reading.
void FrmTovuTest::boxesNotSetByAFailedPassAreMarkedOlder() {
    make_settings("4,1234567890,1,2,3,4\n");
    FakeWorld world;
    world.now = local_time(2024, 3, 15, 9, 0, 0);
    frmTovu w(world.seams());
    const std::vector<QLineEdit*> boxes{w.txtDate, w.txtM[0], w.txtM[1], w.txtM[2], w.txtM[3]};
    // Each box as "older" (greyed, with a tool tip), "" (neither) or "half-marked".
    const auto older = [&] {
        // The mark has three parts: the "older" property, the grey text and the tool tip. They
        // must all be there or all be missing; a mix gives "half-marked", which no expected list
        // contains.
        QStringList marks;
        const QColor grey = w.palette().color(QPalette::Disabled, QPalette::Text);
        for (QLineEdit* box : boxes) {
            const bool marked = box->property("older").toBool();
            const bool greyed = box->palette().color(QPalette::Active, QPalette::Text) == grey;
            const bool tip = !box->toolTip().isEmpty();
            marks << (marked && greyed && tip ? "older" : !marked && !greyed && !tip ? "" : "half-marked");
        }
        return marks;
    };

    w.cmdRun_Click();
    QCOMPARE(older(), QStringList({"", "", "", "", ""}));

    world.now += 60s;
    write_file(path("meas/Meas.txt"), "2,1111122222,abc,1\n");
    w.cmdRun_Click();
    // The date and the text that failed are new, while the rest still shows the first reading. The
    // 1 after "abc" is not shown: the second box keeps 002.000.
    QCOMPARE(texts(boxes), QStringList({"2222", "abc", "002.000", "003.000", "004.000"}));
    QCOMPARE(older(), QStringList({"", "", "older", "older", "older"}));
    // The tip names the time of the pass that brought the value, 09:00:00, although the clock now
    // stands at 09:01:00.
    QCOMPARE(w.txtM[1]->toolTip(), QString("From the reading of 09:00:00"));

    world.now += 60s;
    write_file(path("meas/Meas.txt"), "1,1234567890,5\n");
    w.cmdRun_Click();
    // With a count of 1 three boxes get no value, but the pass succeeded, so none of them is
    // marked.
    QCOMPARE(older(), QStringList({"", "", "", "", ""}));
}

// With an idle time of 0 the ticks add nothing to the test's clock, so the ages in the messages
// are exactly the steps made here.
void FrmTovuTest::theStaleAlarmMarksTheBoxesUntilTheNextReading() {
    make_settings("4,1234567890,1,2,3,4\n", 0);
    FakeWorld world;
    world.now = local_time(2024, 3, 15, 9, 0, 0);
    world.file_time = tovu::FileTime{1'700'000'000s};
    tovu::WindowOptions options;
    options.stale_after = 10s;
    frmTovu w(world.seams(), options);
    const std::vector<QLineEdit*> boxes{w.txtDate, w.txtM[0], w.txtM[1], w.txtM[2], w.txtM[3]};
    const auto marked = [&] {
        QStringList out;
        for (QLineEdit* box : boxes) out << (box->property("older").toBool() ? box->toolTip() : QString());
        return out;
    };
    w.cmdRun_Click();
    world.tick(w);
    QCOMPARE(marked(), QStringList(5, QString()));

    // Fourteen seconds without a change to Meas.txt exceed the limit of 10 s, so the tick must
    // mark all five boxes and give the age as 14 s. The values stay readable, with the time of
    // their reading as tool tip.
    world.now += 14s;
    world.tick(w);
    QCOMPARE(marked(), QStringList(5, "From the reading of 09:00:00"));
    QVERIFY(w.statusLine->text().startsWith("09:00:14 No new reading for 14 s: Meas.txt last changed "));

    world.now += 2s;
    // New contents with a new modification time count as a new reading and clear the alarm in the
    // same tick.
    world.file_time = *world.file_time + 60s;
    write_file(path("meas/Meas.txt"), "4,1234567891,5,6,7,8\n");
    world.tick(w);
    QCOMPARE(marked(), QStringList(5, QString()));
    QCOMPARE(w.txtM[0]->text(), "005.000");
}

void FrmTovuTest::statusMessagesKeepTheirReasonWhenShortened_data() {
    QTest::addColumn<QString>("measDir");     // under the test directory
    QTest::addColumn<QByteArray>("reading");  // Meas.txt; empty: none
    QTest::addColumn<QString>("datDir");
    QTest::addColumn<QString>("reason");  // the message before the path
    QTest::addColumn<QString>("file");    // the path's last part

    // A long folder name and sixty x's make the path too wide for the status line, so each row
    // forces it to be shortened.
    const QString deep = QStringLiteral("a-rather-long-folder-name-for-the-measurements/") + QString(60, 'x');
#ifdef _WIN32
    // The system's texts: no such file in a folder, no such folder, a folder opened as a file.
    const auto text = [](tovu::platform::ErrorCode code) {
        return QString::fromStdString(tovu::platform::error_text(code));
    };
    const QString no_file = text(ERROR_FILE_NOT_FOUND), no_folder = text(ERROR_PATH_NOT_FOUND);
    const QString a_folder = text(ERROR_ACCESS_DENIED);
#else
    const QString no_file = "No such file or directory", no_folder = no_file, a_folder = "not a regular file";
#endif
    QTest::newRow("missing") << deep << QByteArray() << "dat"
                             << "Meas.txt not found (" + no_file + "): "
                             << "/Meas.txt";
    // The ending "/dir" tells the test to create a folder called Meas.txt, so opening it fails for
    // a reason other than a missing file.
    QTest::newRow("not a regular file") << deep + "/dir" << QByteArray() << "dat"
                                        << "Cannot read Meas.txt (" + a_folder + "): "
                                        << "/Meas.txt";
    QTest::newRow("count out of range") << deep << QByteArray("7,1,1\n") << "dat"
                                        << "The count is outside 0 to 4: 7, field 1 of "
                                        << "/Meas.txt";
    // Fields are numbered from 1 and include the count and the stamp, so value 2 is field 4.
    QTest::newRow("value not a number") << deep << QByteArray("2,1234567890,1.5,abc\n") << "dat"
                                        << "Value 2 is not a number: \"abc\", field 4 of "
                                        << "/Meas.txt";
    // The ending "/none" names a folder that must not exist; only its parent is created.
    QTest::newRow("Meas.dat directory missing") << "meas" << QByteArray("1,1234567890,1\n") << deep + "/none"
                                                << "Cannot write Meas.dat (" + no_folder + "): "
                                                << "/Meas.dat";
    QTest::newRow("success") << "meas" << QByteArray("1,1234567890,1\n") << deep << "Reading transferred to "
                             << "/Meas.dat";
}

void FrmTovuTest::statusMessagesKeepTheirReasonWhenShortened() {
    QFETCH(QString, measDir);
    QFETCH(QByteArray, reading);
    QFETCH(QString, datDir);
    QFETCH(QString, reason);
    QFETCH(QString, file);
    // The files are arranged by the endings in the row: a folder in place of Meas.txt for "/dir",
    // no Meas.txt for an empty reading, and no target folder for "/none". For example, deep_or
    // turns "x/none" into "x" before the folder is made.
    make_dir(measDir);
    make_dir(deep_or(datDir));
    if (measDir.endsWith("/dir")) make_dir(measDir + "/Meas.txt");
    if (!reading.isEmpty()) write_file(path(measDir + "/Meas.txt"), reading);
    if (datDir.endsWith("/none")) QDir(path(datDir)).removeRecursively();
    // The settings always name the short "dat" folder; the row's own folder is typed into the box
    // below, which the pass uses.
    write_parm(parm(path(measDir), path("dat"), 1500, 120));
    FakeWorld world;
    world.now = local_time(2024, 3, 15, 9, 0, 0);
    frmTovu w(world.seams());
    w.txtPathDat->setText(path(datDir));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    w.cmdRun_Click();
    // The file named in the row tells which of the two folders the message is about.
    const QString full_path = path((file == "/Meas.txt" ? measDir : datDir) + file);
    // text() must keep the whole message, as the tool tip does; shortening applies to the painted
    // lines only.
    QCOMPARE(w.statusLine->text(), "09:00:00 " + reason + full_path);
    QCOMPARE(w.statusLine->toolTip(), w.statusLine->text());
    // The line as painted: the reason whole, the path shortened in the middle, the file name kept.
    const QStringList lines = w.statusLine->shown_lines();
    QVERIFY2(lines.size() <= 2, qPrintable(lines.join(" | ")));
    const QString shown = lines.join(' ');
    QVERIFY2(shown.startsWith("09:00:00 " + reason), qPrintable(shown));
    // U+2026 is the ellipsis, the sign that part of the path was left out. Together with the
    // checks around it, this pins the cut to the middle of the path, after the reason and before
    // the file name.
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY2(shown.endsWith(QDir::toNativeSeparators(file)), qPrintable(shown));
    const QFontMetrics metrics = w.statusLine->fontMetrics();
    for (const QString& line : lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= w.statusLine->contentsRect().width() - 6, qPrintable(line));
}

// Three fields are wrong and one is right. Each wrong field gets its own message, in the order of
// the boxes, and the right one is still saved.
void FrmTovuTest::saveParmReportsEachRejectedField() {
    make_settings("");
    FakeWorld world;
    frmTovu w(world.seams());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // The blanks around both folders must be trimmed: the message shows the path without them, and
    // the record below holds the plain folder.
    w.txtPathMeas->setText(" /no/such/meas ");
    w.txtPathDat->setText("  " + path("dat") + " ");
    w.txtIdle->setText("0");
    w.txtSampling->setText("3001");
    QTest::mouseClick(w.cmdSave, Qt::LeftButton);

    QCOMPARE(world.messages, (std::vector<std::string>{"Not found directory for Meas.txt\r\n/no/such/meas",
                                                       "Ilegal number: 0", "Ilegal number: 3001"}));
    const auto saved = read_file("Tovu.bin");
    QVERIFY(saved.has_value());
    // Must come before the decoding: the span below is given a length of 774 whatever the file
    // holds, and a failed comparison leaves the test before it can read past the end.
    QCOMPARE(saved->size(), 774);
    const auto record = tovu::decode_parm(std::span(reinterpret_cast<const unsigned char*>(saved->data()), 774));
    // Rejected fields are stored as not set or 0. The 1500 and 120 from the earlier Tovu.bin are
    // not carried over.
    QVERIFY(record == parm(QString(), path("dat"), 0, 0));
    QVERIFY(
        w.statusLine->text().endsWith(" Meas.txt folder must be an existing folder; not saved: /no/such/meas; also not "
                                      "saved: Idle, Sampling; 1 of 4 saved"));
}

// A Tovu.bin of 6 bytes, one of them a NUL: the status line names the file and what to do, in one
// printable line.
void FrmTovuTest::aDamagedSettingsFileIsNamed() {
    // The length is given because the NUL would otherwise end the text at five bytes. Counted from
    // 1, the NUL is byte 6, as the message says.
    write_file(QStringLiteral("Tovu.bin"), QByteArray("hello\0", 6));
    FakeWorld world;
    world.now = local_time(2024, 3, 15, 9, 0, 0);
    frmTovu w(world.seams());
    const QString text = w.statusLine->text();
    QVERIFY2(text.startsWith("09:00:00 Tovu.bin is damaged (it holds 6 bytes, not 774; the Meas.txt directory holds "
                             "a NUL character at byte 6): check the settings, save them again"),
             qPrintable(text));
    QVERIFY2(text.endsWith(path("Tovu.bin")), qPrintable(text));
    // The NUL itself, or a line break, must not get into the one-line message; it may only be
    // described.
    for (const QChar c : text) QVERIFY2(c.isPrint(), qPrintable(text));
}

void FrmTovuTest::saveParmSaysWhatItSaved_data() {
    QTest::addColumn<QStringList>("boxes");  // @dir stands for the test directory
    QTest::addColumn<QString>("status");     // after the time; @bin stands for Tovu.bin's path

    QTest::newRow("all saved") << QStringList{"@dir", "@dir", "1500", "120"}
                               << "Settings saved in @bin; they take effect when Tovu starts again";
    // The first rejected field is given with its reason and path, and the others only by name, so
    // the message stays short even when everything is wrong.
    QTest::newRow("none saved") << QStringList{"/no/such", "/no/such", "0", "1"}
                                << "Meas.txt folder must be an existing folder; not saved: /no/such; also not saved: "
                                   "Meas.dat folder, Idle, Sampling; nothing saved";
}

void FrmTovuTest::saveParmSaysWhatItSaved() {
    QFETCH(QStringList, boxes);
    QFETCH(QString, status);
    FakeWorld world;
    world.now = local_time(2024, 3, 15, 9, 0, 0);
    frmTovu w(world.seams());
    // An earlier message is put in place first, so the test shows that saving replaces it.
    w.statusLine->show_status("08:59:00", tovu::StatusText::of("an older message"), true);
    boxes.replaceInStrings("@dir", QDir::toNativeSeparators(dir_->path()));
    w.txtPathMeas->setText(boxes[0]);
    w.txtPathDat->setText(boxes[1]);
    w.txtIdle->setText(boxes[2]);
    w.txtSampling->setText(boxes[3]);
    w.cmdSave_Click();
    QCOMPARE(w.statusLine->text(), "09:00:00 " + status.replace("@bin", path("Tovu.bin")));
}

// Uses the real message box in place of the recording seam. The box blocks inside the click on
// Save PARM, so a timer running in the box's own event loop has to look at it and close it.
void FrmTovuTest::saveParmMessageBoxShowsAndCopies() {
    FakeWorld world;
    tovu::WindowSeams seams = world.seams();
    // A default-constructed WindowSeams carries the program's own report function; the clock and
    // file time stay those of the test.
    seams.report = tovu::WindowSeams{}.report;  // the real box
    frmTovu w(seams);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.txtPathMeas->setText("/no/such/meas");
    // The angle brackets would vanish if the box took its text for rich text, so this path checks
    // the plain-text format too.
    w.txtPathDat->setText("/no/such/<dat>");
    w.txtIdle->setText("1500");
    w.txtSampling->setText("120");

    struct Seen {
        QString title, text, copied;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        Qt::TextFormat format;
        int open;  // message boxes open at the time
    };
    std::vector<Seen> seen;
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, this, [&] {
        // Between boxes there is no modal widget; the cast then gives null and the timer simply
        // tries again 20 ms later.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Ctrl+C reaches the box's shortcut only once the box is the active window.
        if (!box || !box->isVisible() || QApplication::activeWindow() != box || seen.size() > 4) return;
        int open = 0;
        for (const QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<const QMessageBox*>(top) && top->isVisible()) ++open;
        // Cleared before the copy, so that the second box cannot pass with the text of the first.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        seen.push_back({box->windowTitle(), box->text(), QGuiApplication::clipboard()->text(), box->icon(),
                        box->standardButtons(), box->textFormat(), open});
        // Return presses OK, which closes the box and lets the save go on to its next message.
        QTest::keyClick(box, Qt::Key_Return);
    });
    // Started before the click, since the click does not return while a box is open.
    answer.start();
    QTest::mouseClick(w.cmdSave, Qt::LeftButton);  // returns once every box was answered
    answer.stop();

    const QStringList expected = {"Not found directory for Meas.txt\n/no/such/meas",
                                  "Not found directory for Meas.dat\n/no/such/<dat>"};
    // Idle and Sampling are valid, so only the two folders bring up a box.
    QCOMPARE(seen.size(), std::size_t(2));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        QCOMPARE(seen[i].title, "Tovu");
        QCOMPARE(seen[i].text, expected[int(i)]);
        QCOMPARE(seen[i].copied, expected[int(i)]);
        QCOMPARE(seen[i].icon, QMessageBox::Warning);
        QCOMPARE(seen[i].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(seen[i].format, Qt::PlainText);  // "<dat>" is no markup
        // The boxes must come one after the other; a count of 2 would mean the second opened on
        // top of the first.
        QCOMPARE(seen[i].open, 1);
    }
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    const auto saved = read_file("Tovu.bin");
    QVERIFY(saved.has_value());
    const auto record = tovu::decode_parm(
        std::span(reinterpret_cast<const unsigned char*>(saved->data()), static_cast<std::size_t>(saved->size())));
    // Both folders are left unset while the two valid numbers are saved.
    QVERIFY(record == parm(QString(), QString(), 1500, 120));
}

void FrmTovuTest::displayCheck_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<bool>("missing");

    // A null QString means that the variable is not set and "" that it is set but empty. Both
    // count as having no display.
    QTest::newRow("nothing set") << QString() << QString() << QString() << true;
    QTest::newRow("all set but empty") << ""
                                       << ""
                                       << "" << true;
    QTest::newRow("X display") << QString() << ":0" << QString() << false;
    QTest::newRow("Wayland display") << QString() << QString() << "wayland-0" << false;
    QTest::newRow("platform chosen") << "offscreen" << QString() << QString() << false;
}

void FrmTovuTest::displayCheck() {
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(bool, missing);
#if !defined(Q_OS_LINUX)
    missing = false;  // only Linux can be without a display: elsewhere nothing is ever missing
#endif

    std::map<std::string, QByteArray> env;
    // isNull rather than isEmpty: an empty but set variable has to reach the function as an empty
    // string, not as an absent one.
    if (!platform.isNull()) env["QT_QPA_PLATFORM"] = platform.toUtf8();
    if (!display.isNull()) env["DISPLAY"] = display.toUtf8();
    if (!wayland.isNull()) env["WAYLAND_DISPLAY"] = wayland.toUtf8();
    const std::string message = tovu::missing_display_message(
        [&env](const char* name) -> const char* {
            // The returned pointer refers to bytes owned by env, which is not changed after this
            // point and outlives the call. An unset variable gives null, as std::getenv does.
            const auto found = env.find(name);
            return found == env.end() ? nullptr : found->second.constData();
        },
        "build/tovu");
    QCOMPARE(!message.empty(), missing);
    // Where nothing is missing the message must be empty, and the comparison above has settled
    // that. Otherwise it must offer three ways on: xvfb-run with the program name passed in, the
    // headless program, and a desktop session.
    if (missing) {
        QVERIFY(message.find("xvfb-run build/tovu") != std::string::npos);
        QVERIFY(message.find("tovu-headless --settings --meas-txt DIR --meas-dat DIR") != std::string::npos);
        QVERIFY(message.find("desktop session") != std::string::npos);
    }
}

// Supplies a main() that creates the QApplication the widgets need and runs the slots of the
// class. The moc file is included after it because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(FrmTovuTest)
#include "frm_tovu_test.moc"
