/*
 * Tests signature loading with a table of cases. For each TreeCase, the test builds a World,
 * writes the chosen local files, sets up the loopback server's answers and the network state, and
 * runs one load. It then checks the user-interface events, the paths the server was asked for, the
 * loaded version, the local pair left on disk and, where given, one console line. Every document
 * and signature comes from Document and SignatureOf, so all of them are signed with the one shared
 * key whose public half the bundle ships. A last test runs several loads in one World to show that
 * a rejected download does not spoil later runs.
 */
#include "../support/LoopbackHttpServer.h"
#include "../support/ScannerHarness.h"
#include "StoreTestSupport.h"
#include "app/AppConfig.h"
#include "app/NetworkAccess.h"
#include "platform/Console.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>

namespace {

// One key pair for the whole program: making one takes a while, and every case can share it.
const TestKeyPair& Keys() {
    // Both statics are built on the first call and live until the program exits. folder is
    // declared first, so its path exists before keys writes into it, and it is destroyed after
    // keys.
    static QTemporaryDir folder;
    static const TestKeyPair keys(folder.path());
    return keys;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // Gives "<missing>" rather than an empty array when the file cannot be opened, so a missing
    // file never compares equal to an expected empty body.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    // Parent folders are made first because neither the bundle's Resources folder nor the
    // application folder exists in a fresh home.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A fatal assertion here only returns from this helper; the failure is recorded, but the
    // calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The number appears in the version attribute, the family name and the item text; for example,
// Document(42) holds version="42" and "Item 42". Each version therefore has its own bytes and its
// own signature, and each holds exactly one adware entry.
QByteArray Document(int version) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<signatures version=\"%1\">\n"
               "  <adware name=\"Family %1\"><item type=\"login\">Item %1</item></adware>\n"
               "</signatures>\n")
        .arg(version)
        .toUtf8();
}

// A document that verifies but does not parse.
const QByteArray kUnparsable = "<signatures version=\"44\"><adware name=\"cut";

// Signs by way of a throwaway folder, which is deleted when the function returns. If signing wrote
// nothing, the result is "<missing>" and verification of that pair fails.
QByteArray SignatureOf(const QByteArray& bytes) {
    QTemporaryDir folder;
    WriteAll(folder.filePath(QStringLiteral("file")), bytes);
    Keys().Sign(folder.filePath(QStringLiteral("file")), folder.filePath(QStringLiteral("sig")));
    return ReadAll(folder.filePath(QStringLiteral("sig")));
}

QByteArray Tampered(const QByteArray& document) {
    // Every "Item" becomes "Itam", so the document still parses and keeps its version, but it no
    // longer matches a signature made over the original bytes.
    return QByteArray(document).replace("Item", "Itam");
}

// A computer with a home, an application bundle whose shipped pair (version 1) and public key
// belong to the test's key pair, a loopback server standing for the product server, and the
// network test pointed at a name that resolves (or one that never does).
class World {
public:
    // scripts can take home.folders here because home is declared before scripts, and members are
    // built in declaration order.
    World() : scripts(home.folders) {
        resources = home.Path() + QStringLiteral("/bundle/Contents/Resources");
        WriteAll(resources + QStringLiteral("/signatures.xml"), Document(1));
        WriteAll(resources + QStringLiteral("/signatures.sha1"), SignatureOf(Document(1)));
        WriteAll(resources + QStringLiteral("/qorv_pub.pem"), ReadAll(Keys().PublicKey()));
        // The services get home's folders, with only resources redirected to the bundle written
        // above, so the shipped pair, version 1, is found there.
        services.folders = home.folders;
        services.folders.resources = FileItem(resources);
        services.ui = &ui;
        services.scripts = &scripts;
        services.network = &network;
    }

    QString AppFolder() const { return home.folders.ApplicationFolder().NativePath(); }
    QString LocalSignatures() const { return AppFolder() + QStringLiteral("/signatures.xml"); }
    QString LocalSignature() const { return AppFolder() + QStringLiteral("/signatures.sha1"); }

