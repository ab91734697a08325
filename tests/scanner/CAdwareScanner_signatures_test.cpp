// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/AppConfig.h"
#include "platform/Console.h"
#include "removal/CAdwareExtensionRemovalAction.h"
#include "removal/CAdwareFileRemovalAction.h"
#include "removal/CAdwareLoginRemovalAction.h"
#include "support/ScannerHarness.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The comment between the families is not counted, so this file loads as version 41 with two
// families.
const QByteArray kTwoFamilies = R"(<?xml version="1.0" encoding="UTF-8"?>
<signatures version="41">
  <adware name="One"><item type="login">One</item></adware>
  <!-- a comment is not a family -->
  <adware name="Two"><item type="login">Two</item></adware>
</signatures>
)";

TEST(ReadSignaturesFromFile, ReadsTheVersionAndCountsTheFamilies) {
    struct Case {
        QByteArray root;
        qint32 version;
        qint32 families;
    };
    // Worked cases: 12abc gives 12 from its leading digits, a missing version or x12 gives 0, -3
    // stays negative, stray text is no family, and each child element, empty or not, counts as
    // one.
    const QList<Case> cases = {
        {R"(<s version="12abc"><a/><a/><a/></s>)", 12, 3},
        {R"(<s><a/></s>)", 0, 1},
        {R"(<s version="x12"></s>)", 0, 0},
        {R"(<s version="-3">stray text<a/></s>)", -3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root.toStdString());
        ScannerHarness harness;
        harness.WriteSignatures(c.root);
        harness.Make();
        SignatureStore& store = *harness.store;
        // Each of these roots loads a document, even one whose version reads as 0.
        EXPECT_NE(store.GetSignatures(), nullptr);
        EXPECT_EQ(store.GetLoadedSigsVersion(), c.version);
        EXPECT_EQ(store.GetLoadedAdwareSigCount(), c.families);
    }
}

TEST(ReadSignaturesFromFile, AMissingFileReadsNothingAndSaysNothing) {
    ScannerHarness harness;
    harness.WriteSignatures(kTwoFamilies);
    harness.Make();
        SignatureStore& store = *harness.store;
    // The former document is kept to check that a failed read leaves it in place.
    const auto loaded = store.GetSignatures();
    QFile::remove(harness.SignaturesPath());
    ConsoleCapture console;
    // A missing file returns false with no console line and no exception.
    EXPECT_FALSE(store.ReadSignaturesFromFile());
    EXPECT_TRUE(console.Lines().isEmpty());
    EXPECT_EQ(store.GetSignatures(), loaded);
}

TEST(ReadSignaturesFromFile, ATamperedFileIsRefusedBeforeItIsParsed) {
    ScannerHarness harness;
    harness.WriteSignatures(kTwoFamilies);
    harness.Make();
        SignatureStore& store = *harness.store;
    const auto loaded = store.GetSignatures();

    // Malformed as well as tampered with: it must not even be parsed, so it is not deleted.
    QFile file(harness.SignaturesPath());
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Bytes appended after signing break the signature, and the same bytes make the XML malformed.
    file.write("<unclosed");
    file.close();
    ConsoleCapture console;
    try {
        store.ReadSignaturesFromFile();
        FAIL() << "a tampered file was accepted";
    } catch (const CSignatureException& error) {
        // A tampered file raises error 4, whose message names the support address from AppConfig.
        EXPECT_EQ(error.ErrorNumber(), 4);
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Signatures invalid!\n\nThe adware signatures file appears to "
                                 "have been tampered with. This may be the work of adware "
                                 "installed on your computer. Contact ") +
                      AppConfig::SupportEmail() + QStringLiteral(" for assistance."));
    }
    // The refusal comes before parsing, so the file is not deleted and the loaded version and
    // family count stay.
    EXPECT_TRUE(QFile::exists(harness.SignaturesPath()));
    EXPECT_EQ(store.GetSignatures(), loaded);
    EXPECT_EQ(store.GetLoadedSigsVersion(), 41);
    EXPECT_EQ(store.GetLoadedAdwareSigCount(), 2);
}

TEST(ReadSignaturesFromFile, AFileThatDoesNotParseIsDeletedAndTheFormerDocumentKept) {
    ScannerHarness harness;
    harness.WriteSignatures(kTwoFamilies);
    harness.Make();
        SignatureStore& store = *harness.store;
    const auto loaded = store.GetSignatures();

    // WriteSignatures writes a file that verifies, but the adware element is never closed, so only
    // the parse fails.
    harness.WriteSignatures(R"(<signatures version="42"><adware name="x"></signatures>)");
    ConsoleCapture console;
    EXPECT_FALSE(store.ReadSignaturesFromFile());
    ASSERT_EQ(console.Lines().size(), 1);
    // The console line carries pugixml's status number for a mismatched end element.
    EXPECT_TRUE(console.Lines().first().startsWith(
        QStringLiteral("Error (%1) in CAdwareScanner.ReadSignaturesFromFile : ")
            .arg(int(pugi::status_end_element_mismatch))));
    // The unparsable signatures file is deleted while the signature file beside it stays, and the
    // former document, version 41, is kept.
    EXPECT_FALSE(QFile::exists(harness.SignaturesPath()));
    EXPECT_TRUE(QFile::exists(harness.SignaturePath())) << "only the signature file goes";
    EXPECT_EQ(store.GetSignatures(), loaded);
    EXPECT_EQ(store.GetLoadedSigsVersion(), 41);
}

