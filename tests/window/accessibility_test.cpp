// What assistive technology gets from the main window, seen from Qt's side on the offscreen
// platform: the accessible interface of every control (role, name, description, states,
// relations, text), names that tell things apart, descriptions that follow Run/Stop, read-only
// boxes that are not offered for editing, and the events a status message sends. An update
// handler takes the events instead of a platform bridge, so no accessibility bus is needed.
// Accessibility is switched on before any window is made, as when a screen reader runs at start-up.
#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
// Qt 6.4 sends accessibility events only while its platform accessibility is active, and on the
// offscreen platform nothing but this private interface switches it on.
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_world.h"
#include "frm_tovu.h"
#include "parm_record.h"
#include "status_line.h"

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

using tovu::testing::FakeWorld;

namespace {

// An event as the update handler saw it.
struct Seen {
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
    // Compared by address only, to tell which control an event came from.
    QObject* object;
};
// A global, because Qt takes the update handler as a plain function pointer. Tests clear it just
// before the action whose events they count.
std::vector<Seen> seen_events;

void record_event(QAccessibleEvent* event) {
    // Role and name are copied while the event is handled, since the interface may say something
    // else by the time a test looks. An event without an interface is kept with NoRole and an
    // empty name.
    QAccessibleInterface* iface = event->accessibleInterface();
    seen_events.push_back({event->type(), iface ? iface->role() : QAccessible::NoRole,
                           iface ? iface->text(QAccessible::Name) : QString(), event->object()});
}

Clock::time_point local_time(int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 15;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets the C library decide whether daylight-saving time holds on 2024-03-15, so the hour
    // asked for is the hour on the local clock, whatever zone the tests run in.
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm));
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Truncating matters when a shorter reading replaces a longer one: no tail of the old text
    // stays behind. A failed check here returns from this helper only, with the running test
    // marked as failed.
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QAccessibleInterface* iface_of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

// The objects a relation of `iface` points at.
std::vector<QObject*> related(QAccessibleInterface* iface, QAccessible::Relation relation) {
    std::vector<QObject*> out;
    // The requested relation is a filter, so each pair's kind needs no second look. Objects are
    // returned because the tests compare them by identity with the widgets.
    for (const auto& [other, kind] : iface->relations(relation)) out.push_back(other->object());
    return out;
}

// Every interface under `root`, depth first.
void collect(QAccessibleInterface* root, std::vector<QAccessibleInterface*>& out) {
    // The root goes in first, so the totals checked by the tests include the window itself. A null
    // child is skipped, not counted.
    out.push_back(root);
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* child = root->child(i)) collect(child, out);
}

// The state flags these tests look at, as words, so a failure shows them all.
QStringList state_words(QAccessible::State s) {
    // Flags outside these five, such as the focus, never reach the result, so a test's expected
    // list need not mention them.
    QStringList words;
    if (s.focusable) words << "focusable";
    if (s.readOnly) words << "readOnly";
    if (s.editable) words << "editable";
    if (s.disabled) words << "disabled";
    if (s.invisible) words << "invisible";
    return words;
}

}  // namespace

// Qt Test runs the private slots: initTestCase and cleanupTestCase once around everything, init
// and cleanup around each data row. A slot ending in _data fills the rows for the slot it is named
// after. Each row thus gets its own temporary directory, made current, and each test builds its
// own FakeWorld and window in it.
class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void thingsHaveTheirOwnNames_data();
    void thingsHaveTheirOwnNames();
    void descriptionsFollowRunAndStop_data();
    void descriptionsFollowRunAndStop();
    void valueBoxesSayWhenTheyHoldAnOlderReading();
    void readOnlyBoxesOfferTextButNoEditing();
    void statusMessagesAreAnnouncedOnce();

