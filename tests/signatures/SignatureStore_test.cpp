// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/AppConfig.h"
#include "network/NetworkAccess.h"
#include "platform/Console.h"
#include "platform/HomeLock.h"
#include "platform/ShellQuote.h"
#include "support/LoopbackHttpServer.h"
#include "support/NetworkTestSupport.h"
#include "signatures/SignatureStore.h"
#include "support/FakeUserInterface.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One key pair for the whole program: making one takes a while, and every case can share it.
const TestKeyPair& Keys() {
    static QTemporaryDir folder;
    static const TestKeyPair keys(folder.path());
    return keys;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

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

QByteArray SignatureOf(const QByteArray& bytes) {
    QTemporaryDir folder;
    WriteAll(folder.filePath(QStringLiteral("file")), bytes);
    Keys().Sign(folder.filePath(QStringLiteral("file")), folder.filePath(QStringLiteral("sig")));
    return ReadAll(folder.filePath(QStringLiteral("sig")));
}

QByteArray Tampered(const QByteArray& document) {
    return QByteArray(document).replace("Item", "Itam");
}

// A computer with a home, an application bundle whose shipped pair (version 1) and public key
// belong to the test's key pair, a loopback server standing for the product server, and the
// network test pointed at a name that resolves (or one that never does).
class World {
public:
    World() {
        resources = home.Path() + QStringLiteral("/bundle/Contents/Resources");
        WriteAll(resources + QStringLiteral("/signatures.xml"), Document(1));
        WriteAll(resources + QStringLiteral("/signatures.sha1"), SignatureOf(Document(1)));
        WriteAll(resources + QStringLiteral("/qorv_pub.pem"), ReadAll(Keys().PublicKey()));
        folders = home.folders;
        folders.resources = FileItem(resources);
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

    // The store as the application makes it at start-up: it loads the signatures at once.
    SignatureStore& Load() {
        // Only a silent server waits for the time-out; answers must never come near it.
        network.SetTimeoutMilliseconds(server.IsSilent() ? 300 : 20000);
        store = std::make_unique<SignatureStore>(folders, ui, &network, settings);
        store->LoadSignatures();
        return *store;
    }

    TestHome home;
    QString resources;
    FakeUserInterface ui;
    LoopbackHttpServer server;
    NetworkAccess network;
    SpecialFolders folders;
    SignatureStore::Settings settings;
    ScopedEnvironment serverURL{"PURGEWELL_SERVER_URL", server.Url().toUtf8()};
    std::optional<ScopedEnvironment> makerHost{std::in_place, "PURGEWELL_MAKER_HOST", "localhost"};
    std::unique_ptr<SignatureStore> store;
};

// The progress window's events and the messages, exactly as the user meets them.
const QString kStart = QStringLiteral("progress start: Loading | Loading adware signatures... | 3");
const QString kChecking =
    QStringLiteral("progress step: Checking for signature updates... (If this takes more than a "
                   "few seconds, there may be a network-related problem.)");
const QString kDownloading = QStringLiteral("progress step: Downloading adware signatures...");
const QString kBlankStep = QStringLiteral("progress step: ");
const QString kClose = QStringLiteral("progress close");
const QString kDisable = QStringLiteral("disable scanning");

QString NetworkErrorMessage() {
    return QStringLiteral(
               "message: No network connection\n\nUnable to check for newer adware signatures, "
               "due to a network error. You can use this app without updating signatures, but "
               "should be aware the signatures may be outdated.\n\nIf you are using an outgoing "
               "firewall, such as Little Snitch, be sure to allow Purgewell to connect to ") +
           AppConfig::ServerHostName() + QStringLiteral(".");
}
QString InvalidMessage() {
    return QStringLiteral("message: Signatures invalid!\n\nThe adware signatures file appears to "
                          "have been tampered with. This may be the work of adware installed on "
                          "your computer. Contact ") +
           AppConfig::SupportEmail() + QStringLiteral(" for assistance.");
}
const QString kNetworkError = QStringLiteral("<network error>");
const QString kInvalid = QStringLiteral("<invalid>");

enum class Local { None, V41, V42, V43, Tampered41, OnlySignatureMissing, Unparsable };
enum class After { Unchanged, Shipped, Published, Missing };
constexpr qint32 kNothingLoaded = -100;

struct TreeCase {
    const char* name;
    Local local;
    void (*server)(World& world);
    bool networkUp;
    bool offline;
    QStringList events; // kNetworkError and kInvalid stand for those two messages
    qint32 loadedVersion;
    After localFile;
    QStringList requests;
    QString consoleLine; // a text that one console line must hold; empty: not checked
};

// Test listings name a case by its name, not by the bytes of the structure.
void PrintTo(const TreeCase& c, std::ostream* out) {
    *out << c.name;
}

const QStringList kVersionOnly{QStringLiteral("/sigversion.txt")};
const QStringList kCheckAndDownload{QStringLiteral("/sigversion.txt"),
                                    QStringLiteral("/signatures.xml"),
                                    QStringLiteral("/signatures.sha1")};

void Publish42(World& w) {
    w.Publish(42);
}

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
    // The server's page for a missing file is no version at all: the check failed.
    {"VersionDocumentMissing",
     Local::V41,
     [](World& w) {
         w.Publish(42);
         w.server.Forget(QStringLiteral("/sigversion.txt"));
     },
     true,
     false,
     {kStart, kChecking, kClose, kNetworkError},
     41,
     After::Unchanged,
     kVersionOnly,
     QStringLiteral("Got error (404) while trying to load page at ")},
    // A version document that does not start with a number reads as version 0.
    {"VersionDocumentNotANumber",
     Local::V41,
     [](World& w) {
         w.Publish(42);
         w.server.Serve(QStringLiteral("/sigversion.txt"), "<html>soon</html>");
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
         w.server.Serve(QStringLiteral("/signatures.sha1"), {});
     },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose, kNetworkError},
     41,
     After::Unchanged,
     kCheckAndDownload,
     {}},
    // A rejected download neither replaces the verified local pair nor takes scanning away, and
    // it is a failed download: nothing on this computer was tampered with.
    {"TamperedDownload",
     Local::V41,
     [](World& w) { w.Publish(42, Tampered(Document(42)), SignatureOf(Document(42))); },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose, kNetworkError},
     41,
     After::Unchanged,
     kCheckAndDownload,
     QStringLiteral("Refused downloaded signatures that fail verification in "
                    "CAdwareScanner.DownloadSignatureFile")},
    {"DownloadPublishedOutOfStep",
     Local::V41,
     [](World& w) { w.Publish(42, Document(42), SignatureOf(Document(41))); },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose, kNetworkError},
     41,
     After::Unchanged,
     kCheckAndDownload,
     {}},
    // A download that does not parse never replaces the local pair that does.
    {"SignedDownloadThatDoesNotParse",
     Local::V41,
     [](World& w) { w.Publish(44, kUnparsable, SignatureOf(kUnparsable)); },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose, kNetworkError},
     41,
     After::Unchanged,
     kCheckAndDownload,
     QStringLiteral("Refused downloaded signatures that do not parse in "
                    "CAdwareScanner.DownloadSignatureFile")},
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
    // Deleted; the shipped pair takes its place and is then updated as any local pair.
    {"UnparsableLocal",
     Local::Unparsable,
     Publish42,
     true,
     false,
     {kStart, kChecking, kDownloading, kClose},
     42,
     After::Published,
     kCheckAndDownload,
     QStringLiteral(") in CAdwareScanner.ReadSignaturesFromFile : ")},
    {"UnparsableLocalWithoutNetwork",
     Local::Unparsable,
     Publish42,
     false,
     false,
     {kStart, kChecking, kClose, kNetworkError},
     1,
     After::Shipped,
     {},
     {}},
    {"UnparsableLocalAndServerFails",
     Local::Unparsable,
     [](World& w) {
         w.Publish(42);
         w.server.Serve(QStringLiteral("/signatures.xml"), {});
     },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose, kNetworkError},
     1,
     After::Shipped,
     {QStringLiteral("/sigversion.txt"), QStringLiteral("/signatures.xml")},
     {}},
    {"UnparsableLocalAndTamperedDownload",
     Local::Unparsable,
     [](World& w) { w.Publish(42, Tampered(Document(42)), SignatureOf(Document(42))); },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose, kNetworkError},
     1,
     After::Shipped,
     kCheckAndDownload,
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
    {"OfflineWithUnparsableLocal",
     Local::Unparsable,
     Publish42,
     true,
     true,
     {kStart, kBlankStep, kBlankStep, kClose},
     1,
     After::Shipped,
     {},
     {}},

    // A server that lies. Whatever it sends, the local pair stays, scanning stays, and the user
    // hears of a failed download, never of tampering.
    {"EndlessVersionDocument",
     Local::V41,
     [](World& w) {
         w.Publish(42);
         w.server.ServeStream(QStringLiteral("/sigversion.txt"), "9");
     },
     true,
     false,
     {kStart, kChecking, kClose, kNetworkError},
     41,
     After::Unchanged,
     kVersionOnly,
     QStringLiteral("Got more than 64 bytes while trying to load page at ")},
    {"EndlessSignatureFile",
     Local::V41,
     [](World& w) {
         w.Publish(42);
         w.server.ServeStream(QStringLiteral("/signatures.xml"), "<adware name=\"x\"/>");
     },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose, kNetworkError},
     41,
     After::Unchanged,
     {QStringLiteral("/sigversion.txt"), QStringLiteral("/signatures.xml")},
     QStringLiteral("Got more than 33554432 bytes while trying to load page at ")},
    {"HugeSignatureFile",
     Local::V41,
     [](World& w) {
         w.Publish(42);
         w.server.ServeStream(QStringLiteral("/signatures.xml"), "<adware/>", 2LL << 30);
     },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose, kNetworkError},
     41,
     After::Unchanged,
     {QStringLiteral("/sigversion.txt"), QStringLiteral("/signatures.xml")},
     QStringLiteral("Got more than 33554432 bytes while trying to load page at ")},
    {"HugeSignature",
     Local::V41,
     [](World& w) {
         w.Publish(42);
         w.server.ServeStream(QStringLiteral("/signatures.sha1"), "\x01", 1 << 20);
     },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose, kNetworkError},
     41,
     After::Unchanged,
     kCheckAndDownload,
     QStringLiteral("Got more than 65536 bytes while trying to load page at ")},
    // Announces a newer version and serves an older one, validly signed.
    {"Rollback",
     Local::V41,
     [](World& w) { w.Publish(42, Document(40), SignatureOf(Document(40))); },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose, kNetworkError},
     41,
     After::Unchanged,
     kCheckAndDownload,
     QStringLiteral("Refused downloaded signatures of version 40 (announced 42, local 41) in "
                    "CAdwareScanner.DownloadSignatureFile")},
    {"ServedVersionIsNotTheAnnouncedOne",
     Local::V41,
     [](World& w) { w.Publish(42, Document(44), SignatureOf(Document(44))); },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose, kNetworkError},
     41,
     After::Unchanged,
     kCheckAndDownload,
     QStringLiteral("Refused downloaded signatures of version 44 (announced 42, local 41)")},
    {"ServerErrorWithDigits",
     Local::V41,
     [](World& w) {
         w.Publish(42);
         w.server.Serve(QStringLiteral("/sigversion.txt"), "42\n", 500);
     },
     true,
     false,
     {kStart, kChecking, kClose, kNetworkError},
     41,
     After::Unchanged,
     kVersionOnly,
     QStringLiteral("Got error (500) while trying to load page at ")},
    {"RedirectStatusWithDigits",
     Local::V41,
     [](World& w) {
         w.Publish(42);
         w.server.Serve(QStringLiteral("/sigversion.txt"), "42\n", 302);
     },
     true,
     false,
     {kStart, kChecking, kClose, kNetworkError},
     41,
     After::Unchanged,
     kVersionOnly,
     QStringLiteral("Got error (302) while trying to load page at ")},
    // An error page in place of the signature file was once verified and called tampering.
    {"ServerErrorPageForTheSignatureFile",
     Local::V41,
     [](World& w) {
         w.Publish(42);
         w.server.Serve(QStringLiteral("/signatures.xml"), Document(42), 503);
     },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose, kNetworkError},
     41,
     After::Unchanged,
     {QStringLiteral("/sigversion.txt"), QStringLiteral("/signatures.xml")},
     QStringLiteral("Got error (503) while trying to load page at ")},
    {"RedirectLoop",
     Local::V41,
     [](World& w) {
         w.Publish(42);
         w.server.ServeRedirect(QStringLiteral("/sigversion.txt"), "/sigversion.txt");
     },
     true,
     false,
     {kStart, kChecking, kClose, kNetworkError},
     41,
     After::Unchanged,
     QStringList(6, QStringLiteral("/sigversion.txt")),
     QStringLiteral("Got more than 5 redirects while trying to load page at ")},
    {"RedirectToAnotherHost",
     Local::V41,
     [](World& w) {
         w.Publish(42);
         w.server.ServeRedirect(QStringLiteral("/signatures.xml"),
                                "http://localhost:" + QByteArray::number(w.server.Port()) +
                                    "/signatures.xml");
     },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose, kNetworkError},
     41,
     After::Unchanged,
     {QStringLiteral("/sigversion.txt"), QStringLiteral("/signatures.xml")},
     QStringLiteral("Refused redirect from ")},
    {"RedirectOnTheSameHost",
     Local::V41,
     [](World& w) {
         w.Publish(42);
         w.server.ServeRedirect(QStringLiteral("/signatures.xml"), "/files/signatures.xml");
         w.server.Serve(QStringLiteral("/files/signatures.xml"), Document(42));
     },
     true,
     false,
     {kStart, kChecking, kDownloading, kClose},
     42,
     After::Published,
     {QStringLiteral("/sigversion.txt"), QStringLiteral("/signatures.xml"),
      QStringLiteral("/files/signatures.xml"), QStringLiteral("/signatures.sha1")},
     {}},
};

class DecisionTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(DecisionTree, MessagesProgressAndTheStateLeft) {
    const TreeCase& c = GetParam();
    World world;
    QByteArray localDocument;
    switch (c.local) {
    case Local::None:
        break;
    case Local::V41:
    case Local::V42:
    case Local::V43: {
        const int version = c.local == Local::V41 ? 41 : c.local == Local::V42 ? 42 : 43;
        localDocument = Document(version);
        world.WriteLocal(localDocument, SignatureOf(localDocument));
        break;
    }
    case Local::Tampered41:
        localDocument = Tampered(Document(41));
        world.WriteLocal(localDocument, SignatureOf(Document(41)));
        break;
    case Local::OnlySignatureMissing:
        localDocument = Document(41);
        WriteAll(world.LocalSignatures(), localDocument);
        break;
    case Local::Unparsable:
        localDocument = kUnparsable;
        world.WriteLocal(localDocument, SignatureOf(localDocument));
        break;
    }
    c.server(world);
    if (!c.networkUp) {
        world.makerHost.reset();
        world.makerHost.emplace("PURGEWELL_MAKER_HOST", kUnresolvableHost);
    }
    world.settings.offline = c.offline;

    ConsoleCapture console;
    SignatureStore& store = world.Load();

    QStringList expectedEvents = c.events;
    expectedEvents.replaceInStrings(kNetworkError, NetworkErrorMessage());
    expectedEvents.replaceInStrings(kInvalid, InvalidMessage());
    EXPECT_EQ(world.ui.events, expectedEvents);
    EXPECT_EQ(world.ui.scanningDisabled, expectedEvents.contains(kDisable));
    EXPECT_EQ(world.server.requestedPaths, c.requests);
    if (c.loadedVersion == kNothingLoaded) {
        EXPECT_EQ(store.GetSignatures(), nullptr);
    } else {
        ASSERT_NE(store.GetSignatures(), nullptr);
        EXPECT_EQ(store.GetLoadedSigsVersion(), c.loadedVersion);
    }
    switch (c.localFile) {
    case After::Unchanged:
        EXPECT_EQ(ReadAll(world.LocalSignatures()), localDocument);
        break;
    case After::Shipped:
        EXPECT_EQ(ReadAll(world.LocalSignatures()), Document(1));
        EXPECT_EQ(ReadAll(world.LocalSignature()), SignatureOf(Document(1)));
        break;
    case After::Published:
        EXPECT_EQ(ReadAll(world.LocalSignatures()), Document(42));
        EXPECT_EQ(ReadAll(world.LocalSignature()), SignatureOf(Document(42)));
        break;
    case After::Missing:
        EXPECT_FALSE(QFile::exists(world.LocalSignatures()));
        break;
    }
    // Whatever happened, no half-finished download is left beside the local pair.
    QStringList left = QDir(world.AppFolder())
                           .entryList({QStringLiteral("signatures.*")},
                                      QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.removeAll(QStringLiteral("signatures.xml"));
    left.removeAll(QStringLiteral("signatures.sha1"));
    EXPECT_EQ(left, QStringList());
    // Nothing the server sent went far past the cap of its transfer.
    for (const char* path : {"/sigversion.txt", "/signatures.xml", "/signatures.sha1"}) {
        EXPECT_LT(world.server.StreamedBytes(QString::fromLatin1(path)), 48LL * 1024 * 1024)
            << path;
    }
    if (!c.consoleLine.isEmpty()) {
        EXPECT_TRUE(std::any_of(console.Lines().begin(), console.Lines().end(),
                                [&](const QString& line) { return line.contains(c.consoleLine); }))
            << console.Lines().join(u'\n').toStdString();
    }
}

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
    world.Load();
    ASSERT_TRUE(world.ui.messages.size() == 1 && !world.ui.scanningDisabled);

