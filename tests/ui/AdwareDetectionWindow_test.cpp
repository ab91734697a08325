// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/App.h"
#include "logging/CLogger.h"
#include "logging/RuntimeException.h"
#include "platform/Console.h"
#include "removal/CAdwareRemovalAction.h"
#include "scanner/CAdwareDetectionGroup.h"
#include "scanner/CAdwareScanner.h"
#include "scripts/HelperScripts.h"
#include "support/FakeUserInterface.h"
#include "support/ScannerHarness.h"
#include "support/TestHome.h"
#include "support/WindowTestSupport.h"
#include "ui/AdwareDetectionWindow.h"
#include "ui/DetectionListModel.h"
#include "ui/MainWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>
#include <set>

namespace {

// Scripts that record what the window asks of them instead of acting on the system.
class RecordingScripts : public HelperScripts {
public:
    // Holds the caller's list by reference, so the list must outlive these scripts.
    RecordingScripts(const SpecialFolders& folders, QStringList& calls)
        : HelperScripts(folders.resources, folders.home), pCalls(calls) {}
    // An empty result stands for no login items at all.
    QString GetLoginItems() override { return QString(); }
    // Moves the items as the real script would, so that the run sees them gone.
    QString RemoveFiles(const QStringList& paths, const QString& destination) override {
        // Each path is moved to the destination plus its name, with no separator added, so the
        // destination is expected to end with one.
        pCalls << QStringLiteral("RemoveFiles: ") + paths.join(u'\n') + QStringLiteral(" -> ") +
                      destination;
        for (const QString& path : paths) {
            QDir().rename(path, destination + FileItem(path).Name());
        }
        return QString();
    }
    void RestartComputer() override {
        pCalls << QStringLiteral("RestartComputer");
        // The call is recorded before the throw, so a refused restart still shows in the list.
        if (failRestart) {
            throw RuntimeException(-1, QStringLiteral("Restart refused.\n\nRestartComputer"));
        }
    }
    bool failRestart = false;

private:
    QStringList& pCalls;
};

// An application object over a test home, with a fake user interface and recording scripts.
class TestApp : public App {
public:
    // The recording scripts replace the application's scripts before CreateScanner runs. Passing
    // withScanner false leaves the application with no scanner at all.
    TestApp(TestHome& home, FakeUserInterface& ui, QStringList& calls, bool withScanner = true)
        : App(Options(home, ui)) {
        auto scripts = std::make_unique<RecordingScripts>(home.folders, calls);
        // The test keeps a raw pointer to set failRestart on; the application owns the scripts
        // through pScripts.
        recordingScripts = scripts.get();
        pScripts = std::move(scripts);
        if (withScanner) {
            CreateScanner();
        }
    }
    RecordingScripts* recordingScripts = nullptr;

private:
    static AppOptions Options(TestHome& home, FakeUserInterface& ui) {
        AppOptions options;
        options.folders = home.folders;
        options.ui = &ui;
        options.offline = true;
        // Quitting is recorded by the application object; the test process goes on.
        options.quit = [](int) {};
        return options;
    }
};

// A finding that records when it is asked for its steps, moves a file of the test home, and can
// ask for a restart (as a file finding with the restart flag does).
class RecordingAction : public CAdwareRemovalAction {
public:
    // The file's identity is taken here, which is why MakeGroups writes the file before creating
    // the action.
    RecordingAction(const QString& family, const QString& path, QStringList& calls)
        : CAdwareRemovalAction(family), pPath(path), pSeen(FileIdentity::Of(path)), pCalls(calls) {}
    Kind kind() const override { return Kind::File; }
    QString Description() const override { return pPath; }
    bool Exists() const override { return true; }
    // Each call records itself, so a test can tell which findings were handed over and in what
    // order. A requested restart step comes before the move.
    std::vector<RemovalStep> Steps() const override {
        pCalls << QStringLiteral("Steps: ") + pPath;
        std::vector<RemovalStep> steps;
        if (askRestart) {
            RemovalStep restart;
            restart.kind = RemovalStep::Kind::Restart;
            steps.push_back(restart);
        }
        steps.push_back(RemovalStep::Move(pPath, pSeen));
        return steps;
    }
    bool askRestart = false;

private:
    QString pPath;
    FileIdentity pSeen;
    QStringList& pCalls;
};

// An optional finding shows unticked at first, as the tick strings in the tests expect.
struct FindingSpec {
    QString name;
    bool optional = false;
};
struct FamilySpec {
    QString name;
    bool damagesFirefox = false;
    std::vector<FindingSpec> findings;
};

class DetectionWindowTest : public ::testing::Test {
protected:
    // The windows closed by a test go before the next one starts.
    ~DetectionWindowTest() override {
        // Flushing deferred deletes destroys the windows that closed through deleteLater while
        // home, ui and calls still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Families of recording findings over files made in the test home, in the given order.
    std::vector<std::shared_ptr<CAdwareDetectionGroup>>
    MakeGroups(CAdwareScanner& /*scanner*/, const std::vector<FamilySpec>& families) {
        // Each finding becomes a file containing "x" under Library/LaunchAgents, wrapped in a
        // RecordingAction that is stored in actions by its name. A later finding with the same
        // name replaces the earlier entry. The scanner argument is not used.
        std::vector<std::shared_ptr<CAdwareDetectionGroup>> groups;
        for (const FamilySpec& family : families) {
            auto group = std::make_shared<CAdwareDetectionGroup>(family.name);
            group->DamagesFirefox(family.damagesFirefox);
            for (const FindingSpec& finding : family.findings) {
                const QString path =
                    home.WriteFile(QStringLiteral("Library/LaunchAgents/") + finding.name, "x");
                auto action = std::make_shared<RecordingAction>(family.name, path, calls);
                action->IsOptional(finding.optional);
                actions[finding.name] = action;
                group->AppendAdware(action);
            }
            groups.push_back(group);
        }
        return groups;
    }

    QString PathOf(const QString& finding) {
        return home.PathOf(QStringLiteral("Library/LaunchAgents/") + finding);
    }

    // Clicks the middle of a cell of the list, as the user would.
    static void ClickCell(AdwareDetectionWindow* window, int row, int column) {
        // Sends a press and then a release to the viewport, where the view takes mouse input. The
        // press carries the left button in its held buttons; the release carries none, since
        // nothing is held after it.
        QTableView* list = window->AdwareList();
        const QPoint at = list->visualRect(list->model()->index(row, column)).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(
                type, QPointF(at), QPointF(list->viewport()->mapToGlobal(at)), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &event);
        }
    }