private:
    // With the system's separator, as Tovu writes paths (on Windows: \).
    QString path(const QString& name) const { return QDir::toNativeSeparators(dir_->filePath(name)); }
    // A Tovu.bin naming fresh meas/ and dat/ folders; meas/Meas.txt holds `reading`.
    void make_settings(const QByteArray& reading) {
        // Tests call this before they construct the window, so that the settings are in place when
        // it starts. It needs the directory made by init.
        QDir(dir_->path()).mkpath("meas");
        QDir(dir_->path()).mkpath("dat");
        tovu::ParmRecord record;
        record.PathMeas.assign(path("meas").toStdString());
        record.PathDat.assign(path("dat").toStdString());
        record.Idle = 1500;
        record.Sampling = 120;
        const auto bytes = tovu::encode_parm(record);
        // The relative name lands in the temporary directory because init made that the current
        // one. The reading below goes to its full path instead.
        write_file("Tovu.bin", QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        write_file(path("meas/Meas.txt"), reading);
    }

    // Held by pointer so that init can make a fresh directory for each row and cleanup can delete
    // it. Outside that span it is null, and path() must not be called.
    std::unique_ptr<QTemporaryDir> dir_;
    QString previous_dir_;
};

void AccessibilityTest::initTestCase() {
    previous_dir_ = QDir::currentPath();
    // The handler goes in before accessibility is switched on, so that no event can reach a
    // platform bridge first.
    QAccessible::installUpdateHandler(record_event);
    QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    platform->setActive(true);
    // Without this the event tests would fail later with empty lists, and the cause would be hard
    // to see.
    QVERIFY(QAccessible::isActive());
}

void AccessibilityTest::cleanupTestCase() {
    // The reverse of the set-up: events stop first, then the handler goes. Passing nullptr gives
    // events back to the platform's own route.
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    QAccessible::installUpdateHandler(nullptr);
}

void AccessibilityTest::init() {
    // Fixes the default locale so that texts depending on it do not change with the machine's
    // settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir::setCurrent(dir_->path()));
    seen_events.clear();
}

void AccessibilityTest::cleanup() {
    // The process leaves the directory before it is deleted, because Windows does not remove a
    // directory that is some process's current one.
    QDir::setCurrent(previous_dir_);
    dir_.reset();
}

// The tag of each row is the object name of the control, and controls() finds the widget by it.
// The four helpers below stand for the kinds of control: plain label, box for typing, read-only
// box and button.
void AccessibilityTest::controls_data() {
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QString>("labelledBy");  // the label that names a box
    QTest::addColumn<bool>("editing");        // whether the editable-text interface is offered

    const auto label = [](const char* object, const char* name, const QString& description = {}) {
        QTest::newRow(object) << QAccessible::StaticText << name << description << QStringList{"readOnly"} << QString()
                              << false;
    };
    // The caption is the object name of the label, not its text. A row with a caption also gets
    // the relation and text checks at the end of controls().
    const auto box = [](const char* object, const char* name, const QString& description, const char* caption) {
        QTest::newRow(object) << QAccessible::EditableText << name << description
                              << QStringList{"focusable", "editable"} << caption << true;
    };
    // Differs from a box for typing in two ways that belong together: the readOnly state in place
    // of editable, and no editable-text interface.
    const auto shown = [](const char* object, const char* name, const QString& description, const char* caption) {
        QTest::newRow(object) << QAccessible::EditableText << name << description
                              << QStringList{"focusable", "readOnly"} << caption << false;
    };
    const auto button = [](const char* object, const char* name, const QString& description) {
        QTest::newRow(object) << QAccessible::Button << name << description << QStringList{"focusable"} << QString()
                              << false;
    };

    label("lblClock", "Clock", "Shows the time while Tovu is watching");
    label("lblIdle", "Idle");
    label("lblSampling", "Sampling");
    button("cmdRun", "Run", "Watching is stopped — press to start");
    box("txtIdle", "Idle",
        "Settle delay in milliseconds, at least 1: the wait after Meas.txt changes before it is read", "lblIdle");
    box("txtSampling", "Sampling", "Sampling, 100 to 3000; stored and shown only", "lblSampling");
    button("cmdSave", "Save PARM", "Saves the four settings to Tovu.bin; they take effect when Tovu starts again");
    label("lblStartTime", "Started", "Not yet: Run sets it");
    label("lblTime", "Time");
    for (int i = 0; i < 4; ++i) {
        // Object names count from 0 and spoken names from 1, so lblM0 is \"Meas1\". The byte
        // arrays are named variables because constData() points into them until the row is added.
        const QByteArray object = "lblM" + QByteArray::number(i);
        const QByteArray name = "Meas" + QByteArray::number(i + 1);
        label(object.constData(), name.constData());
    }
    shown("txtDate", "Time", "Time of the latest reading: characters 7 to 10 of its stamp", "lblTime");
    for (int i = 0; i < 4; ++i) {
        const QByteArray object = "txtM" + QByteArray::number(i);
        const QByteArray name = "Meas" + QByteArray::number(i + 1);
        const QByteArray caption = "lblM" + QByteArray::number(i);
        shown(object.constData(), name.constData(), QStringLiteral("Value %1 of the latest reading").arg(i + 1),
              caption.constData());
    }
    label("lblPathDat", "Address for Meas.dat");
    label("lblPath", "Address for Meas.txt");
    box("txtPathDat", "Address for Meas.dat", "Directory where Meas.dat is written; used as typed, saved or not",
        "lblPathDat");
    box("txtPathMeas", "Address for Meas.txt",
        "Directory that holds Meas.txt; a saved change takes effect when Tovu starts again", "lblPath");
    // Written out by hand because no helper has the StatusBar role. Before the first message the
    // name says so, which keeps the bar from being nameless.
    QTest::newRow("statusLine") << QAccessible::StatusBar << "Status line, no message yet"
                                << "What the last transfer, check or save did" << QStringList{"readOnly"} << QString()
                                << false;
}