    // The next start while the server still serves the bad pair: the same notice, nothing worse.
    world.ui.events.clear();
    world.Load();
    EXPECT_EQ(world.ui.events,
              (QStringList{kStart, kChecking, kDownloading, kClose, NetworkErrorMessage()}));
    EXPECT_TRUE(world.store->VerifySignatures());
    EXPECT_EQ(world.store->GetLoadedSigsVersion(), 41);

    // The server publishes a sound pair: the update command of the running application takes it.
    world.Publish(42);
    world.ui.events.clear();
    world.store->LoadSignatures();
    EXPECT_EQ(world.ui.events, (QStringList{kStart, kChecking, kDownloading, kClose}));
    EXPECT_EQ(world.store->GetLoadedSigsVersion(), 42);
    EXPECT_EQ(world.store->GetLoadedAdwareSigCount(), 1);
    EXPECT_FALSE(world.ui.scanningDisabled);
}

// Another Purgewell holding the home (a removal, an update) keeps this run from changing the
// pair: it says so, uses the signatures it has, and leaves the newer ones for a later run.
TEST(LoadSignaturesWhileAnotherPurgewellHoldsTheHome, UsesTheLocalPairAndChangesNothing) {
    World world;
    world.WriteLocal(Document(41), SignatureOf(Document(41)));
    world.Publish(42);
    world.settings.lockTimeoutSeconds = 1;
    const QByteArray lockPath =
        QFile::encodeName(world.AppFolder() + u'/' + HomeLock::LockFileName());
    const int other = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    world.Load();
    EXPECT_EQ(world.ui.events,
              (QStringList{kStart, QStringLiteral("message: ") + HomeLock::BusyMessage(),
                           kBlankStep, kBlankStep, kClose}));
    EXPECT_EQ(world.store->GetLoadedSigsVersion(), 41);
    EXPECT_EQ(ReadAll(world.LocalSignatures()), Document(41));

    // Once the other one lets go, the next run takes the update; a command that already holds
    // the home (the update command) does not wait on itself.
    ::close(other);
    HomeLock held(world.home.folders.ApplicationFolder());
    ASSERT_EQ(held.Acquire(1), HomeLock::Outcome::Held);
    world.ui.events.clear();
    world.Load();
    EXPECT_EQ(world.ui.events, (QStringList{kStart, kChecking, kDownloading, kClose}));
    EXPECT_EQ(world.store->GetLoadedSigsVersion(), 42);
}