    // Gives one mark per row: "-" where the row has no check state (a family row), "x" for
    // checked, and "o" for unchecked.
    static QStringList Ticks(AdwareDetectionWindow* window) {
        QStringList ticks;
        const QAbstractItemModel* list = window->AdwareList()->model();
        for (int row = 0; row < list->rowCount(); ++row) {
            const QVariant state = list->index(row, 0).data(Qt::CheckStateRole);
            ticks << (!state.isValid()               ? QStringLiteral("-")
                      : state.toInt() == Qt::Checked ? QStringLiteral("x")
                                                     : QStringLiteral("o"));
        }
        return ticks;
    }

    TestHome home;
    FakeUserInterface ui;
    QStringList calls;
    std::map<QString, std::shared_ptr<RecordingAction>> actions;
};

// What a cell of the list holds.
QVariant CellData(AdwareDetectionWindow* window, int row, int column, int role = Qt::DisplayRole) {
    // Reads through the view's model, which the first test checks is the window's
    // DetectionListModel.
    const QAbstractItemModel* list = window->AdwareList()->model();
    return list->index(row, column).data(role);
}

// These give seven rows: Genieo 0, engine 1, the optional update 2, VSearch 3, its finding 4,
// Conduit 5, and its finding 6. Genieo and Conduit damage Firefox.
const std::vector<FamilySpec> kFamilies = {
    {QStringLiteral("Genieo"),
     true,
     {{QStringLiteral("com.genieo.engine.plist")},
      {QStringLiteral("com.genieo.completer.update.plist"), true}}},
    {QStringLiteral("VSearch"), false, {{QStringLiteral("com.vsearch.agent.plist")}}},
    {QStringLiteral("Conduit"), true, {{QStringLiteral("com.conduit.loader.agent.plist")}}},
};

const QString kFirefoxTip = QStringLiteral(
    "This adware is known to modify Firefox! Firefox should be deleted and reinstalled.");
const QString kOptionalTip =
    QStringLiteral("This file is legitimate, but may have been modified by the adware. It can be "
                   "deleted, but some browser settings may be lost.");

} // namespace