    void WriteLocal(const QByteArray& document, const QByteArray& signature) {
        WriteAll(LocalSignatures(), document);
        WriteAll(LocalSignature(), signature);
    }
    void Publish(int version, const QByteArray& document, const QByteArray& signature) {
        server.Serve(QStringLiteral("/sigversion.txt"), QByteArray::number(version) + "\n");
        server.Serve(QStringLiteral("/signatures.xml"), document);
        server.Serve(QStringLiteral("/signatures.sha1"), signature);
    }
    void Publish(int version) {
        Publish(version, Document(version), SignatureOf(Document(version)));
    }

    // Tests call this once per run, and the Tree test uses the events recorded during this call,
    // so the load happens while the scanner is being built.
    ExposedScanner& Load() {
        // Only a silent server waits for the time-out; answers must never come near it.
        network.SetTimeoutMilliseconds(server.IsSilent() ? 300 : 20000);
        // Each call replaces the previous scanner, which is destroyed first; the World's ui keeps
        // collecting events across calls.
        scanner = std::make_unique<ExposedScanner>(services);
        return *scanner;
    }

    TestHome home;
    QString resources;
    FakeUserInterface ui;
    FixedLoginItemsScripts scripts;
    LoopbackHttpServer server;
    NetworkAccess network;
    ScannerServices services;
    // serverURL is built after server, so server.Url() is already valid; it and makerHost set the
    // environment before any Load and put it back when the World is destroyed.
    ScopedEnvironment serverURL{"PURGEWELL_SERVER_URL", server.Url().toUtf8()};
    // Kept in an optional so that a case can reset it, which puts back the earlier value, and then
    // emplace the unresolvable host in its place.
    std::optional<ScopedEnvironment> makerHost{std::in_place, "PURGEWELL_MAKER_HOST", "localhost"};
    std::unique_ptr<ExposedScanner> scanner;
};

// The progress window's events and the messages, exactly as the user meets them.
const QString kStart = QStringLiteral("progress start: Loading | Loading adware signatures... | 3");
const QString kChecking =
    QStringLiteral("progress step: Checking for signature updates... (If this takes more than a "
                   "few seconds, there may be a network-related problem.)");
const QString kDownloading = QStringLiteral("progress step: Downloading adware signatures...");
// A step with no text; it shows up where the progress moves on without a named step, for example
// after the version check finds nothing newer.
const QString kBlankStep = QStringLiteral("progress step: ");
const QString kClose = QStringLiteral("progress close");
const QString kDisable = QStringLiteral("disable scanning");

// Built at run time because the text ends with the server host name taken from AppConfig.
QString NetworkErrorMessage() {
    return QStringLiteral(
               "message: No network connection\n\nUnable to check for newer adware signatures, "
               "due to a network error. You can use this app without updating signatures, but "
               "should be aware the signatures may be outdated.\n\nIf you are using an outgoing "
               "firewall, such as Little Snitch, be sure to allow Purgewell to connect to ") +
           AppConfig::ServerHostName() + QStringLiteral(".");
}
const QString kMustDownloadMessage = QStringLiteral(
    "message: No network connection\n\nAdware signatures must be downloaded, but the server "
    "cannot be reached. Scanning will be disabled.");
const QString kCorruptMessage =
    QStringLiteral("message: Adware signatures appear to be corrupt\n\nThere was an unknown error "
                   "reading the adware signatures. The file may be corrupt. Scanning will be "
                   "disabled.");
// Also built at run time, since it includes the support address from AppConfig.
QString InvalidMessage() {
    return QStringLiteral("message: Signatures invalid!\n\nThe adware signatures file appears to "
                          "have been tampered with. This may be the work of adware installed on "
                          "your computer. Contact ") +
           AppConfig::SupportEmail() + QStringLiteral(" for assistance.");
}
// These are placeholders used in the case table; the test swaps each one for the full message
// before comparing.
const QString kNetworkError = QStringLiteral("<network error>");
const QString kInvalid = QStringLiteral("<invalid>");