// ---------------------------------------------------------------------------------------------
// The bytes verified are the bytes read

// An openssl that checks what it is given with the real one and then, before it answers, puts
// `twin` in place of `target`: another process exchanging the file in a loop, caught at the worst
// moment every time.
void SwapWhileVerifying(FakeToolsOnPath& tools, const QString& target, const QString& twin) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    ASSERT_FALSE(openssl.isEmpty());
    tools.AddTool(QStringLiteral("openssl"),
                  QStringLiteral("%1 \"$@\"\nstatus=$?\n[ -e %2 ] && cp %3 %2\nexit $status")
                      .arg(ShellQuote(openssl), ShellQuote(target), ShellQuote(twin)));
}

QString FirstFamily(const SignatureStore& store) {
    const auto document = store.GetSignatures();
    return document ? QString::fromUtf8(
                          document->document_element().child("adware").attribute("name").value())
                    : QStringLiteral("<nothing loaded>");
}

TEST(SignatureFileExchangedWhileVerified, TheLocalDocumentIsTheVerifiedOne) {
    World world;
    world.WriteLocal(Document(41), SignatureOf(Document(41)));
    const QString twin = world.home.Path() + QStringLiteral("/twin.xml");
    WriteAll(twin, Document(666));
    world.settings.offline = true;
    FakeToolsOnPath tools(world.home.Path() + QStringLiteral("/tools"));
    SwapWhileVerifying(tools, world.LocalSignatures(), twin);

    SignatureStore& store = world.Load();
    EXPECT_EQ(FirstFamily(store), QStringLiteral("Family 41"));
    EXPECT_EQ(store.GetLoadedSigsVersion(), 41);
    EXPECT_TRUE(world.ui.messages.isEmpty()) << world.ui.messages.join(u'\n').toStdString();
}