void AccessibilityTest::controls() {
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QStringList, states);
    QFETCH(QString, labelledBy);
    QFETCH(bool, editing);

    make_settings("1,1234567890,7\n");  // nothing to say at start-up
    // Declared before the window and so destroyed after it: the window works through the world's
    // seams for as long as it lives.
    FakeWorld world;
    frmTovu w(world.seams());
    w.show();
    // A control that is not shown yet reports itself invisible, and that word would turn up in the
    // states compared below.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* control = w.findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control);
    QAccessibleInterface* iface = iface_of(control);
    QVERIFY(iface && iface->isValid());

    QCOMPARE(iface->role(), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->text(QAccessible::Description), description);
    QStringList expected = states;
    QStringList actual = state_words(iface->state());
    // The order of the words means nothing, so both lists are sorted before they are compared.
    expected.sort();
    actual.sort();
    QCOMPARE(actual, expected);
    QCOMPARE(iface->editableTextInterface() != nullptr, editing);
    // Every control hangs directly under the window. A container widget put in between would show
    // up here as a different parent.
    QCOMPARE(iface->parent()->object(), &w);

    if (!labelledBy.isEmpty()) {
        auto* label = w.findChild<QLabel*>(labelledBy);
        QVERIFY(label);
        // The link is checked from both ends and must be the only one: the box points at its
        // label, and the label points back at the box and at nothing else.
        QCOMPARE(related(iface, QAccessible::Label), std::vector<QObject*>{label});
        QCOMPARE(related(iface_of(label), QAccessible::Labelled), std::vector<QObject*>{control});
        QVERIFY(iface->textInterface());
        // The whole range read through the text interface must equal what the line edit holds. The
        // rows that name a label are all line edits, so the cast succeeds.
        QCOMPARE(iface->textInterface()->text(0, iface->textInterface()->characterCount()),
                 qobject_cast<QLineEdit*>(control)->text());
    }
}

void AccessibilityTest::thingsHaveTheirOwnNames_data() {
    QTest::addColumn<int>("clicks");  // Run/Stop clicks before the names are looked at
    QTest::newRow("at start-up") << 0;
    QTest::newRow("running") << 1;
    // Stopping need not bring back the first state, so it gets a row of its own.
    QTest::newRow("stopped after running") << 2;
}