// The local pair that exists before the load: none, a sound pair of version 41, 42 or 43, a
// tampered 41, a document without its signature file, or a signed document that does not parse.
enum class Local { None, V41, V42, V43, Tampered41, OnlySignatureMissing, Unparsable };
// The document left on disk afterwards: the same bytes as before, the shipped version 1 pair, the
// server's version 42 pair, or no document at all.
enum class After { Unchanged, Shipped, Published, Missing };
// Marks the cases where GetSignatures must be null; the value is negative, so it cannot collide
// with any version used.
constexpr qint32 kNothingLoaded = -100;

struct TreeCase {
    const char* name;
    Local local;
    void (*server)(World& world);
    // When false, the test points the maker host at a name that never resolves, so the network
    // check fails.
    bool networkUp;
    // Copied into services.offline before the load.
    bool offline;
    QStringList events; // kNetworkError and kInvalid stand for those two messages
    qint32 loadedVersion;
    After localFile;
    // The paths the server must have been asked for, in order; empty means no request at all.
    QStringList requests;
    QString consoleLine; // a text that one console line must hold; empty: not checked
};

// Test listings name a case by its name, not by the bytes of the structure.
void PrintTo(const TreeCase& c, std::ostream* out) {
    *out << c.name;
}

// The three request lists: only the version check, the check followed by both downloads, and the
// downloads without a check.
const QStringList kVersionOnly{QStringLiteral("/sigversion.txt")};
const QStringList kCheckAndDownload{QStringLiteral("/sigversion.txt"),
                                    QStringLiteral("/signatures.xml"),
                                    QStringLiteral("/signatures.sha1")};
const QStringList kDownloadOnly{QStringLiteral("/signatures.xml"),
                                QStringLiteral("/signatures.sha1")};

// The server's usual answer: a sound, signed version 42, with version file, document and
// signature.
void Publish42(World& w) {
    w.Publish(42);
}