TEST_F(DetectionWindowTest, ListsFamiliesAndTheirFindings) {
    TestApp app(home, ui, calls);
    AdwareDetectionWindow* window = &app.DetectionWindow();
    EXPECT_TRUE(window->isVisible());
    // A second call returns the same window rather than a new one.
    EXPECT_EQ(&app.DetectionWindow(), window);
    window->ShowDetectedAdware(MakeGroups(*app.GetScanner(), kFamilies));

    using Warning = DetectionListModel::Warning;
    struct Row {
        QString text, finding;
        Warning warning;
        QString tick;
        bool bold;
        QString tip1, tip2;
        bool separator;
    };
    const QString engine = PathOf(QStringLiteral("com.genieo.engine.plist"));
    const QString update = PathOf(QStringLiteral("com.genieo.completer.update.plist"));
    const QString vsearch = PathOf(QStringLiteral("com.vsearch.agent.plist"));
    const QString conduit = PathOf(QStringLiteral("com.conduit.loader.agent.plist"));
    // Family rows carry no tick, are bold, and give both tool tips to the Firefox warning. The
    // separator is set only on the last finding of each family: rows 2, 4 and 6.
    const Row expected[] = {
        {"Genieo", "", Warning::DamagesFirefox, "-", true, kFirefoxTip, kFirefoxTip, false},
        {engine, "com.genieo.engine.plist", Warning::None, "x", false, engine, "", false},
        {update, "com.genieo.completer.update.plist", Warning::Optional, "o", false, update,
         kOptionalTip, true},
        {"VSearch", "", Warning::None, "-", true, "", "", false},
        {vsearch, "com.vsearch.agent.plist", Warning::None, "x", false, vsearch, "", true},
        {"Conduit", "", Warning::DamagesFirefox, "-", true, kFirefoxTip, kFirefoxTip, false},
        {conduit, "com.conduit.loader.agent.plist", Warning::None, "x", false, conduit, "", true},
    };
    QTableView* list = window->AdwareList();
    DetectionListModel* findings = window->Findings();
    ASSERT_EQ(list->model(), findings);
    // Three families plus four findings make seven rows.
    ASSERT_EQ(findings->rowCount(), static_cast<int>(std::size(expected)));
    ASSERT_EQ(findings->columnCount(), 3);
    const QStringList ticks = Ticks(window);
    for (int row = 0; row < findings->rowCount(); ++row) {
        SCOPED_TRACE(row);
        const Row& e = expected[row];
        EXPECT_EQ(CellData(window, row, 1).toString(), e.text);
        // Each finding row holds its own finding; a family row holds none.
        const std::shared_ptr<CAdwareRemovalAction> expectedFinding =
            e.finding.isEmpty() ? nullptr : actions.at(e.finding);
        EXPECT_EQ(findings->Finding(row), expectedFinding);
        EXPECT_EQ(findings->WarningOf(row), e.warning);
        EXPECT_EQ(ticks[row], e.tick);
        EXPECT_EQ(CellData(window, row, 1, Qt::FontRole).value<QFont>().bold(), e.bold);
        EXPECT_EQ(CellData(window, row, 1, Qt::ToolTipRole).toString(), e.tip1);
        EXPECT_EQ(CellData(window, row, 2, Qt::ToolTipRole).toString(), e.tip2);
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(CellData(window, row, column, DetectionListModel::kSeparatorRole).toBool(),
                      e.separator)
                << "column " << column;
        }
        // Single-line rows are 18 pixels high. Rows with a place line below the name are taller,
        // as the extension test shows.
        EXPECT_EQ(list->rowHeight(row), 18);
    }
    EXPECT_TRUE(list->horizontalHeader()->isHidden());
    EXPECT_EQ(list->columnWidth(0), 50);
    EXPECT_EQ(list->columnWidth(2), 18);
    for (int column : {0, 1, 2}) {
        EXPECT_FALSE(list->isColumnHidden(column)) << column;
    }
    // Two families damage Firefox: the message comes once.
    EXPECT_EQ(ui.messages,
              QStringList(QStringLiteral(
                  "Firefox may have been modified!\n\nSome of the adware detected on your system "
                  "is known to modify the Firefox app. Your copy of Firefox may not have been "
                  "damaged, but it would be wise to delete it and re-download Firefox to be "
                  "safe.")));
    EXPECT_TRUE(window->RemoveButton()->isEnabled());
    SaveScreenshot(window, QStringLiteral("detection-window"));

    // Resizing: the list takes the height, two buttons stay left and two right in one row below
    // it, and nothing is cut or overlaps, down to the smallest size the window takes.
    QWidget* intro = window->findChild<QWidget*>(QStringLiteral("Label1"));
    // 100×100 is below the window's smallest size, so the exact size is checked only for widths
    // over 500, where the requested size is kept.
    for (const QSize size : {QSize(700, 550), QSize(900, 700), QSize(100, 100)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(ControlsOutside(window), QStringList());
        const int top = window->SelectAllButton()->y();
        for (QPushButton* button : {window->DeselectAllButton(), window->CancelButton(),
                                    window->RemoveButton()}) {
            EXPECT_EQ(button->y(), top) << button->text().toStdString();
        }
        EXPECT_LT(window->SelectAllButton()->x(), window->DeselectAllButton()->x());
        EXPECT_LT(window->CancelButton()->x(), window->RemoveButton()->x());
        EXPECT_TRUE(NoneOverlap({window->SelectAllButton(), window->DeselectAllButton(),
                                 window->CancelButton(), window->RemoveButton(), list, intro}));
        // The intro label must be tall enough for its wrapped text at its current width.
        EXPECT_GE(intro->height(), intro->heightForWidth(intro->width()));
        EXPECT_LE(list->geometry().bottom(), top);
        EXPECT_GE(list->y(), intro->geometry().bottom());
        if (size.width() > 500) {
            EXPECT_EQ(window->size(), size);
            EXPECT_EQ(list->width(), window->width()); // the list runs from edge to edge
        }
    }
    SaveScreenshot(window, QStringLiteral("detection-window-smallest"));
}