// Two objects share a name only when one is the label of the other; none is nameless.
void AccessibilityTest::thingsHaveTheirOwnNames() {
    QFETCH(int, clicks);
    make_settings("2,1234567890,1.5,2.5\n");
    FakeWorld world;
    world.now = local_time(9, 0, 0);
    frmTovu w(world.seams());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // With two clicks, the first starts at 09:00:00 and the clock ticks at 09:00:01, then the
    // second stops and the clock ticks at 09:00:02.
    for (int i = 0; i < clicks; ++i) {
        w.cmdRun_Click();
        world.now += 1s;
        w.tmrClock_Timer();
    }

    std::vector<QAccessibleInterface*> all;
    // The total adds up as 1 window + 22 controls + 1 status bar + 1 strip + 4 lines + 1 span =
    // 30, and the notification after a click makes 31. The 22 are the rows of controls_data
    // without the status line, so a new control needs a row there and a higher number here.
    collect(iface_of(&w), all);
    // The window, its 22 controls, the status bar and, once there is news, its notification; the
    // trend strip with its four lines and its span.
    QCOMPARE(all.size(), clicks > 0 ? std::size_t{31} : std::size_t{30});
    std::map<QString, std::vector<QAccessibleInterface*>> by_name;
    for (QAccessibleInterface* iface : all) {
        const QString name = iface->text(QAccessible::Name);
        // Some interfaces, such as parts of a drawn widget, may have no QObject behind them, hence
        // the question mark in the failure text.
        QVERIFY2(!name.isEmpty(), qPrintable(iface->object() ? iface->object()->objectName() : QString("?")));
        by_name[name].push_back(iface);
    }
    for (const auto& [name, group] : by_name) {
        if (group.size() == 1) continue;
        // Three or more things under one name fail at once, since only a label and its box may
        // share one.
        QVERIFY2(group.size() == 2, qPrintable(name));
        // If neither of the two is static text, the second is taken for the label, and the pair
        // still has to pass the relation check below.
        QAccessibleInterface* label = group[0]->role() == QAccessible::StaticText ? group[0] : group[1];
        QAccessibleInterface* other = label == group[0] ? group[1] : group[0];
        QVERIFY2(related(label, QAccessible::Labelled) == std::vector<QObject*>{other->object()}, qPrintable(name));
    }
    // Counting a key in a map gives 0 or 1, so this only proves that the name exists. Duplicates
    // are dealt with in the loop above.
    QCOMPARE(by_name.count("Clock"), std::size_t{1});
    QCOMPARE(by_name.count("Started"), std::size_t{1});
    QCOMPARE(by_name["Time"].size(), std::size_t{2});  // the reading's time box and its label
    QCOMPARE(by_name.count("Trend of Meas1"), std::size_t{1});
}

void AccessibilityTest::descriptionsFollowRunAndStop_data() {
    QTest::addColumn<bool>("saved");           // whether a Tovu.bin names the Meas.txt directory
    QTest::addColumn<QStringList>("windows");  // the window's description: stopped, running, stopped
    QTest::addColumn<QString>("stopButton");   // Run/Stop's description while running
    // Qt Test calls this slot before init, when there is no temporary directory yet, so the real
    // path cannot be built here. The @ text holds its place until the test replaces it.
    const QString watched = "@meas/Meas.txt";
    QTest::newRow("directory set") << true
                                   << QStringList{"Stopped; Run watches " + watched, "Watching " + watched,
                                                  "Stopped; Run watches " + watched}
                                   << "Watching Meas.txt — press to stop";
    QTest::newRow("directory not set")
        << false
        << QStringList{"Stopped; nothing to watch: the Meas.txt directory is not set",
                       "Running, but nothing is watched: the Meas.txt directory is not set",
                       "Stopped; nothing to watch: the Meas.txt directory is not set"}
        << "Running, with nothing to watch — press to stop";
}