// Read each case across: for example, OlderLocalIsReplaced starts with local 41 while the server
// publishes 42, so all three paths are fetched, and 42 is both loaded and left on disk.
const TreeCase kTree[] = {
    {"FirstLaunchOffline",
     Local::None,
     Publish42,
     false,
     false,
     {kStart, kChecking, kClose, kNetworkError},
     1,
     After::Shipped,
     {},
     QStringLiteral("Error (2) in CAdwareScanner.LoadSignatures : Unable to check for updates.")},
    {"OlderLocalIsReplaced",
     Local::V41,
     Publish42,
     true,
     false,
     {kStart, kChecking, kDownloading, kClose},
     42,
     After::Published,
     kCheckAndDownload,
     {}},
    {"EqualLocalIsKept",
     Local::V42,
     Publish42,
     true,
     false,
     {kStart, kChecking, kBlankStep, kClose},
     42,
     After::Unchanged,
     kVersionOnly,
     {}},
    {"NewerLocalIsKept",
     Local::V43,
     Publish42,
     true,
     false,
     {kStart, kChecking, kBlankStep, kClose},
     43,
     After::Unchanged,
     kVersionOnly,
     {}},
    {"EmptyVersionDocument",
     Local::V41,
     [](World& w) {
         w.Publish(42);
         // Serving again after Publish replaces the version document with an empty body.
         w.server.Serve(QStringLiteral("/sigversion.txt"), {});
     },
     true,
     false,
     {kStart, kChecking, kClose, kNetworkError},
     41,
     After::Unchanged,
     kVersionOnly,
     QStringLiteral("Got empty string when trying to download current signature version data in "
                    "CAdwareScanner.GetCurrentSigVersion")},
    // The server's page for a missing file does not start with a number: version 0.
    {"VersionDocumentNotANumber",
     Local::V41,
     [](World& w) {
         w.Publish(42);
         // With the path forgotten, the server answers with its missing-file page, which the
         // case's own comment reads as version 0.
         w.server.Forget(QStringLiteral("/sigversion.txt"));
     },
     true,
     false,
     {kStart, kChecking, kBlankStep, kClose},
     41,
     After::Unchanged,
     kVersionOnly,
     {}},
    {"EmptySignatureFileBody",
     Local::V41,
     [](World& w) {
         w.Publish(42);
         // The load stops after the empty document, so the signature path is never requested.
         w.server.Serve(QStringLiteral("/signatures.xml"), {});
     },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose, kNetworkError},
     41,
     After::Unchanged,
     {QStringLiteral("/sigversion.txt"), QStringLiteral("/signatures.xml")},
     QStringLiteral("Error (2) in CAdwareScanner.LoadSignatures : Unable to download updated "
                    "signatures.")},
    {"EmptySignatureBody",
     Local::V41,
     [](World& w) {
         w.Publish(42);
         // Here all three paths are requested; the empty signature is only found after the
         // document arrives.
         w.server.Serve(QStringLiteral("/signatures.sha1"), {});
     },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose, kNetworkError},
     41,
     After::Unchanged,
     kCheckAndDownload,
     {}},
    // A rejected download neither replaces the verified local pair nor takes scanning away.
    {"TamperedDownload",
     Local::V41,
     [](World& w) { w.Publish(42, Tampered(Document(42)), SignatureOf(Document(42))); },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose, kInvalid},
     41,
     After::Unchanged,
     kCheckAndDownload,
     QStringLiteral("Error (4) in CAdwareScanner.DownloadSignatureFile : Signatures invalid!")},
    {"DownloadPublishedOutOfStep",
     Local::V41,
     [](World& w) { w.Publish(42, Document(42), SignatureOf(Document(41))); },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose, kInvalid},
     41,
     After::Unchanged,
     kCheckAndDownload,
     {}},
    {"SignedDownloadThatDoesNotParse",
     Local::V41,
     [](World& w) { w.Publish(44, kUnparsable, SignatureOf(kUnparsable)); },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose, kCorruptMessage, kDisable},
     41,
     After::Missing,
     kCheckAndDownload,
     {}},
    {"SilentServer",
     Local::V41,
     [](World& w) { w.server.SetSilent(true); },
     true,
     false,
     {kStart, kChecking, kClose, kNetworkError},
     41,
     After::Unchanged,
     kVersionOnly,
     QStringLiteral("Error (2) in CAdwareScanner.LoadSignatures : Unable to connect to server to "
                    "check for updates.")},
    // Both shipped files replace the local ones, the lone signature file included.
    {"OnlySignatureMissing",
     Local::OnlySignatureMissing,
     [](World& w) { w.Publish(1); },
     true,
     false,
     {kStart, kChecking, kBlankStep, kClose},
     1,
     After::Shipped,
     kVersionOnly,
     {}},
    // Deleted, then downloaded at once, without installing the shipped pair in between.
    {"UnparsableLocal",
     Local::Unparsable,
     Publish42,
     true,
     false,
     {kStart, kBlankStep, kDownloading, kClose},
     42,
     After::Published,
     kDownloadOnly,
     QStringLiteral(") in CAdwareScanner.ReadSignaturesFromFile : ")},
    {"UnparsableLocalWithoutNetwork",
     Local::Unparsable,
     Publish42,
     false,
     false,
     {kStart, kBlankStep, kDownloading, kClose, kMustDownloadMessage, kDisable},
     kNothingLoaded,
     After::Missing,
     {},
     {}},
    {"UnparsableLocalAndServerFails",
     Local::Unparsable,
     [](World& w) { w.server.Serve(QStringLiteral("/signatures.xml"), {}); },
     true,
     false,
     {kStart, kBlankStep, kDownloading, kClose, kMustDownloadMessage, kDisable},
     kNothingLoaded,
     After::Missing,
     {QStringLiteral("/signatures.xml")},
     {}},
    {"UnparsableLocalAndTamperedDownload",
     Local::Unparsable,
     [](World& w) { w.Publish(42, Tampered(Document(42)), SignatureOf(Document(42))); },
     true,
     false,
     {kStart, kBlankStep, kDownloading, kClose, kInvalid, kDisable},
     kNothingLoaded,
     After::Missing,
     kDownloadOnly,
     {}},
    {"TamperedLocalStopsBeforeTheNetwork",
     Local::Tampered41,
     Publish42,
     true,
     false,
     {kStart, kClose, kInvalid, kDisable},
     kNothingLoaded,
     After::Unchanged,
     {},
     {}},
    {"OfflineUsesLocalAsItIs",
     Local::V41,
     Publish42,
     true,
     true,
     {kStart, kBlankStep, kBlankStep, kClose},
     41,
     After::Unchanged,
     {},
     {}},
    {"OfflineWithoutUsableSignatures",
     Local::Unparsable,
     Publish42,
     true,
     true,
     {kStart, kBlankStep, kClose, kMustDownloadMessage, kDisable},
     kNothingLoaded,
     After::Missing,
     {},
     {}},
};