// Two copies of one extension found by name are two rows, each named by the extension's name,
// browser and profile with its place below, each ticked on its own; a name adware wrote stays one
// short line.
TEST_F(DetectionWindowTest, EachCopyOfAnExtensionIsARowOfItsOwn) {
    ScannerHarness harness;
    // The 32-letter id serves as the folder name under each profile's Extensions.
    const QString id = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");
    // A profile other than "Default" is one by its Preferences.
    const auto plant = [&](const QString& profileFolder, const QByteArray& name) {
        harness.home.WriteFile(profileFolder + QStringLiteral("/Preferences"), "{}");
        const QString folder = profileFolder + QStringLiteral("/Extensions/") + id;
        harness.home.WriteFile(folder + QStringLiteral("/1.0_0/manifest.json"),
                               R"({"manifest_version": 3, "version": "1.0", "name": )" + name +
                                   "}");
        return harness.home.PathOf(folder);
    };
    const QString first = plant(QStringLiteral(".config/google-chrome/Default"),
                                R"("Search Helper")");
    const QString second = plant(QStringLiteral(".config/google-chrome/Profile 1"),
                                 R"("Search Helper")");
    // The JSON escape puts a newline in this name, followed by 300 x's. The expected text shows
    // the newline as the two characters backslash and n, and keeps 101 x's. That is 18 + 101 = 119
    // characters plus the ellipsis, 120 in all.
    const QString hostile = plant(QStringLiteral(".config/chromium/Default"),
                                  "\"Search Helper\\nOK " + QByteArray(300, 'x') + "\"");
    // One family whose single rule matches extension names beginning with "Search Helper", so all
    // three copies fall under it.
    harness.WriteSignatures(R"(<signatures version="4">
  <adware name="Helper"><item type="extName">^Search Helper</item></adware>
</signatures>)");
    const ScanResult scan = harness.Make().Scan();
    ASSERT_EQ(scan.groups.size(), 1u);
    // The scan still makes one finding of the item (its log line and the command line list it so).
    ASSERT_EQ(scan.groups[0]->AdwareCount(), 1);

    TestApp app(home, ui, calls);
    AdwareDetectionWindow* window = &app.DetectionWindow();
    window->ShowDetectedAdware(scan.groups);
    DetectionListModel* findings = window->Findings();
    const QString longName = QStringLiteral("Search Helper\\nOK ") + QString(101, u'x') + QChar(0x2026);
    struct Row {
        QString text, place;
    };
    // Row 0 is the family, which has no place. Each copy is named by its name, browser and
    // profile.
    const Row expected[] = {
        {"Helper", ""},
        {"Search Helper, Google Chrome, profile Default", first},
        {"Search Helper, Google Chrome, profile Profile 1", second},
        {longName + QStringLiteral(", Chromium, profile Default"), hostile},
    };
    ASSERT_EQ(findings->rowCount(), static_cast<int>(std::size(expected)));
    // Three distinct pointers show that the copies are separate findings, even though the scan
    // counted one item.
    std::set<std::shared_ptr<CAdwareRemovalAction>> distinct;
    for (int row = 0; row < findings->rowCount(); ++row) {
        SCOPED_TRACE(row);
        const Row& e = expected[row];
        EXPECT_EQ(CellData(window, row, 1).toString(), e.text);
        EXPECT_EQ(CellData(window, row, 1, DetectionListModel::kPlaceRole).toString(), e.place);
        if (row == 0) {
            continue;
        }
        EXPECT_EQ(Ticks(window)[row], QStringLiteral("x"));
        EXPECT_TRUE(findings->HasPlaceLine(row));
        // The height check shows the place line is drawn inside the row, not cut off.
        EXPECT_GT(window->AdwareList()->rowHeight(row), 18); // room for the place below the name
        // The whole text, paths unelided, for the pointer and for a screen reader.
        const QString tip = CellData(window, row, 1, Qt::ToolTipRole).toString();
        EXPECT_TRUE(tip.startsWith(e.text + u'\n')) << tip.toStdString();
        EXPECT_TRUE(tip.endsWith(e.place)) << tip.toStdString();
        EXPECT_EQ(CellData(window, row, 1, Qt::AccessibleDescriptionRole).toString(), tip);
        const std::shared_ptr<CAdwareRemovalAction> finding = findings->Finding(row);
        ASSERT_NE(finding, nullptr);
        EXPECT_EQ(finding->Description(), e.place);
        distinct.insert(finding);
    }
    EXPECT_EQ(distinct.size(), 3u);
    EXPECT_FALSE(window->Legend()->isVisibleTo(window)); // no row has a warning
    SaveScreenshot(window, QStringLiteral("detection-window-extensions"));

    // Ticking the second copy alone hands over that copy alone.
    window->DeselectAllButton()->click();
    ClickCell(window, 2, 0);
    const auto ticked = findings->TickedFindings();
    ASSERT_EQ(ticked.size(), 1u);
    // A single move step whose path is the second copy's folder shows that nothing from the other
    // copies came along.
    const std::vector<RemovalStep> steps = ticked[0]->Steps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].path, second);
}

