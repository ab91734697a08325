// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakeUserInterface.h"
#include "TestHome.h"
#include "logging/CLogger.h"
#include "logging/RuntimeException.h"
#include "removal/RemovalRun.h"
#include "scanner/CAdwareScanner.h"
#include "scanner/ScanProgress.h"
#include "scripts/HelperScripts.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>

// Helper scripts whose login items are a fixed text (or an error), for scans over a test home.
class FixedLoginItemsScripts : public HelperScripts {
public:
    explicit FixedLoginItemsScripts(const SpecialFolders& folders)
        : HelperScripts(folders.resources, folders.home) {}
    QString GetLoginItems() override {
        if (failLoginItems) {
            throw RuntimeException(-1, QStringLiteral("GetLoginItems.scpt failed"));
        }
        return loginItems;
    }

    QString loginItems;
    bool failLoginItems = false;
};

// A scan's progress as lines ("started: N", "family: NAME", "finished"); it asks the scan to stop
// once `cancelAfterFamilies` families have begun, when that is not negative.
class RecordingScanProgress : public ScanProgress {
public:
    void Started(int families) override {
        events << QStringLiteral("started: %1").arg(families);
    }
    void ScanningFamily(const QString& name) override {
        events << QStringLiteral("family: ") + name;
        ++familiesBegun;
    }
    void Finished() override { events << QStringLiteral("finished"); }
    bool CancelRequested() const override {
        return cancelAfterFamilies >= 0 && familiesBegun >= cancelAfterFamilies;
    }

    QStringList events;
    int cancelAfterFamilies = -1;
    int familiesBegun = 0;
};

// A removal run wired as the session wires it: its lines go into `scanner`'s log, which it closes
// once the record of what is about to move is complete.
inline std::unique_ptr<RemovalRun> RemovalRunLoggingInto(CAdwareScanner& scanner,
                                                         const SpecialFolders& folders,
                                                         UserInterface& ui,
                                                         HelperScripts& scripts) {
    return std::make_unique<RemovalRun>(
        folders, &ui, &scripts, [&scanner](const QString& line) { scanner.LogDetection(line); },
        [&scanner] {
            if (CLogger* logger = scanner.Logger()) {
                logger->StopLogging();
            }
        });
}

// The scanner with its protected operations and fields opened to tests.
class ExposedScanner : public CAdwareScanner {
public:
    using CAdwareScanner::CAdwareScanner;
    using CAdwareScanner::FindMatchingExtensions;
    using CAdwareScanner::LogDetection;
    using CAdwareScanner::ParseAdwareItemNode;
    void SetLoginItems(const QString& text) { pLoginItemsAtLastScan = text; }
    void DropLogger() { pLogger.reset(); }
};

// A temporary home, a recording user interface, fixed login items and an offline scanner over
// them, with the signature store it reads. Write signature files (or leave the shipped ones to be
// installed) before calling Make.
class ScannerHarness {
public:
    ScannerHarness() : scripts(home.folders), scriptsInUse(&scripts), folders(home.folders) {
        settings.offline = true;
    }

    // The store loads the signatures, as at the application's start-up; then the scanner.
    ExposedScanner& Make() {
        removal.reset();
        scanner.reset();
        store = std::make_unique<SignatureStore>(folders, ui, nullptr, settings);
        store->LoadSignatures();
        scanner = std::make_unique<ExposedScanner>(folders, ui, *scriptsInUse, *store);
        scanner->ContentByteBudget(contentByteBudget);
        return *scanner;
    }

    // The application's folder, where the local signature pair and the scan log live.
    QString AppFolder() const { return home.folders.ApplicationFolder().NativePath(); }
    QString SignaturesPath() const { return AppFolder() + QStringLiteral("/signatures.xml"); }
    QString SignaturePath() const { return AppFolder() + QStringLiteral("/signatures.sha1"); }

    // Writes `xml` as the local signature file, signed with a key pair of this test, which the
    // scanner is told to trust.
    void WriteSignatures(const QByteArray& xml) {
        QFile file(SignaturesPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(xml) != xml.size()) {
            ADD_FAILURE() << "cannot write " << SignaturesPath().toStdString();
        }
        file.close();
        Keys().Sign(SignaturesPath(), SignaturePath());
    }

    const TestKeyPair& Keys() {
        if (!pKeys) {
            pKeys = std::make_unique<TestKeyPair>(home.Path() + QStringLiteral("/keys"));
            settings.publicKeyPath = pKeys->PublicKey();
        }
        return *pKeys;
    }

    TestHome home;
    FakeUserInterface ui;
    FixedLoginItemsScripts scripts;
    HelperScripts* scriptsInUse; // the scripts the scanner runs: `scripts` unless a test says
    SpecialFolders folders;      // the home's, unless a test says
    SignatureStore::Settings settings;
    qint64 contentByteBudget = ScanCoverage::kDefaultByteBudget;
    std::unique_ptr<SignatureStore> store;
    std::unique_ptr<ExposedScanner> scanner;

    // The removal run over the last scanner made.
    RemovalRun& Removal() {
        if (!removal) {
            removal = RemovalRunLoggingInto(*scanner, folders, ui, *scriptsInUse);
        }
        return *removal;
    }
    std::unique_ptr<RemovalRun> removal;

private:
    std::unique_ptr<TestKeyPair> pKeys;
};