void AccessibilityTest::descriptionsFollowRunAndStop() {
    QFETCH(bool, saved);
    QFETCH(QStringList, windows);
    QFETCH(QString, stopButton);
    // Without this call the fresh directory holds no Tovu.bin, which is the \"not set\" case.
    if (saved) make_settings("1,1234567890,7\n");
    // Puts the row's real path in place of the @ text. Rows without it stay as they are.
    windows.replaceInStrings("@meas/Meas.txt", path("meas/Meas.txt"));
    FakeWorld world;
    world.now = local_time(14, 39, 5);
    frmTovu w(world.seams());
    const auto description = [](QObject* object) { return iface_of(object)->text(QAccessible::Description); };

    QCOMPARE(description(&w), windows[0]);
    QCOMPARE(iface_of(&w)->text(QAccessible::Name), "Tovu " + QDir::toNativeSeparators(dir_->path()));

    w.cmdRun_Click();
    QCOMPARE(description(&w), windows[1]);
    QCOMPARE(description(w.cmdRun), stopButton);
    QCOMPARE(description(w.lblStartTime), "14:39 Mar15");
    w.tmrClock_Timer();
    QCOMPARE(description(w.lblClock), "14:39:05");
    world.now += 2s;
    // Drops the events of the click and the first tick, so that only the two ticks below are
    // counted.
    seen_events.clear();
    w.tmrClock_Timer();
    w.tmrClock_Timer();  // the same second again: nothing new to say
    QCOMPARE(description(w.lblClock), "14:39:07");
    int clock_changes = 0;
    // Both ticks come at 14:39:07. The first changes the description from 14:39:05, the second
    // finds the same text, so one event is expected.
    for (const Seen& e : seen_events)
        if (e.object == w.lblClock && e.type == QAccessible::DescriptionChanged) ++clock_changes;
    QCOMPARE(clock_changes, 1);

    w.cmdRun_Click();
    QCOMPARE(description(&w), windows[2]);
    QCOMPARE(description(w.cmdRun), "Watching is stopped — press to start");
    // No tick came after the stop, so the last time shown stays and only the description gains the
    // word. The visible text, checked below, does not.
    QCOMPARE(description(w.lblClock), "14:39:07, stopped");
    QCOMPARE(description(w.lblStartTime), "14:39 Mar15");
    // Names and visible texts are left as they are.
    QCOMPARE(iface_of(w.lblClock)->text(QAccessible::Name), "Clock");
    QCOMPARE(w.lblClock->text(), "14:39:07");
    QCOMPARE(w.lblStartTime->text(), "14:39 Mar15");
    QCOMPARE(iface_of(w.cmdRun)->text(QAccessible::Name), "Run");
}

void AccessibilityTest::valueBoxesSayWhenTheyHoldAnOlderReading() {
    make_settings("4,1234567890,1,2,3,4\n");
    FakeWorld world;
    world.now = local_time(9, 0, 0);
    frmTovu w(world.seams());
    const auto descriptions = [&w] {
        QStringList out;
        // The date box comes first, so index n in the list is value n: older[3] below is value 3.
        for (QLineEdit* box : {w.txtDate, w.txtM[0], w.txtM[1], w.txtM[2], w.txtM[3]})
            out << iface_of(box)->text(QAccessible::Description);
        return out;
    };
    const QStringList latest = {"Time of the latest reading: characters 7 to 10 of its stamp",
                                "Value 1 of the latest reading", "Value 2 of the latest reading",
                                "Value 3 of the latest reading", "Value 4 of the latest reading"};

    w.cmdRun_Click();
    QCOMPARE(descriptions(), latest);
    // The pass stops at value 2: values 3 and 4 stay from the reading of 09:00:00.
    write_file(path("meas/Meas.txt"), "4,1234567891,5,abc,7,8\n");
    // The clock moves on to 09:01:30, so the 09:00:00 expected below can only be the time of the
    // earlier reading, not the present one.
    world.now += 90s;
    // This click stops the watching and also makes a transfer, which fails at \"abc\". Values 1
    // and 2 keep their usual description; only the boxes after the failing field count as older.
    w.cmdRun_Click();
    QStringList older = latest;
    older[3] = "Value 3 of an older reading, from 09:00:00; the latest transfer failed";
    older[4] = "Value 4 of an older reading, from 09:00:00; the latest transfer failed";
    QCOMPARE(descriptions(), older);

    write_file(path("meas/Meas.txt"), "4,1234567891,5,6,7,8\n");
    // A complete transfer clears the older wording from every box, although the stamp is the same
    // as in the failed reading.
    w.cmdRun_Click();
    QCOMPARE(descriptions(), latest);
}