class ParseAdwareItemNode : public ::testing::Test {
protected:
    // The agent file holds GenieoEngine for the havingContent check, and the login items are set
    // directly so no script runs.
    ParseAdwareItemNode() : scanner(harness.Make()) {
        agent =
            harness.home.WriteFile(QStringLiteral("Library/LaunchAgents/com.genieo.engine.plist"),
                                   "<plist>GenieoEngine</plist>");
        scanner.SetLoginItems(QStringLiteral("MacDefender, Dropbox"));
    }

    std::shared_ptr<CAdwareRemovalAction> Parse(const QString& item) {
        pugi::xml_document document;
        EXPECT_TRUE(document.load_string(item.toUtf8().constData()));
        // Each item is parsed for the family Genieo, which the action then reports as its adware
        // name.
        return scanner.ParseAdwareItemNode(document.first_child(), QStringLiteral("Genieo"));
    }

    ScannerHarness harness;
    ExposedScanner& scanner;
    QString agent;
};

TEST_F(ParseAdwareItemNode, TheTypeChoosesTheKindWithoutRegardToCase) {
    ConsoleCapture console;
    const auto file = Parse(
        R"(<i type="PATH" relativeTo="home">Library/LaunchAgents/com.genieo.engine.plist</i>)");
    ASSERT_TRUE(std::dynamic_pointer_cast<CAdwareFileRemovalAction>(file));
    EXPECT_EQ(file->Description(), agent);
    EXPECT_EQ(file->AdwareName(), QStringLiteral("Genieo"));

    // An item without relativeTo takes its text as an absolute path; genieoENGINE matches the
    // file's GenieoEngine, so content matching ignores case.
    const auto absolute =
        Parse(QStringLiteral(R"(<i type="path" havingContent="genieoENGINE">%1</i>)").arg(agent));
    ASSERT_TRUE(absolute);
    EXPECT_EQ(absolute->Description(), agent);

    const auto login = Parse(R"(<i type="Login">macdefender</i>)");
    ASSERT_TRUE(std::dynamic_pointer_cast<CAdwareLoginRemovalAction>(login));
    // The description keeps the item's spelling, macdefender, not that of the login item found.
    EXPECT_EQ(login->Description(), QStringLiteral("Login item named: macdefender"));

    // No installed extension matches anything here: the finding is made and dropped.
    EXPECT_EQ(Parse(R"(<i type="extName">.*</i>)"), nullptr);
    EXPECT_EQ(Parse(R"(<i type="EXTCONTENT">.*</i>)"), nullptr);
    // An unknown kind or none is no finding, and no error.
    EXPECT_EQ(Parse(R"(<i type="file">/bin/sh</i>)"), nullptr);
    EXPECT_EQ(Parse(R"(<i>/bin/sh</i>)"), nullptr);
    EXPECT_TRUE(console.Lines().isEmpty()) << console.Lines().join(u'\n').toStdString();
}

TEST_F(ParseAdwareItemNode, FlagsAreReadOnlyForPresentItems) {
    // Worked flags: True and TRUE count as true while yes and 1 do not, and quit is kept as
    // written, spaces included.
    const auto action = Parse(
        R"(<i type="path" relativeTo="home" checklaunchd="True" optional="yes" restart="TRUE" )"
        R"(unload="1" quit=" Genieo.app ">Library/LaunchAgents/com.genieo.engine.plist</i>)");
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->CheckLaunchd());
    EXPECT_FALSE(action->IsOptional());
    EXPECT_TRUE(action->NeedsRestart());
    EXPECT_FALSE(action->NeedsUnloading());
    EXPECT_EQ(action->QuitProcess(), QStringLiteral(" Genieo.app "));

    const auto flags = Parse(R"(<i type="login" optional="true" unload="true">MacDefender</i>)");
    ASSERT_TRUE(flags);
    EXPECT_TRUE(flags->IsOptional());
    EXPECT_TRUE(flags->NeedsUnloading());
    // checklaunchd is off when the attribute is absent.
    EXPECT_FALSE(flags->CheckLaunchd());

    ConsoleCapture console;
    // For an item whose file is missing, a control character in restart and an empty quit give
    // neither a finding nor a console line.
    EXPECT_EQ(Parse(R"(<i type="path" relativeTo="home" restart="&#1;" quit="">gone.plist</i>)"),
              nullptr);
    EXPECT_TRUE(console.Lines().isEmpty());
}

TEST_F(ParseAdwareItemNode, AnItemWithoutValueIsLoggedAndIgnored) {
    ConsoleCapture console;
    EXPECT_EQ(Parse(R"(<i type="path" relativeTo="home"/>)"), nullptr);
    // An item with no text is reported as an XmlException with error 0 and gives no action.
    EXPECT_EQ(console.Lines(),
              QStringList{"XmlException exception caught (error 0) in "
                          "CAdwareScanner.ParseAdwareItemNode : the item has no value"});
}

} // namespace