// The warning icons are explained in a line of the window, for the warnings the list shows.
TEST_F(DetectionWindowTest, ALegendLineExplainsTheWarningIconsShown) {
    const QString firefox = QStringLiteral("Beside a family: this adware is known to modify Firefox.");
    const QString optional = QStringLiteral(
        "Beside an item: a legitimate file the adware may have modified; removing it is optional.");
    struct Case {
        const char* name;
        std::vector<FamilySpec> families;
        QString legend; // empty: no legend shown
    };
    // Covers no warning, each kind of warning alone, and both at once. With both, the legend joins
    // the two texts with one space.
    const Case cases[] = {
        {"none", {{"VSearch", false, {{"a.plist"}}}}, ""},
        {"firefox", {{"Conduit", true, {{"b.plist"}}}}, firefox},
        {"optional", {{"Genieo", false, {{"c.plist"}, {"d.plist", true}}}}, optional},
        {"both", kFamilies, firefox + u' ' + optional},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own application and window over the shared home. Findings with the
        // same name rewrite the same files and replace the entries in actions.
        TestApp app(home, ui, calls);
        AdwareDetectionWindow* window = &app.DetectionWindow();
        window->ShowDetectedAdware(MakeGroups(*app.GetScanner(), c.families));
        EXPECT_EQ(window->Legend()->isVisibleTo(window), !c.legend.isEmpty());
        if (!c.legend.isEmpty()) {
            EXPECT_EQ(window->LegendText()->text(), c.legend);
            EXPECT_EQ(window->LegendText()->accessibleName(), c.legend);
            // Between the list and the buttons, whole at the window's smallest size too.
            for (const QSize size : {QSize(700, 550), QSize(100, 100)}) {
                window->resize(size);
                QCoreApplication::processEvents();
                EXPECT_EQ(ControlsOutside(window), QStringList());
                EXPECT_GE(window->Legend()->y(), window->AdwareList()->geometry().bottom());
                EXPECT_LE(window->Legend()->geometry().bottom(), window->SelectAllButton()->y());
                EXPECT_GE(window->LegendText()->height(),
                          window->LegendText()->heightForWidth(window->LegendText()->width()));
            }
        }
        // Closing and flushing deletes this case's window before the next case asks for one.
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

namespace {
// Sends only the key press, without a release, which is enough for Tab, Space, Return and the
// arrows here.
void Press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
}

// Tab as the application delivers it: to the widget in focus, which passes it on when it is not
// its own key.
void PressTab(QWidget* window, bool backwards = false) {
    // Falls back to the window itself when no child has focus.
    QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
    Press(focus, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
          backwards ? Qt::ShiftModifier : Qt::NoModifier);
}
} // namespace

// Tabbing through the window reaches every tick and every button, in both directions; Space
// turns the tick in focus, and Return presses the button in focus.
TEST_F(DetectionWindowTest, TheKeyboardReachesAndTurnsEveryTick) {
    TestApp app(home, ui, calls);
    AdwareDetectionWindow* window = &app.DetectionWindow();
    window->ShowDetectedAdware(MakeGroups(*app.GetScanner(), kFamilies));
    QApplication::setActiveWindow(window);
    DetectionListModel* findings = window->Findings();
    QTableView* list = window->AdwareList();
    // The finding rows, which are the only rows with ticks.
    const std::set<int> tickRows = {1, 2, 4, 6};
    const std::set<QWidget*> buttons = {window->SelectAllButton(), window->DeselectAllButton(),
                                        window->CancelButton(), window->RemoveButton()};
    EXPECT_EQ(list->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    EXPECT_FALSE(list->accessibleName().isEmpty());
    for (QWidget* button : buttons) {
        EXPECT_FALSE(button->accessibleName().isEmpty());
    }

    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "Shift+Tab" : "Tab");
        // Every pass starts from Cancel, so both directions share the same start.
        window->CancelButton()->setFocus(Qt::OtherFocusReason);
        std::set<int> rowsReached;
        std::set<QWidget*> buttonsReached;
        std::vector<int> rowOrder;
        // 2 × (4 + 4) = 16 presses go around the window's stops twice, so every stop is seen, in
        // either direction.
        for (int step = 0; step < 2 * int(tickRows.size() + buttons.size()); ++step) {
            PressTab(window, backwards);
            QWidget* focus = window->focusWidget();
            if (focus == list) {
                ASSERT_TRUE(list->currentIndex().isValid());
                EXPECT_EQ(list->currentIndex().column(), DetectionListModel::kTick);
                rowsReached.insert(list->currentIndex().row());
                rowOrder.push_back(list->currentIndex().row());
            } else if (buttons.count(focus) != 0) {
                buttonsReached.insert(focus);
            } else {
                ADD_FAILURE() << "focus on " << (focus ? focus->objectName().toStdString() : "-");
            }
        }
        EXPECT_EQ(rowsReached, tickRows);
        EXPECT_EQ(buttonsReached, buttons);
        // Within the list the ticks come in their order (reversed by Shift+Tab).
        const std::vector<int> once(rowOrder.begin(), rowOrder.begin() + 4);
        const std::vector<int> inOrder =
            backwards ? std::vector<int>({6, 4, 2, 1}) : std::vector<int>({1, 2, 4, 6});
        EXPECT_EQ(once, inOrder);
    }

    // Space on a tick turns it, and the Remove button follows the ticks.
    window->CancelButton()->setFocus(Qt::OtherFocusReason);
    // From Cancel, Tab goes to Remove and then into the list at its first tick, row 1, as the
    // asserts below check.
    PressTab(window); // Remove
    PressTab(window); // the list, at its first tick
    ASSERT_EQ(window->focusWidget(), list);
    ASSERT_EQ(list->currentIndex().row(), 1);
    EXPECT_TRUE(findings->IsTicked(1));
    Press(list, Qt::Key_Space);
    EXPECT_FALSE(findings->IsTicked(1));
    Press(list, Qt::Key_Space);
    EXPECT_TRUE(findings->IsTicked(1));
    // The arrows move between ticks, skipping the family rows.
    Press(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 2);
    Press(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 4);
    // Unticks rows 1, 4 and 6. Row 2 already began unticked, so afterwards nothing is ticked.
    for (const int row : {1, 4, 6}) {
        list->setCurrentIndex(findings->index(row, DetectionListModel::kTick));
        Press(list, Qt::Key_Space);
    }
    EXPECT_FALSE(findings->AnyTicked()); // row 2, the optional one, started unticked
    EXPECT_FALSE(window->RemoveButton()->isEnabled());

    // Return presses the focused button: Select All ticks everything again.
    window->SelectAllButton()->setFocus(Qt::OtherFocusReason);
    Press(window->SelectAllButton(), Qt::Key_Return);
    // Select All ticks the optional row 2 too, unlike the starting state.
    EXPECT_EQ(Ticks(window), QStringList({"-", "x", "x", "-", "x", "-", "x"}));
    EXPECT_TRUE(window->RemoveButton()->isEnabled());
    EXPECT_TRUE(calls.filter(QStringLiteral("Steps:")).isEmpty()); // nothing was removed
}

// Closing the main window while findings are shown asks first; No keeps both windows open.
TEST_F(DetectionWindowTest, ClosingTheMainWindowWithFindingsOpenAsksFirst) {
    TestApp app(home, ui, calls);
    MainWindow& main = app.TheMainWindow();
    main.show();
    AdwareDetectionWindow* window = &app.DetectionWindow();
    window->ShowDetectedAdware(MakeGroups(*app.GetScanner(), kFamilies));
    // Clears any questions asked earlier, so the count below starts at zero.
    ui.questions.clear();

    ui.QueueAnswer(false);
    // Answering No makes close() return false and leaves the application without a quit request.
    EXPECT_FALSE(main.close());
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_TRUE(ui.questions.first().startsWith(
        QStringLiteral("The adware found has not been removed.")));
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(app.QuitRequested());
    EXPECT_EQ(app.OpenDetectionWindow(), window);

    // Yes closes the window and asks the application to quit; the no-op quit callback keeps the
    // test running.
    ui.QueueAnswer(true);
    EXPECT_TRUE(main.close());
    EXPECT_TRUE(app.QuitRequested());
    EXPECT_EQ(ui.questions.size(), 2);
}

TEST_F(DetectionWindowTest, AnEmptyListRaises) {
    TestApp app(home, ui, calls);
    AdwareDetectionWindow* window = &app.DetectionWindow();
    // The capture collects the console lines the error writes, which are checked after the throw.
    ConsoleCapture console;
    try {
        window->ShowDetectedAdware({});
        FAIL() << "no error raised";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Unknown error displaying detected adware.\n\n"
                                                  "AdwareDetectionWindow.ShowDetectedAdware"));
    }
    // The failed fill leaves the list empty rather than half filled.
    EXPECT_EQ(window->AdwareList()->model()->rowCount(), 0);
    EXPECT_FALSE(console.Lines().isEmpty());
}