void AccessibilityTest::readOnlyBoxesOfferTextButNoEditing() {
    make_settings("2,1234567890,1.5,-2.5\n");
    FakeWorld world;
    frmTovu w(world.seams());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.cmdRun_Click();

    // The reading has two values, so only the boxes it fills are looked at. The ranges used below
    // reach offset 3, so a changed reading needs texts of at least three characters, as 1.5 has.
    for (QLineEdit* box : {w.txtDate, w.txtM[0], w.txtM[1]}) {
        const QString name = box->objectName();
        const QString text = box->text();
        QVERIFY2(!text.isEmpty(), qPrintable(name));
        QAccessibleInterface* iface = iface_of(box);
        QVERIFY2(!iface->editableTextInterface(), qPrintable(name));
        QCOMPARE(iface->text(QAccessible::Value), text);
        QAccessibleTextInterface* t = iface->textInterface();
        QVERIFY2(t, qPrintable(name));
        QCOMPARE(t->characterCount(), text.size());
        QCOMPARE(t->text(0, t->characterCount()), text);
        // The interface takes a start and an end that is not included, while mid takes a start and
        // a length: 1 to 3 is the same as two characters from 1.
        QCOMPARE(t->text(1, 3), text.mid(1, 2));

        // Selecting and the cursor act on the box, and the box's selection shows through.
        t->setSelection(0, 0, t->characterCount());
        QCOMPARE(box->selectedText(), text);
        QCOMPARE(t->selectionCount(), 1);
        // Starting at -1 shows up a call that leaves the values untouched. The box is given start
        // 1 and length 2, which must come back as the offsets 1 and 3.
        int start = -1, end = -1;
        box->setSelection(1, 2);
        t->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(1, 3));
        t->removeSelection(0);
        QCOMPARE(t->selectionCount(), 0);
        // Set through the interface, then read from the box and the interface, so that both must
        // share one cursor.
        t->setCursorPosition(2);
        QCOMPARE(box->cursorPosition(), 2);
        QCOMPARE(t->cursorPosition(), 2);

        // Each character has its place on the screen, inside the box, left to right.
        const QRect inside(box->mapToGlobal(QPoint(0, 0)), box->size());
        int last_left = -1;
        for (int i = 0; i < t->characterCount(); ++i) {
            const QRect place = t->characterRect(i);
            QVERIFY2(place.isValid() && inside.contains(place), qPrintable(QString("%1 %2").arg(name).arg(i)));
            QVERIFY(place.left() > last_left);
            last_left = place.left();
            // The way back: the middle of a character's place must lead to that same character.
            QCOMPARE(t->offsetAtPoint(place.center()), i);
        }
        // The offset just past the last character is no character and has no place. In the same
        // way, a point outside the box has the offset -1.
        QVERIFY(!t->characterRect(t->characterCount()).isValid());
        QCOMPARE(t->offsetAtPoint(inside.topLeft() - QPoint(5, 5)), -1);
        int from = -1, to = -1;
        QCOMPARE(t->attributes(0, &from, &to), QString());
        // The plain text is a single run without attributes, so asking at offset 0 must give the
        // whole text as its range.
        QCOMPARE(std::pair(from, to), std::pair(0, t->characterCount()));
        // None of the calls above, selecting and moving the cursor included, may have changed what
        // the box shows.
        QCOMPARE(box->text(), text);
    }
    // The boxes that take typing keep Qt's own interface.
    QVERIFY(iface_of(w.txtIdle)->editableTextInterface());
}

