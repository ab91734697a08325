// SPDX-License-Identifier: GPL-3.0-or-later
// The Restore Removed Items window over real removal runs in a temporary home: what it lists, and
// what its button puts back.
#include "app/App.h"
#include "scanner/CAdwareScanner.h"
#include "support/FakeUserInterface.h"
#include "support/QtPrinters.h"
#include "support/TestHome.h"
#include "support/WindowTestSupport.h"
#include "ui/AdwareDetectionWindow.h"
#include "ui/MainMenuBar.h"
#include "ui/RestoreWindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {
const QString kAdCo = QStringLiteral("Library/Application Support/com.Mughthesec");
const QString kSearch = QStringLiteral("Library/Application Support/SearchWebSvc");

class RestoreWindowTest : public ::testing::Test {
protected:
    RestoreWindowTest() : app(Options()) { app.CreateScanner(); }

    AppOptions Options() {
        AppOptions options;
        options.folders = home.folders;
        options.ui = &ui;
        options.offline = true;
        options.quit = [](int) {};
        return options;
    }
    QString Removals() const {
        return home.folders.trash.NativePath() + QStringLiteral("/Purgewell Removals/");
    }
    QString InHome(const QString& relative) const {
        return home.folders.home.NativePath() + u'/' + relative;
    }
    // Plants the folders, scans with the shipped signatures and removes all that was found, as
    // the detection window does.
    void RemoveAfterScan(const QStringList& folders) {
        for (const QString& folder : folders) {
            home.MakeFolder(folder);
            home.WriteFile(folder + QStringLiteral("/config.json"), "{}");
        }
        const ScanResult scan = app.GetScanner()->Scan();
        ASSERT_EQ(scan.groups.size(), 1u) << ui.events.join(u'\n').toStdString();
        AdwareDetectionWindow& detection = app.DetectionWindow();
        detection.ShowDetectedAdware(scan.groups);
        detection.RemoveButton()->click();
        for (const QString& folder : folders) {
            ASSERT_FALSE(QFileInfo::exists(InHome(folder)));
        }
    }
    // The item row of `run` that came from `relative`; null when none.
    static QStandardItem* ItemFrom(QStandardItem* run, const QString& from) {
        for (int row = 0; row < run->rowCount(); ++row) {
            if (run->child(row)->text() == from) {
                return run->child(row);
            }
        }
        return nullptr;
    }

    TestHome home;
    FakeUserInterface ui;
    App app;
};