class DecisionTree : public ::testing::TestWithParam<TreeCase> {};

// One run for each TreeCase: the world is set up, the scanner is loaded, and then everything it
// left behind is checked.
TEST_P(DecisionTree, MessagesProgressAndTheStateLeft) {
    const TreeCase& c = GetParam();
    World world;
    // Holds the local document bytes as written, so After::Unchanged can compare against them.
    QByteArray localDocument;
    switch (c.local) {
    case Local::None:
        break;
    case Local::V41:
    case Local::V42:
    case Local::V43: {
        // Turns the enum into its version number: V41 gives 41, V42 gives 42, and V43 gives 43.
        const int version = c.local == Local::V41 ? 41 : c.local == Local::V42 ? 42 : 43;
        localDocument = Document(version);
        world.WriteLocal(localDocument, SignatureOf(localDocument));
        break;
    }
    case Local::Tampered41:
        localDocument = Tampered(Document(41));
        // A tampered document paired with the signature of the untampered one, so verification of
        // the local pair fails.
        world.WriteLocal(localDocument, SignatureOf(Document(41)));
        break;
    case Local::OnlySignatureMissing:
        localDocument = Document(41);
        // Only the document is written; no signature file exists beside it.
        WriteAll(world.LocalSignatures(), localDocument);
        break;
    case Local::Unparsable:
        localDocument = kUnparsable;
        world.WriteLocal(localDocument, SignatureOf(localDocument));
        break;
    }
    // The server is prepared after the local files but before Load, so the whole world is in place
    // when the scanner starts.
    c.server(world);
    if (!c.networkUp) {
        // reset must come before emplace: the old object puts back the environment first, and the
        // new one then records that value and sets the unresolvable host.
        world.makerHost.reset();
        world.makerHost.emplace("PURGEWELL_MAKER_HOST", kUnresolvableHost);
    }
    world.services.offline = c.offline;

    // Made before Load so that every console line written during the load is captured.
    ConsoleCapture console;
    ExposedScanner& scanner = world.Load();

    QStringList expectedEvents = c.events;
    // Each placeholder is a whole entry, so replacing substrings turns each one into its full
    // message.
    expectedEvents.replaceInStrings(kNetworkError, NetworkErrorMessage());
    expectedEvents.replaceInStrings(kInvalid, InvalidMessage());
    EXPECT_EQ(world.ui.events, expectedEvents);
    // Scanning must be disabled exactly when the case expects the disable event.
    EXPECT_EQ(world.ui.scanningDisabled, expectedEvents.contains(kDisable));
    EXPECT_EQ(world.server.requestedPaths, c.requests);
    if (c.loadedVersion == kNothingLoaded) {
        EXPECT_EQ(scanner.GetSignatures(), nullptr);
    } else {
        // A fatal assertion here keeps the version check from running on a load that produced
        // nothing.
        ASSERT_NE(scanner.GetSignatures(), nullptr);
        EXPECT_EQ(scanner.GetLoadedSigsVersion(), c.loadedVersion);
    }
    switch (c.localFile) {
    case After::Unchanged:
        EXPECT_EQ(ReadAll(world.LocalSignatures()), localDocument);
        break;
    case After::Shipped:
        EXPECT_EQ(ReadAll(world.LocalSignatures()), Document(1));
        // For Shipped, the signature file is checked as well, since the shipped pair replaces both
        // files.
        EXPECT_EQ(ReadAll(world.LocalSignature()), SignatureOf(Document(1)));
        break;
    case After::Published:
        EXPECT_EQ(ReadAll(world.LocalSignatures()), Document(42));
        EXPECT_EQ(ReadAll(world.LocalSignature()), SignatureOf(Document(42)));
        break;
    case After::Missing:
        // For Missing, only the document's absence is checked.
        EXPECT_FALSE(QFile::exists(world.LocalSignatures()));
        break;
    }
    // Whatever happened, no half-finished download is left beside the local pair.
    EXPECT_EQ(QDir(world.AppFolder()).entryList({QStringLiteral("*.download")}, QDir::Files),
              QStringList());
    // The expected text may be any part of a line; on failure, every captured line is printed.
    if (!c.consoleLine.isEmpty()) {
        EXPECT_TRUE(std::any_of(console.Lines().begin(), console.Lines().end(),
                                [&](const QString& line) { return line.contains(c.consoleLine); }))
            << console.Lines().join(u'\n').toStdString();
    }
}