TEST_F(DetectionWindowTest, PaintsTheWarningIconAndTheSeparators) {
    TestApp app(home, ui, calls);
    AdwareDetectionWindow* window = &app.DetectionWindow();
    window->ShowDetectedAdware(MakeGroups(*app.GetScanner(), kFamilies));
    QTableView* list = window->AdwareList();
    // Grabs only the viewport, so the coordinates of visualRect map straight onto the picture.
    const QImage picture = list->viewport()->grab().toImage();
    const QColor base = list->palette().color(QPalette::Base);
    auto cell = [&](int row, int column) {
        return list->visualRect(list->model()->index(row, column));
    };
    auto colourAt = [&](QPoint at) { return picture.pixelColor(at).rgb(); };

    // Warning icon in column 2 of rows 0 (Firefox family) and 2 (optional finding) only: the
    // picture's middle is drawn in the square at 1,1 of side 16.
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        SCOPED_TRACE(row);
        const QRect warning = cell(row, 2);
        // The point 9,12 from the cell's top-left falls inside the icon's 16-pixel square, which
        // is drawn at 1,1.
        const QPoint middle = warning.topLeft() + QPoint(9, 12);
        // Row 5 is Conduit, the second Firefox-damaging family, so it gets the icon too.
        const bool expectIcon = row == 0 || row == 2 || row == 5;
        EXPECT_EQ(colourAt(middle) != base.rgb(), expectIcon);
        EXPECT_EQ(colourAt(warning.topLeft()), base.rgb()); // the one-pixel margin
    }
    // The separator under the last finding of each family, across columns 0 to 2.
    const QRgb mid = list->palette().color(QPalette::Mid).rgb();
    // Rows 2, 4 and 6 end the three families. The pixel one to the right of each cell's
    // bottom-left corner lies on the separator line.
    for (int row : {2, 4, 6}) {
        for (int column : {0, 1, 2}) {
            EXPECT_EQ(colourAt(cell(row, column).bottomLeft() + QPoint(1, 0)), mid)
                << row << "," << column;
        }
    }
    // Row 1 is not the last finding of its family, so it has no separator.
    EXPECT_NE(colourAt(cell(1, 1).bottomLeft() + QPoint(1, 0)), mid);
}