// The downloaded pair waits in the home before it becomes the local pair; what is used is what
// was verified, not what lies there once the pair has been moved in.
TEST(SignatureFileExchangedWhileVerified, TheDownloadedDocumentIsTheVerifiedOne) {
    World world;
    world.WriteLocal(Document(41), SignatureOf(Document(41)));
    world.Publish(42);
    const QString waiting = world.AppFolder() + QStringLiteral("/signatures.next/signatures.xml");
    world.settings.pairStoreHook = [&waiting](SignaturePairStore::Step step) {
        if (step == SignaturePairStore::Step::Committed) {
            WriteAll(waiting, QByteArray(Document(42)).replace("Family 42", "Planted"));
        }
    };

    SignatureStore& store = world.Load();
    EXPECT_EQ(FirstFamily(store), QStringLiteral("Family 42"));
    EXPECT_EQ(store.GetLoadedSigsVersion(), 42);
    EXPECT_FALSE(world.ui.scanningDisabled);
    EXPECT_EQ(world.ui.events, (QStringList{kStart, kChecking, kDownloading, kClose}));
}

// A signature file that is a link (wherever it leads), a pipe or far too large is not read: the
// shipped pair takes its place, as for a missing file, and whatever the link led to is untouched.
TEST(UnreadableLocalSignatureFile, IsReplacedByTheShippedPair) {
    enum class Kind { LinkToSignedFile, Pipe, TooLarge };
    for (const Kind kind : {Kind::LinkToSignedFile, Kind::Pipe, Kind::TooLarge}) {
        SCOPED_TRACE(static_cast<int>(kind));
        World world;
        world.WriteLocal(Document(41), SignatureOf(Document(41)));
        const QString elsewhere = world.home.Path() + QStringLiteral("/elsewhere.xml");
        QFile::remove(world.LocalSignatures());
        switch (kind) {
        case Kind::LinkToSignedFile:
            WriteAll(elsewhere, Document(41));
            ASSERT_TRUE(QFile::link(elsewhere, world.LocalSignatures()));
            break;
        case Kind::Pipe:
            ASSERT_EQ(::mkfifo(QFile::encodeName(world.LocalSignatures()).constData(), 0600), 0);
            break;
        case Kind::TooLarge:
            WriteAll(world.LocalSignatures(), QByteArray(33 * 1024 * 1024, ' '));
            break;
        }
        world.settings.offline = true;

        SignatureStore& store = world.Load();
        EXPECT_EQ(store.GetLoadedSigsVersion(), 1);
        EXPECT_FALSE(world.ui.scanningDisabled);
        // Read back only what is a plain file: a pipe left in place would never answer.
        const QFileInfo local(world.LocalSignatures());
        if (local.isSymLink() || !local.isFile()) {
            ADD_FAILURE() << "the local signature file is still not a plain file";
            continue;
        }
        EXPECT_EQ(ReadAll(world.LocalSignatures()), Document(1));
        EXPECT_EQ(ReadAll(world.LocalSignature()), SignatureOf(Document(1)));
        if (kind == Kind::LinkToSignedFile) {
            EXPECT_EQ(ReadAll(elsewhere), Document(41));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The newest verified pair wins

struct NewestCase {
    const char* name;
    int home;
    int shipped;
    bool shippedSigned;
    bool networkUp;
    bool offline;
    qint32 loaded;
    int homeAfter;
    bool networkMessage;
};

void PrintTo(const NewestCase& c, std::ostream* out) {
    *out << c.name;
}

const NewestCase kNewest[] = {
    {"OfflineShippedNewer", 1, 3, true, true, true, 3, 3, false},
    {"UnreachableShippedNewer", 1, 3, true, false, false, 3, 3, true},
    {"ShippedNewerButNotSigned", 1, 3, false, true, true, 1, 1, false},
    {"HomeNewer", 5, 3, true, true, true, 5, 5, false},
};

class NewestVerifiedPair : public ::testing::TestWithParam<NewestCase> {};

TEST_P(NewestVerifiedPair, IsUsedAndKeptInTheHome) {
    const NewestCase& c = GetParam();
    World world;
    const QByteArray shipped = Document(c.shipped);
    WriteAll(world.resources + QStringLiteral("/signatures.xml"),
             c.shippedSigned ? shipped : Tampered(shipped));
    WriteAll(world.resources + QStringLiteral("/signatures.sha1"), SignatureOf(shipped));
    world.WriteLocal(Document(c.home), SignatureOf(Document(c.home)));
    if (!c.networkUp) {
        world.makerHost.reset();
        world.makerHost.emplace("PURGEWELL_MAKER_HOST", kUnresolvableHost);
    }
    world.settings.offline = c.offline;

    SignatureStore& store = world.Load();
    EXPECT_EQ(store.GetLoadedSigsVersion(), c.loaded);
    EXPECT_EQ(FirstFamily(store), QStringLiteral("Family %1").arg(c.loaded));
    EXPECT_EQ(ReadAll(world.LocalSignatures()), Document(c.homeAfter));
    EXPECT_EQ(ReadAll(world.LocalSignature()), SignatureOf(Document(c.homeAfter)));
    EXPECT_EQ(store.LastUpdate().change,
              c.homeAfter != c.home ? SignatureUpdateResult::Change::InstalledShipped
                                    : SignatureUpdateResult::Change::None);
    EXPECT_EQ(world.ui.messages,
              c.networkMessage ? QStringList{NetworkErrorMessage().mid(9)} : QStringList());
    EXPECT_FALSE(world.ui.scanningDisabled);
    EXPECT_EQ(QDir(world.AppFolder())
                  .entryList({QStringLiteral("signatures.*")},
                             QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("signatures.sha1"), QStringLiteral("signatures.xml")}));
}

INSTANTIATE_TEST_SUITE_P(LoadSignatures, NewestVerifiedPair, ::testing::ValuesIn(kNewest),
                         [](const ::testing::TestParamInfo<NewestCase>& info) {
                             return info.param.name;
                         });

// ---------------------------------------------------------------------------------------------
// An update stopped at any moment

using Step = SignaturePairStore::Step;

const Step kEverySteps[] = {Step::UpdateFolderMade, Step::SignaturesWritten, Step::SignatureWritten,
                            Step::Committed,        Step::SignatureMoved,    Step::SignaturesMoved,
                            Step::Finished};

const char* StepName(Step step) {
    switch (step) {
    case Step::UpdateFolderMade:
        return "UpdateFolderMade";
    case Step::SignaturesWritten:
        return "SignaturesWritten";
    case Step::SignatureWritten:
        return "SignatureWritten";
    case Step::Committed:
        return "Committed";
    case Step::SignatureMoved:
        return "SignatureMoved";
    case Step::SignaturesMoved:
        return "SignaturesMoved";
    case Step::Finished:
        return "Finished";
    }
    return "?";
}

// Before the update is decided, the old pair is the one to read; from then on the new one.
qint32 VersionAfterAStopAt(Step step) {
    return step < Step::Committed ? 41 : 42;
}

// After the stop, a run without the server reads a whole pair without a word to the user and
// leaves nothing of the update behind; a run with the server then brings the pair up to date.
void ExpectTheNextRunsAreSound(World& world, Step stoppedAt) {
    world.settings.offline = true;
    world.settings.pairStoreHook = {};
    world.ui.events.clear();
    EXPECT_EQ(world.Load().GetLoadedSigsVersion(), VersionAfterAStopAt(stoppedAt));
    EXPECT_EQ(world.ui.events, (QStringList{kStart, kBlankStep, kBlankStep, kClose}));
    EXPECT_TRUE(world.store->VerifySignatures());
    EXPECT_EQ(QDir(world.AppFolder())
                  .entryList({QStringLiteral("signatures.*")},
                             QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("signatures.sha1"), QStringLiteral("signatures.xml")}));

    world.settings.offline = false;
    world.ui.events.clear();
    EXPECT_EQ(world.Load().GetLoadedSigsVersion(), 42);
    EXPECT_TRUE(world.ui.messages.isEmpty()) << world.ui.messages.join(u'\n').toStdString();
    EXPECT_FALSE(world.ui.scanningDisabled);
}

class UpdateKilled : public ::testing::TestWithParam<Step> {};

// The process is really killed (SIGKILL, no clean-up of any kind) at each step of replacing the
// local pair with a downloaded, verified one.
TEST_P(UpdateKilled, TheNextRunLoadsTheOldOrTheNewPairWithoutAWarning) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const Step killAt = GetParam();
    World world;
    world.WriteLocal(Document(41), SignatureOf(Document(41)));
    world.Publish(42);
    const QByteArray document = Document(42);
    const QByteArray signature = SignatureOf(document);
    const FileItem folder(world.AppFolder());

    EXPECT_EXIT(
        {
            const SignaturePairStore store(folder, [killAt](Step step) {
                if (step == killAt) {
                    std::raise(SIGKILL);
                }
            });
            store.Prepare(document, signature);
            store.Commit();
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");

    ExpectTheNextRunsAreSound(world, killAt);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, UpdateKilled, ::testing::ValuesIn(kEverySteps),
                         [](const ::testing::TestParamInfo<Step>& info) {
                             return std::string(StepName(info.param));
                         });

// Stands for the end of the process inside the update: nothing in the sequence catches it.
struct Stopped {};

class UpdateStopped : public ::testing::TestWithParam<Step> {};

// The whole sequence, download included, stopped at each step of the replacement.
TEST_P(UpdateStopped, TheNextRunLoadsTheOldOrTheNewPairWithoutAWarning) {
    const Step stopAt = GetParam();
    World world;
    world.WriteLocal(Document(41), SignatureOf(Document(41)));
    world.Publish(42);
    std::vector<Step> passed;
    world.settings.pairStoreHook = [&passed, stopAt](Step step) {
        passed.push_back(step);
        if (step == stopAt) {
            throw Stopped{};
        }
    };
    EXPECT_THROW(world.Load(), Stopped);
    EXPECT_EQ(passed.back(), stopAt);

    ExpectTheNextRunsAreSound(world, stopAt);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, UpdateStopped, ::testing::ValuesIn(kEverySteps),
                         [](const ::testing::TestParamInfo<Step>& info) {
                             return std::string(StepName(info.param));
                         });

// A pair left exactly as the former two-rename update left it when killed between the renames:
// the new signature beside the old file, the new file still waiting. It is completed, not
// reported as tampering.
TEST(UpdateKilledBetweenTheRenames, IsCompletedByTheNextRun) {
    World world;
    world.WriteLocal(Document(41), SignatureOf(Document(42)));
    const QString next = world.AppFolder() + QStringLiteral("/signatures.next");
    WriteAll(next + QStringLiteral("/signatures.xml"), Document(42));
    world.settings.offline = true;
    ConsoleCapture console;
    EXPECT_EQ(world.Load().GetLoadedSigsVersion(), 42);
    EXPECT_EQ(world.ui.events, (QStringList{kStart, kBlankStep, kBlankStep, kClose}));
    EXPECT_FALSE(QFileInfo::exists(next));
    EXPECT_TRUE(console.Lines().join(u'\n').contains(QStringLiteral("left half done")));
}

// Something this store never makes stands at "signatures.next": a plain file, or a link to a
// folder holding a pair. It is taken out of the way itself, never followed, and the pair in use
// stays the one that was there.
TEST(UpdateKilledBetweenTheRenames, AStrayFileOrLinkAtTheNextFolderIsRemovedNotFollowed) {
    for (const bool link : {false, true}) {
        World world;
        world.WriteLocal(Document(41), SignatureOf(Document(41)));
        const QString next = world.AppFolder() + QStringLiteral("/signatures.next");
        const QString elsewhere = world.home.PathOf(QStringLiteral("elsewhere"));
        WriteAll(elsewhere + QStringLiteral("/signatures.xml"), Document(42));
        WriteAll(elsewhere + QStringLiteral("/signatures.sha1"), SignatureOf(Document(42)));
        if (link) {
            ASSERT_TRUE(QFile::link(elsewhere, next));
        } else {
            WriteAll(next, "not a folder");
        }
        world.settings.offline = true;
        EXPECT_EQ(world.Load().GetLoadedSigsVersion(), 41) << (link ? "link" : "file");
        EXPECT_FALSE(QFileInfo::exists(next) || QFileInfo(next).isSymLink())
            << (link ? "link" : "file");
        EXPECT_EQ(ReadAll(elsewhere + QStringLiteral("/signatures.xml")), Document(42));
    }
}

// ---------------------------------------------------------------------------------------------
// A home where nothing can be written

class UnwritableHome : public ::testing::TestWithParam<bool> {};

// The application's folder cannot be made (a file stands where its parent should be): the private
// folder of the run takes its place, scanning stays, and the console says why.
TEST_P(UnwritableHome, ReadsTheShippedPairAndKeepsScanning) {
    const bool online = GetParam();
    World world;
    const QString appData = world.home.PathOf(QStringLiteral("Library/Application Support"));
    QDir(appData).removeRecursively();
    WriteAll(appData, "not a folder");
    world.Publish(42);
    world.settings.offline = !online;

    ConsoleCapture console;
    SignatureStore& store = world.Load();

    ASSERT_NE(store.GetSignatures(), nullptr);
    // The private folder of the run stands in for the application's folder: online the published
    // pair is taken there (the offline case runs first, with nothing there yet).
    EXPECT_EQ(store.GetLoadedSigsVersion(), online ? 42 : 1);
    EXPECT_FALSE(world.ui.scanningDisabled);
    EXPECT_TRUE(world.ui.messages.isEmpty() ||
                world.ui.messages == QStringList{NetworkErrorMessage().mid(9)})
        << world.ui.messages.join(u'\n').toStdString();
    const QString said =
        QStringLiteral("The application folder %1/%2 is not used: Application Support is a "
                       "symbolic link or a file; using the private temporary folder ")
            .arg(appData, SpecialFolders::ApplicationIdentifier());
    EXPECT_TRUE(std::any_of(console.Lines().begin(), console.Lines().end(),
                            [&said](const QString& l) { return l.startsWith(said); }))
        << console.Lines().join(u'\n').toStdString();
    EXPECT_EQ(ReadAll(appData), QByteArray("not a folder"));
}

// The shipped pair read where it lies (another Purgewell holds the home, so nothing is installed)
// is still verified first: a changed shipped file gives no signatures at all, never the changed
// ones.
TEST(ChangedShippedFileWhileTheHomeIsHeld, ReadsNothingAndSaysWhy) {
    World world;
    WriteAll(world.resources + QStringLiteral("/signatures.xml"), Tampered(Document(1)));
    world.settings.offline = true;
    world.settings.lockTimeoutSeconds = 1;
    QDir().mkpath(world.AppFolder());
    const QByteArray lockPath =
        QFile::encodeName(world.AppFolder() + u'/' + HomeLock::LockFileName());
    const int other = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    ConsoleCapture console;
    SignatureStore& store = world.Load();
    ::close(other);

    EXPECT_EQ(store.GetSignatures(), nullptr);
    EXPECT_TRUE(std::any_of(console.Lines().begin(), console.Lines().end(), [](const QString& l) {
        return l.contains(QStringLiteral("fail verification in "
                                         "CAdwareScanner.ReadShippedSignatures"));
    })) << console.Lines().join(u'\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(world.LocalSignatures()));
}

INSTANTIATE_TEST_SUITE_P(LoadSignatures, UnwritableHome, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Online" : "Offline");
                         });
} // namespace

// Test listings name a step by its name (found by argument lookup, so beside the class's own
// namespace).
[[maybe_unused]] static void PrintTo(SignaturePairStore::Step step, std::ostream* out) {
    *out << StepName(step);
}