// Each new message reaches assistive technology once, as a notification in the status bar that is
// shown; a message the same as the last one is not sent again, whatever its time.
void AccessibilityTest::statusMessagesAreAnnouncedOnce() {
    make_settings("1,1234567890,7\n");
    const QString txt = path("meas/Meas.txt");
    const QString dat = path("dat/Meas.dat");
    const QString transferred = "Reading transferred to " + dat;
    // The count and the stamp are fields 1 and 2 of the line, so value 1 is field 3.
    const QString not_a_number = "Value 1 is not a number: \"abc\", field 3 of " + txt;
    const QString not_found = "Meas.txt not found: " + txt;

    struct Step {
        const char* name;
        const char* reading;  // new contents of Meas.txt, or nullptr
        bool tick;            // a watcher's tick (its file time unreadable), else a Run/Stop click
        QString announced;    // empty: nothing announced
    };
    // The steps build on each other, so their order matters. Clicks take turns to run and stop,
    // and the two ticks come while Tovu is running. The last step repeats the text of the first
    // and is still announced, because only the message just before it counts.
    const Step steps[] = {
        {"Run transfers", nullptr, false, transferred},
        {"Stop fails on a value", "1,1234567890,abc\n", false, not_a_number},
        {"Run fails the same way", nullptr, false, {}},
        {"a tick cannot read the time", nullptr, true, not_found},
        {"the next tick neither", nullptr, true, {}},
        {"Stop transfers", "1,1234567890,7\n", false, transferred},
    };

    FakeWorld world;
    world.now = local_time(9, 0, 0);
    frmTovu w(world.seams());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QAccessibleInterface* bar = iface_of(w.statusLine);
    // There is no notification until there is something to tell.
    QCOMPARE(bar->childCount(), 0);

    bool first = true;
    for (const Step& step : steps) {
        const QString name = QString::fromLatin1(step.name);
        // Each step gets a second of its own, so the line changes its time even when the message
        // repeats. That must not cause an announcement.
        world.now += 1s;
        if (step.reading) write_file(txt, step.reading);
        seen_events.clear();
        if (step.tick)
            world.tick(w);
        else
            w.cmdRun_Click();

        QStringList news;  // the events of the notification, as "type name"
        // The bar's own name changes with the time at every step. Filtering by role leaves those
        // events out and keeps only the notification's.
        for (const Seen& e : seen_events)
            if (e.role == QAccessible::Notification)
                news << QStringLiteral("%1 %2").arg(int(e.type), 0, 16).arg(e.name);
        QStringList expected;
        if (!step.announced.isEmpty()) {
            // The notification is created once, with the first message, and used again afterwards.
            // Later messages must bring a change of name and a show event, in that order, and no
            // second creation.
            if (first)
                expected << QStringLiteral("%1 %2").arg(int(QAccessible::ObjectCreated), 0, 16).arg(step.announced);
            expected << QStringLiteral("%1 %2").arg(int(QAccessible::NameChanged), 0, 16).arg(step.announced)
                     << QStringLiteral("%1 %2").arg(int(QAccessible::ObjectShow), 0, 16).arg(step.announced);
            first = false;
        }
        // Compares the whole list, so a surplus event or a wrong order fails too. For a repeated
        // message the list must be empty.
        QVERIFY2(news == expected, qPrintable(name + ": " + news.join(" | ")));

        // The status bar names the whole line; its notification holds the last news, shown.
        QCOMPARE(bar->text(QAccessible::Name), w.statusLine->text());
        QVERIFY2(w.statusLine->text().startsWith(
                     QDateTime::fromSecsSinceEpoch(Clock::to_time_t(world.now)).toString("hh:mm:ss ")),
                 qPrintable(name));
        QCOMPARE(bar->childCount(), 1);
        QAccessibleInterface* notice = bar->child(0);
        QCOMPARE(notice->role(), QAccessible::Notification);
        QCOMPARE(notice->parent(), bar);
        QCOMPARE(bar->indexOfChild(notice), 0);
        QVERIFY(!notice->state().invisible);
        // The line is the time followed by the message. This holds for repeated messages as well,
        // since the notification keeps its last text.
        QVERIFY(w.statusLine->text().endsWith(notice->text(QAccessible::Name)));
        if (!step.announced.isEmpty()) QCOMPARE(notice->text(QAccessible::Name), step.announced);
    }
}

// Makes a QApplication, which widgets need, and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