TEST_F(DetectionWindowTest, ClicksTickFindingsAndSetTheRemoveButton) {
    TestApp app(home, ui, calls);
    AdwareDetectionWindow* window = &app.DetectionWindow();
    window->ShowDetectedAdware(MakeGroups(*app.GetScanner(), kFamilies));
    QPushButton* remove = window->RemoveButton();
    using Act = std::function<void()>;
    struct Step {
        const char* name;
        Act act;
        QString ticks;
        bool removeEnabled;
    };
    // Each step runs after the ones before it, so every tick string builds on the previous step.
    // In "-xo-x-x", the "o" is the optional row 2, which starts unticked.
    const Step steps[] = {
        {"family row changes nothing", [&] { ClickCell(window, 0, 0); }, "-xo-x-x", true},
        {"name cell of a finding changes nothing", [&] { ClickCell(window, 1, 1); }, "-xo-x-x",
         true},
        {"untick one", [&] { ClickCell(window, 1, 0); }, "-oo-x-x", true},
        {"tick the optional one", [&] { ClickCell(window, 2, 0); }, "-ox-x-x", true},
        {"deselect all", [&] { window->DeselectAllButton()->click(); }, "-oo-o-o", false},
        {"a click that ticks enables", [&] { ClickCell(window, 4, 0); }, "-oo-x-o", true},
        {"unticking the last tick disables", [&] { ClickCell(window, 4, 0); }, "-oo-o-o", false},
        {"select all", [&] { window->SelectAllButton()->click(); }, "-xx-x-x", true},
        {"refilling keeps the button as it was",
         [&] {
             window->DeselectAllButton()->click();
             // Refilling brings back the default ticks but leaves the Remove button disabled, as
             // it was after Deselect All.
             window->ShowDetectedAdware(MakeGroups(*app.GetScanner(), kFamilies));
         },
         "-xo-x-x", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(Ticks(window).join(QString()), step.ticks);
        EXPECT_EQ(remove->isEnabled(), step.removeEnabled);
        EXPECT_EQ(window->ItemsAreChecked(), step.ticks.contains(u'x'));
        // Clicks turn ticks but never select rows.
        EXPECT_TRUE(window->AdwareList()->selectionModel()->selectedIndexes().isEmpty());
    }
}

TEST_F(DetectionWindowTest, RemovesTickedFindingsInListOrderThenRunsTheRemoval) {
    TestApp app(home, ui, calls);
    AdwareDetectionWindow* window = &app.DetectionWindow();
    window->ShowDetectedAdware(MakeGroups(*app.GetScanner(), kFamilies));
    // After these two clicks, engine, update and conduit are ticked, and VSearch's finding is not.
    ClickCell(window, 2, 0); // tick the optional one
    ClickCell(window, 4, 0); // untick VSearch
    ui.events.clear();
    window->RemoveButton()->click();

    const QString engine = PathOf(QStringLiteral("com.genieo.engine.plist"));
    const QString update = PathOf(QStringLiteral("com.genieo.completer.update.plist"));
    const QString conduit = PathOf(QStringLiteral("com.conduit.loader.agent.plist"));
    ASSERT_GE(calls.size(), 3);
    // Steps are asked in list order, once for each ticked finding only.
    EXPECT_EQ(calls.mid(0, 3),
              (QStringList{QStringLiteral("Steps: ") + engine, QStringLiteral("Steps: ") + update,
                           QStringLiteral("Steps: ") + conduit}));
    // Then the removal run moves the handed-over files itself: nothing needed the
    // administrator's script, and the ticked ones (only those) are in the removals folder.
    EXPECT_EQ(calls.mid(3), QStringList());
    // The removals folder sits inside the test home's trash folder.
    const QString removals =
        home.folders.trash.NativePath() + QStringLiteral("/Purgewell Removals/");
    for (const QString& moved : {engine, update, conduit}) {
        EXPECT_FALSE(QFileInfo::exists(moved)) << moved.toStdString();
        EXPECT_TRUE(QFileInfo::exists(removals + QFileInfo(moved).fileName()))
            << moved.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(PathOf(QStringLiteral("com.vsearch.agent.plist"))));
    EXPECT_TRUE(ui.events.contains(QStringLiteral("followup")));
    EXPECT_TRUE(ui.questions.isEmpty()); // nothing asked for a restart
    // A finished removal closes the window.
    EXPECT_EQ(app.OpenDetectionWindow(), nullptr);
}

// What Remove hands over is the findings of the ticked rows, wherever the rows stand: with the
// rows sorted away from their families, ticks changed across families and a family unticked and
// ticked again, the ticked rows still name exactly their own findings, in row order.
TEST_F(DetectionWindowTest, TickedRowsHandOverTheirOwnFindingsWhereverTheRowsStand) {
    TestApp app(home, ui, calls);
    AdwareDetectionWindow* window = &app.DetectionWindow();
    window->ShowDetectedAdware(MakeGroups(*app.GetScanner(), kFamilies));
    DetectionListModel* findings = window->Findings();
    // Sorting the path column in descending order moves finding rows away from their family rows.
    // For example, "com.vsearch..." now comes before "com.genieo.engine...".
    findings->sort(DetectionListModel::kName, Qt::DescendingOrder);

    const QString engine = QStringLiteral("com.genieo.engine.plist");
    const QString update = QStringLiteral("com.genieo.completer.update.plist");
    const QString vsearch = QStringLiteral("com.vsearch.agent.plist");
    const QString conduit = QStringLiteral("com.conduit.loader.agent.plist");
    // Finds a finding's current row by its full path in the name column. A missing finding is
    // reported as a failure and returns -1.
    const auto rowOf = [&](const QString& finding) {
        for (int row = 0; row < findings->rowCount(); ++row) {
            if (CellData(window, row, 1).toString() == PathOf(finding)) {
                return row;
            }
        }
        ADD_FAILURE() << finding.toStdString() << " is not listed";
        return -1;
    };
    // Compares sets of action pointers, so these checks ignore order; the order is checked once
    // Remove is clicked.
    const auto ticked = [&] {
        std::set<const CAdwareRemovalAction*> chosen;
        for (const auto& finding : findings->TickedFindings()) {
            chosen.insert(finding.get());
        }
        return chosen;
    };
    const auto of = [&](const QStringList& names) {
        std::set<const CAdwareRemovalAction*> chosen;
        for (const QString& name : names) {
            chosen.insert(actions.at(name).get());
        }
        return chosen;
    };
    // The rows no longer stand by family: the sort moved them.
    ASSERT_LT(rowOf(vsearch), rowOf(engine));
    ASSERT_GT(rowOf(engine), 0);
    EXPECT_EQ(ticked(), of({engine, vsearch, conduit}));

    const struct {
        const char* name;
        QStringList clicked;
        QStringList ticked;
    } steps[] = {
        {"untick Genieo's finding, tick its optional one",
         {engine, update},
         {update, vsearch, conduit}},
        {"untick the whole of Genieo", {update}, {vsearch, conduit}},
        {"tick Genieo again", {engine, update}, {engine, update, vsearch, conduit}},
        {"untick Conduit", {conduit}, {engine, update, vsearch}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Each click flips one tick. For example, the first step flips engine from ticked to
        // unticked and update from unticked to ticked.
        for (const QString& finding : step.clicked) {
            ClickCell(window, rowOf(finding), 0);
        }
        EXPECT_EQ(ticked(), of(step.ticked));
    }

    window->RemoveButton()->click();
    // In row order: VSearch's finding now stands first.
    ASSERT_GE(calls.size(), 3);
    // Descending by path puts vsearch first, then engine before completer, because 'e' sorts after
    // 'c'. Conduit was unticked, so its file stays in place.
    EXPECT_EQ(calls.mid(0, 3), (QStringList{QStringLiteral("Steps: ") + PathOf(vsearch),
                                            QStringLiteral("Steps: ") + PathOf(engine),
                                            QStringLiteral("Steps: ") + PathOf(update)}));
    EXPECT_TRUE(QFileInfo::exists(PathOf(conduit)));
}

TEST_F(DetectionWindowTest, CancelAndEscapeCloseWithoutRemoving) {
    TestApp app(home, ui, calls);
    // Way 0 uses the Cancel button, way 1 sends Escape to a button inside the window, and way 2
    // calls FileClose directly.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        AdwareDetectionWindow* window = &app.DetectionWindow();
        window->ShowDetectedAdware(MakeGroups(*app.GetScanner(), kFamilies));
        if (way == 0) {
            window->CancelButton()->click();
        } else if (way == 1) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(window->SelectAllButton(), &press);
        } else {
            window->FileClose();
        }
        EXPECT_EQ(app.OpenDetectionWindow(), nullptr);
        // Flushing deletes the closed window, so the next pass gets a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(DetectionWindowTest, OffersTheRestartAFindingAskedFor) {
    struct Case {
        const char* name;
        bool answer;
        // An empty failure means the removal itself succeeds.
        QString failure; // the error that stops the run after the finding's own steps
        bool restartFails;
        QString logLine;
    };
    const Case cases[] = {
        {"yes restarts", true, QString(), false, QStringLiteral("===== Attempting restart =====")},
        {"no declines", false, QString(), false,
         QStringLiteral("===== User declined restart =====")},
        {"asked after a failed removal", false,
         QStringLiteral("Error creating Purgewell Removals folder in your trash.\n\nYou probably "
                        "have a permissions problem with your trash folder. See the FAQ in the "
                        "Purgewell documentation for how to address this."),
         false, QStringLiteral("===== User declined restart =====")},
        {"a restart that cannot start is reported", true, QString(), true,
         QStringLiteral("===== Attempting restart =====")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home, interface and call list per case keep the trash contents and the log of
        // one case from reaching the next.
        TestHome caseHome;
        FakeUserInterface caseUI;
        QStringList caseCalls;
        TestApp app(caseHome, caseUI, caseCalls);
        app.recordingScripts->failRestart = c.restartFails;
        CAdwareScanner& scanner = *app.GetScanner();
        auto group = std::make_shared<CAdwareDetectionGroup>(QStringLiteral("VSearch"));
        const QString path = caseHome.WriteFile(QStringLiteral("Library/Jack"), "x");
        auto first = std::make_shared<RecordingAction>(QStringLiteral("VSearch"), path, caseCalls);
        // The finding asks for a restart, so the question comes whether or not the move succeeds.
        first->askRestart = true;
        if (!c.failure.isEmpty()) {
            // A plain file in the place of the removal folder stops the run before the move.
            caseHome.WriteFile(QStringLiteral(".Trash/Purgewell Removals"));
        }
        group->AppendAdware(first);
        // Logging must be running, or the log file read at the end of the case would not exist.
        ASSERT_EQ(scanner.Logger()->StartLogging(), 0);

        // The queued answer is given to the restart question that RemoveSelectedAdware raises.
        caseUI.QueueAnswer(c.answer);
        AdwareDetectionWindow* window = &app.DetectionWindow();
        window->ShowDetectedAdware({group});
        window->RemoveSelectedAdware();

        const QString question = QStringLiteral(
            "question (default No): Some items that were removed require a restart.\n\n"
            "Do you want to restart your computer now?");
        ASSERT_TRUE(caseUI.events.contains(question)) << caseUI.events.join(u'\n').toStdString();
        if (!c.failure.isEmpty()) {
            // The error's message, alone, comes before the question.
            const qsizetype error = caseUI.events.indexOf(QStringLiteral("message: ") + c.failure);
            EXPECT_GE(error, 0);
            EXPECT_LT(error, caseUI.events.indexOf(question));
        }
        // RestartComputer is called only when the answer is yes. When it throws, its message is
        // shown instead of ending the run.
        EXPECT_EQ(caseCalls.contains(QStringLiteral("RestartComputer")), c.answer);
        if (c.restartFails) {
            EXPECT_TRUE(
                caseUI.messages.contains(QStringLiteral("Restart refused.\n\nRestartComputer")));
        }
        QFile log(scanner.GetLogFile().NativePath());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        // The last non-empty log line records what was done about the restart.
        EXPECT_TRUE(lines.last().endsWith(c.logLine)) << lines.last().toStdString();
        EXPECT_EQ(app.OpenDetectionWindow(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(DetectionWindowTest, WithoutAScannerNothingIsRemovedAndTheWindowStays) {
    ScannerHarness harness;
    CAdwareScanner& other = harness.Make();
    // Without a scanner, the groups come from another harness's scanner; MakeGroups never uses it.
    TestApp app(home, ui, calls, /*withScanner=*/false);
    AdwareDetectionWindow* window = &app.DetectionWindow();
    window->ShowDetectedAdware(MakeGroups(other, kFamilies));
    ConsoleCapture console;
    window->RemoveSelectedAdware();
    EXPECT_TRUE(console.Contains(
        QStringLiteral("Error in AdwareDetectionWindow.RemoveSelectedAdware : scanner = nil")));
    EXPECT_TRUE(ui.messages.contains(
        QStringLiteral("Unknown error in AdwareDetectionWindow.RemoveSelectedAdware\n\n"
                       "Adware could not be removed due to an unexpected internal error.")));
    EXPECT_TRUE(calls.isEmpty());
    // After the error, the window stays open and registered, with its findings still listed.
    EXPECT_EQ(app.OpenDetectionWindow(), window);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(DetectionWindowTest, ScannedFindingsEndInTheTrash) {
    // The whole way with the shipped signatures and the real helper scripts, over the test home.
    const QString folder =
        home.MakeFolder(QStringLiteral("Library/Application Support/com.Mughthesec"));
    home.WriteFile(QStringLiteral("Library/Application Support/com.Mughthesec/config.json"), "{}");
    AppOptions options;
    options.folders = home.folders;
    options.ui = &ui;
    options.offline = true;
    App app(options);
    app.CreateScanner();
    // The groups come from a real scan of the test home, not from recording findings.
    const ScanResult scan = app.GetScanner()->Scan();
    ASSERT_EQ(scan.groups.size(), 1u) << ui.events.join(u'\n').toStdString();

    AdwareDetectionWindow* window = &app.DetectionWindow();
    window->ShowDetectedAdware(scan.groups);
    EXPECT_EQ(CellData(window, 0, 1).toString(), QStringLiteral("Mughthesec"));
    EXPECT_EQ(CellData(window, 1, 1).toString(), folder);
    window->RemoveButton()->click();

    // The folder is gone from the home, and its file now sits inside the moved folder in the
    // trash.
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(
        QFileInfo::exists(home.folders.trash.NativePath() +
                          QStringLiteral("/Purgewell Removals/com.Mughthesec/config.json")));
    EXPECT_TRUE(ui.events.contains(QStringLiteral("followup")))
        << ui.events.join(u'\n').toStdString();
    EXPECT_EQ(app.OpenDetectionWindow(), nullptr);
}