TEST_F(RestoreWindowTest, ListsTheRunsAndPutsBackTheTickedItemsOnly) {
    // The first run's item is gone from the removals folder before the window opens; the second
    // run's copy of the same folder took the next free name there.
    RemoveAfterScan({kAdCo});
    RemoveAfterScan({kAdCo, kSearch});
    ASSERT_TRUE(QDir(Removals() + QStringLiteral("com.Mughthesec")).removeRecursively());
    const QString adCoNow = Removals() + QStringLiteral("com 2.Mughthesec");
    ASSERT_TRUE(QFileInfo::exists(adCoNow));

    // The menu item opens the window; a second time brings the same one forward.
    app.MenuBar()->Item(QStringLiteral("ScannerRestore"))->trigger();
    RestoreWindow* window = app.OpenRestoreWindow();
    ASSERT_NE(window, nullptr);
    app.MenuBar()->Item(QStringLiteral("ScannerRestore"))->trigger();
    EXPECT_EQ(app.OpenRestoreWindow(), window);
    SaveScreenshot(window, QStringLiteral("RestoreWindow"));

    QStandardItemModel* model = window->Model();
    ASSERT_EQ(model->rowCount(), 2);
    // Newest first, though both runs may well have started in the same second.
    QStandardItem* both = model->item(0);
    QStandardItem* first = model->item(1);
    ASSERT_EQ(both->rowCount(), 2);
    ASSERT_EQ(first->rowCount(), 1);
    EXPECT_TRUE(both->font().bold());
    EXPECT_TRUE(both->text().contains(QStringLiteral("Purgewell Removal "))) << both->text().toStdString();
    EXPECT_TRUE(window->List()->isFirstColumnSpanned(both->row(), QModelIndex()));

    QStandardItem* adCo = ItemFrom(both, InHome(kAdCo));
    QStandardItem* search = ItemFrom(both, InHome(kSearch));
    QStandardItem* gone = ItemFrom(first, InHome(kAdCo));
    ASSERT_TRUE(adCo && search && gone);
    EXPECT_EQ(both->child(adCo->row(), RestoreWindow::kNowColumn)->text(), adCoNow);
    for (QStandardItem* present : {adCo, search}) {
        EXPECT_EQ(present->checkState(), Qt::Checked);
        EXPECT_TRUE(present->isEnabled());
    }
    EXPECT_EQ(gone->checkState(), Qt::Unchecked);
    EXPECT_FALSE(gone->isEnabled());
    EXPECT_EQ(first->child(0, RestoreWindow::kStateColumn)->text(), QStringLiteral("gone"));

    // A journal whose item would leave the bounds moves nothing, with one message.
    search->setCheckState(Qt::Unchecked);
    QString journalPath;
    for (const QString& name : QDir(Removals()).entryList({QStringLiteral("*.json")})) {
        QFile file(Removals() + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        if (file.readAll().contains("SearchWebSvc")) {
            journalPath = Removals() + name;
        }
    }
    QFile journal(journalPath);
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    const QByteArray original = journal.readAll();
    journal.close();
    QByteArray lie = original;
    lie.replace(InHome(kAdCo).toUtf8(), "/usr/lib/com.Mughthesec");
    ASSERT_NE(lie, original);
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly | QIODevice::Truncate));
    journal.write(lie);
    journal.close();
    ui = FakeUserInterface();
    ui.QueueAnswer(true);
    window->RestoreButton()->click();
    ASSERT_EQ(ui.messages.size(), 1) << ui.events.join(u'\n').toStdString();
    EXPECT_TRUE(ui.messages.first().contains(QStringLiteral("/usr/lib/com.Mughthesec")))
        << ui.messages.first().toStdString();
    EXPECT_TRUE(ui.messages.first().endsWith(QStringLiteral("nothing was put back")));
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(adCoNow + QStringLiteral("/config.json")));

    // The honest journal again; a No leaves everything where it is.
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly | QIODevice::Truncate));
    journal.write(original);
    journal.close();
    ui = FakeUserInterface();
    ASSERT_TRUE(window->Refill());
    both = model->item(0);
    ItemFrom(both, InHome(kSearch))->setCheckState(Qt::Unchecked);
    window->RestoreButton()->click();
    const QString question = QStringLiteral("Put back 1 item(s) of %1?")
                                 .arg(QFileInfo(journalPath).fileName());
    EXPECT_EQ(ui.questions.join(u'\n'), question);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(InHome(kAdCo)));

    // Yes: the ticked item is back in its place, the unticked one stays in the removals folder.
    ui = FakeUserInterface();
    ui.QueueAnswer(true);
    window->RestoreButton()->click();
    EXPECT_EQ(ui.questions.join(u'\n'), question);
    EXPECT_EQ(ui.messages.join(u'\n'), QStringLiteral("Put back 1 of 1 item(s)."));
    EXPECT_TRUE(QFileInfo::exists(InHome(kAdCo) + QStringLiteral("/config.json")));
    EXPECT_FALSE(QFileInfo::exists(adCoNow));
    EXPECT_FALSE(QFileInfo::exists(InHome(kSearch)));
    EXPECT_TRUE(QFileInfo::exists(Removals() + QStringLiteral("SearchWebSvc/config.json")));

    // The list shows the run as it is now: what went back can no longer be chosen.
    both = model->item(0);
    EXPECT_FALSE(ItemFrom(both, InHome(kAdCo))->isEnabled());
    EXPECT_TRUE(ItemFrom(both, InHome(kSearch))->isEnabled());
    window->close();
}
} // namespace