// Each generated test is named after its case, so case names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(LoadSignatures, DecisionTree, ::testing::ValuesIn(kTree),
                         [](const ::testing::TestParamInfo<TreeCase>& info) {
                             return info.param.name;
                         });

// The fault the temporary download files mend: one bad download used to overwrite the verified
// pair, and every later start then stopped at "Signatures invalid!" with scanning disabled.
TEST(LoadSignaturesAfterABadDownload, TheNextRunsStillWorkAndTakeTheFixedFile) {
    World world;
    world.WriteLocal(Document(41), SignatureOf(Document(41)));
    world.Publish(42, Tampered(Document(42)), SignatureOf(Document(42)));
    // The first run rejects the tampered download, shows a single message and keeps scanning on,
    // with 41 in use.
    world.Load();
    ASSERT_TRUE(world.ui.messages.size() == 1 && !world.ui.scanningDisabled);

    // The next start while the server still serves the bad pair: the same warning, nothing worse.
    world.ui.events.clear();
    world.Load();
    EXPECT_EQ(world.ui.events,
              (QStringList{kStart, kChecking, kDownloading, kClose, InvalidMessage()}));
    // The local pair still verifies, which shows that the rejected download did not replace it.
    EXPECT_TRUE(world.scanner->VerifySignatures());
    EXPECT_EQ(world.scanner->GetLoadedSigsVersion(), 41);

    // The server publishes a sound pair: the update command of the running application takes it.
    world.Publish(42);
    world.ui.events.clear();
    // Called on the scanner that already exists, not on a new one.
    world.scanner->LoadSignatures();
    EXPECT_EQ(world.ui.events, (QStringList{kStart, kChecking, kDownloading, kClose}));
    EXPECT_EQ(world.scanner->GetLoadedSigsVersion(), 42);
    // One, because every Document holds a single adware entry.
    EXPECT_EQ(world.scanner->GetLoadedAdwareSigCount(), 1);
    EXPECT_FALSE(world.ui.scanningDisabled);
}
} // namespace
