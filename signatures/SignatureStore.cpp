// SPDX-License-Identifier: GPL-3.0-or-later
// The signature store of one home: the local pair in the application's folder, the shipped pair in
// Resources, verification against the public key, and the update from the product server.
#include "signatures/SignatureStore.h"

#include "config/AppConfig.h"
#include "logging/MErrorLib.h"
#include "network/NetworkAccess.h"
#include "platform/Console.h"
#include "platform/Events.h"
#include "platform/HomeLock.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "signatures/SignatureVerifier.h"

#include <optional>
#include <utility>

using RuntimeExceptionExtensions::ErrorLine;

namespace {
const QString kSignaturesName = QStringLiteral("signatures.xml");
const QString kSignatureName = QStringLiteral("signatures.sha1");
// Most a transfer may bring: a version number, a signature file, a detached signature. Anything
// longer is not what the server should send, and is refused while it streams in.
constexpr qint64 kVersionMaxBytes = 64;
constexpr qint64 kSignaturesMaxBytes = 32 * 1024 * 1024;
constexpr qint64 kSignatureMaxBytes = 64 * 1024;

QString SignaturesURL() {
    return AppConfig::ServerURL() + QStringLiteral("/signatures.xml");
}
QString SignatureURL() {
    return AppConfig::ServerURL() + QStringLiteral("/signatures.sha1");
}
QString VersionURL() {
    return AppConfig::ServerURL() + QStringLiteral("/sigversion.txt");
}

// A missing attribute reads as empty text.
QString Attribute(const pugi::xml_node& node, const char* name) {
    return QString::fromUtf8(node.attribute(name).value());
}

[[noreturn]] void RaiseSignatureError(int number, const QString& message) {
    CSignatureException error;
    MErrorLib::MErrRaiseException(&error, number, message);
}

QString CorruptSignaturesMessage() {
    return QStringLiteral("Adware signatures appear to be corrupt") + Text::Gap() +
           QStringLiteral("There was an unknown error reading the adware signatures. The file may "
                          "be corrupt. Scanning will be disabled.");
}

// Reads one file of a pair once, as it is at this moment: a regular file (a link is not followed,
// whatever it leads to) within the cap of its kind. Everything checked or parsed afterwards is
// these bytes, never the path again, which another process may exchange meanwhile.
bool ReadPairFile(const FileItem& file, qint64 cap, QByteArray& bytes) {
    QString error;
    return RegularFile::ReadWhole(file.NativePath(), cap, bytes, error, RegularFile::LastLink::Refused);
}

// The root "version" of a signature document, or nothing when it does not parse.
std::optional<qint32> DocumentVersion(const QByteArray& bytes) {
    pugi::xml_document document;
    if (!document.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size())) ||
        !document.document_element()) {
        return std::nullopt;
    }
    return Text::ToInt32(
        QString::fromUtf8(document.document_element().attribute("version").value()));
}

// Throws away a prepared download however the download ends; after the commit there is none.
class DiscardPrepared {
public:
    explicit DiscardPrepared(const SignaturePairStore& store) : pStore(store) {}
    ~DiscardPrepared() { pStore.Discard(); }
    DiscardPrepared(const DiscardPrepared&) = delete;
    DiscardPrepared& operator=(const DiscardPrepared&) = delete;

private:
    const SignaturePairStore& pStore;
};
} // namespace

SignatureStore::SignatureStore(SpecialFolders folders, UserInterface& ui, NetworkAccess* network,
                               Settings settings)
    : pFolders(std::move(folders)), pUI(ui), pNetwork(network), pSettings(std::move(settings)) {}

QString SignatureStore::SignaturesInvalidMessage() {
    return QStringLiteral("Signatures invalid!") + Text::Gap() +
           QStringLiteral("The adware signatures file appears to have been tampered with. This "
                          "may be the work of adware installed on your computer. Contact ") +
           AppConfig::SupportEmail() + QStringLiteral(" for assistance.");
}

FileItem SignatureStore::GetSignatureFile() {
    try {
        const FileItem folder = Folders().ApplicationFolder();
        if (!folder) {
            throw IOException(0, QStringLiteral("unable to create the application folder"));
        }
        return folder.Child(kSignaturesName);
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.GetSignatureFile")));
        return {};
    }
}

FileItem SignatureStore::GetSignatureSHA1File() {
    try {
        const FileItem folder = Folders().ApplicationFolder();
        if (!folder) {
            throw IOException(0, QStringLiteral("unable to create the application folder"));
        }
        return folder.Child(kSignatureName);
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.GetSignaturesSHA1File")));
        return {};
    }
}

FileItem SignatureStore::GetPublicKeyFile() const {
    if (!pSettings.publicKeyPath.isEmpty()) {
        return FileItem(pSettings.publicKeyPath);
    }
    return Folders().resources.Child(QStringLiteral("qorv_pub.pem"));
}

bool SignatureStore::InstallInternalSigFile() {
    try {
        const FileItem shippedSignatures = Folders().resources.Child(kSignaturesName);
        const FileItem shippedSignature = Folders().resources.Child(kSignatureName);
        const FileItem localSignatures = GetSignatureFile();
        const FileItem localSignature = GetSignatureSHA1File();
        if (!shippedSignatures || !shippedSignature || !localSignatures || !localSignature) {
            throw RuntimeException(0, QStringLiteral("file = nil"));
        }
        QByteArray document;
        QByteArray signature;
        if (!ReadPairFile(shippedSignatures, kSignaturesMaxBytes, document) ||
            !ReadPairFile(shippedSignature, kSignatureMaxBytes, signature)) {
            return false;
        }
        // Put in place by the pair store, which replaces whatever stands under the local names
        // (a link is replaced, never written through) and survives a kill.
        const SignaturePairStore store = PairStore();
        const DiscardPrepared cleanUp(store);
        store.Prepare(document, signature);
        store.Commit();
        return localSignatures.Exists() && localSignature.Exists();
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.InstallInternalSigFile")));
        return false;
    }
}

bool SignatureStore::VerifySignatures() {
    const FileItem file = GetSignatureFile();
    QByteArray bytes;
    if (file && !ReadPairFile(file, kSignaturesMaxBytes, bytes)) {
        return false;
    }
    return VerifyLocalSignatures(file, bytes);
}

bool SignatureStore::VerifyLocalSignatures(const FileItem& file, const QByteArray& bytes) {
    try {
        const FileItem signatureFile = GetSignatureSHA1File();
        if (!file || !signatureFile) {
            throw RuntimeException(0, QStringLiteral("file = nil"));
        }
        QByteArray signature;
        return ReadPairFile(signatureFile, kSignatureMaxBytes, signature) &&
               SignatureVerifier::Verify(GetPublicKeyFile(), signature, bytes);
    } catch (const CSignatureException& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.VerifySignatures")));
        throw;
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.VerifySignatures")));
        return false;
    }
}

bool SignatureStore::CanReachServer() {
    return !pSettings.offline && pNetwork && pNetwork->HasNetworkConnection();
}

qint32 SignatureStore::GetCurrentSigVersion() {
    try {
        if (!pNetwork) {
            throw RuntimeException(0, QStringLiteral("no network access"));
        }
        const QByteArray text =
            pNetwork->GetDataViaSynchronousHTTP(VersionURL(), kVersionMaxBytes);
        if (!text.isEmpty()) {
            return Text::ToInt32(QString::fromUtf8(text));
        }
        Console::Write(QStringLiteral("Got empty string when trying to download current signature "
                                      "version data in CAdwareScanner.GetCurrentSigVersion"));
        return -1;
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.GetCurrentSigVersion")));
        return -1;
    }
}

SignaturePairStore SignatureStore::PairStore() const {
    return SignaturePairStore(Folders().ApplicationFolder(), pSettings.pairStoreHook);
}

bool SignatureStore::ReadShippedSignatures() {
    try {
        const FileItem shippedSignatures = Folders().resources.Child(kSignaturesName);
        const FileItem shippedSignature = Folders().resources.Child(kSignatureName);
        if (!shippedSignatures.Exists() || !shippedSignature.Exists()) {
            return false;
        }
        QByteArray document;
        QByteArray signature;
        if (!ReadVerifiedShippedPair(document, signature)) {
            Console::Write(QStringLiteral("The shipped signature files in %1 fail verification in "
                                          "CAdwareScanner.ReadShippedSignatures")
                               .arg(Folders().resources.NativePath()));
            return false;
        }
        return ParseSignatures(document, shippedSignatures, false);
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.ReadShippedSignatures")));
        return false;
    }
}

// The download never touches the local pair until the new pair has proved itself: both files are
// written where nothing reads them, verified together, checked to be the version the server
// announced and newer than the local one, and only then swapped in by the pair store, whose
// replacement survives a kill at any moment. A pair that fails any check is deleted, the local
// pair stays as it was, and the user hears of a failed download. An older pair, however validly
// signed, would take back the families added since, so the server's word alone never lowers the
// version.
bool SignatureStore::DownloadSignatureFile(qint32 announced, qint32 local, QByteArray& downloaded) {
    try {
        if (!pNetwork) {
            throw RuntimeException(0, QStringLiteral("no network access"));
        }
        const QByteArray signaturesData =
            pNetwork->GetDataViaSynchronousHTTP(SignaturesURL(), kSignaturesMaxBytes);
        if (signaturesData.isEmpty()) {
            return false;
        }
        const QByteArray signatureData =
            pNetwork->GetDataViaSynchronousHTTP(SignatureURL(), kSignatureMaxBytes);
        if (signatureData.isEmpty()) {
            return false;
        }
        const FileItem signatures = GetSignatureFile();
        if (!signatures) {
            return false;
        }
        const FileItem signature = GetSignatureSHA1File();
        if (!signature) {
            return false;
        }

        const SignaturePairStore store = PairStore();
        const DiscardPrepared cleanUp(store);
        store.Prepare(signaturesData, signatureData);
        // A download that fails verification says nothing about this computer: the files at
        // hand are sound, so it is a failed download like any other, not a sign of tampering.
        // The bytes received are what is checked and later parsed, not the files written.
        if (!SignatureVerifier::Verify(GetPublicKeyFile(), signatureData, signaturesData)) {
            Console::Write(QStringLiteral("Refused downloaded signatures that fail verification in "
                                          "CAdwareScanner.DownloadSignatureFile"));
            return false;
        }
        const std::optional<qint32> version = DocumentVersion(signaturesData);
        if (!version) {
            Console::Write(QStringLiteral("Refused downloaded signatures that do not parse in "
                                          "CAdwareScanner.DownloadSignatureFile"));
            return false;
        }
        if (*version != announced || *version <= local) {
            Console::Write(QStringLiteral("Refused downloaded signatures of version %1 (announced "
                                          "%2, local %3) in CAdwareScanner.DownloadSignatureFile")
                               .arg(QString::number(*version), QString::number(announced),
                                    QString::number(local)));
            return false;
        }
        store.Commit();
        downloaded = signaturesData;
        return signatures.Exists();
    } catch (const CSignatureException& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.DownloadSignatureFile")));
        throw;
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.DownloadSignatureFile")));
        return false;
    }
}

bool SignatureStore::ReadVerifiedShippedPair(QByteArray& document, QByteArray& signature) {
    const FileItem shippedSignatures = Folders().resources.Child(kSignaturesName);
    const FileItem shippedSignature = Folders().resources.Child(kSignatureName);
    return ReadPairFile(shippedSignatures, kSignaturesMaxBytes, document) &&
           ReadPairFile(shippedSignature, kSignatureMaxBytes, signature) &&
           SignatureVerifier::Verify(GetPublicKeyFile(), signature, document);
}

// An application updated by hand may ship newer signatures than the home's pair, which an
// unreachable server would otherwise leave in use for good. Of the two verified pairs the newer
// one is used, and becomes the home's pair unless another Purgewell is changing the home.
void SignatureStore::TakeShippedWhenNewer(bool busy) {
    try {
        const FileItem shipped = Folders().resources.Child(kSignaturesName);
        if (!shipped.Exists()) {
            return;
        }
        QByteArray document;
        if (!ReadPairFile(shipped, kSignaturesMaxBytes, document)) {
            return;
        }
        // The version before verification only saves running openssl on every start for a
        // shipped pair that is not newer; a newer one counts only once it verifies.
        const std::optional<qint32> version = DocumentVersion(document);
        if (!version || *version <= pLoadedSigVersion) {
            return;
        }
        QByteArray signature;
        if (!ReadPairFile(Folders().resources.Child(kSignatureName), kSignatureMaxBytes,
                          signature) ||
            !SignatureVerifier::Verify(GetPublicKeyFile(), signature, document) ||
            !ParseSignatures(document, shipped, false)) {
            return;
        }
        Console::Write(QStringLiteral("Using the shipped signatures of version %1 in %2 in "
                                      "CAdwareScanner.LoadSignatures")
                           .arg(QString::number(*version), Folders().resources.NativePath()));
        if (busy) {
            return;
        }
        const SignaturePairStore store = PairStore();
        const DiscardPrepared cleanUp(store);
        store.Prepare(document, signature);
        store.Commit();
        pLastUpdate.change = SignatureUpdateResult::Change::InstalledShipped;
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.TakeShippedWhenNewer")));
    }
}

bool SignatureStore::ReadAvailableSignatures(const FileItem& signatures, const FileItem& signature,
                                             bool busy) {
    SignatureUpdateResult& outcome = pLastUpdate;
    bool ok = false;
    bool installed = false;
    if (signatures && signature) {
        // An update that an earlier run was stopped in is finished (or forgotten) first.
        if (!busy) {
            PairStore().Recover();
        }
        if (signatures.Exists() && signature.Exists()) {
            ok = ReadSignaturesFromFile();
        }
        if (ok) {
            TakeShippedWhenNewer(busy);
        }
        // Missing, or deleted because it did not parse: the shipped pair takes its place.
        if (!ok && !busy) {
            installed = InstallInternalSigFile();
            if (installed) {
                outcome.change = SignatureUpdateResult::Change::InstalledShipped;
            }
            ok = installed && ReadSignaturesFromFile();
        }
    }
    if (!ok && !installed && Folders().resources.Child(kSignaturesName).Exists()) {
        // Nothing can be kept in the application's folder (a read-only home, a file in the
        // folder's place), or another Purgewell is changing it: the shipped pair is read where
        // it lies, and scanning goes on.
        if (!busy) {
            Console::Write(
                QStringLiteral("Unable to write the signature files into %1; using the shipped "
                               "signatures in %2 in CAdwareScanner.LoadSignatures")
                    .arg(Folders().appData.Child(AppConfig::ApplicationIdentifier()).NativePath(),
                         Folders().resources.NativePath()));
        }
        ok = ReadShippedSignatures();
    }
    return ok;
}

bool SignatureStore::NeedsDownload(ProgressReporter& progress, bool ok, bool offline,
                                   qint32& server, qint32& local) {
    bool download = true;
    if (ok && offline) {
        // Offline: the signatures just read are used as they are, without asking the server.
        progress.IncrementBar(QString());
        download = false;
    } else if (ok) {
        progress.IncrementBar(
            QStringLiteral("Checking for signature updates... (If this takes more than a few "
                           "seconds, there may be a network-related problem.)"));
        if (!CanReachServer()) {
            RaiseSignatureError(2, QStringLiteral("Unable to check for updates."));
        }
        server = GetCurrentSigVersion();
        if (server < 0) {
            RaiseSignatureError(
                2, QStringLiteral("Unable to connect to server to check for updates."));
        }
        if (pSignatures) {
            local = Text::ToInt32(
                QString::fromUtf8(pSignatures->document_element().attribute("version").value()));
        }
        download = local < server;
    } else {
        progress.IncrementBar(QString());
    }
    return download;
}

void SignatureStore::DownloadAndReadSignatures(ProgressReporter& progress, bool ok, bool offline,
                                               qint32 server, qint32 local) {
    SignatureUpdateResult& outcome = pLastUpdate;
    // Without signatures of its own the application cannot scan at all; a server that
    // cannot be reached then leaves nothing to scan with.
    const int unreachable = ok ? 2 : 1;
    if (!ok && offline) {
        RaiseSignatureError(1, QStringLiteral("Unable to download signatures while offline."));
    }
    progress.IncrementBar(QStringLiteral("Downloading adware signatures..."));
    if (!CanReachServer()) {
        RaiseSignatureError(unreachable, QStringLiteral("Unable to check for updates."));
    }
    if (!ok) {
        // A download is only taken as the version the server announces.
        server = GetCurrentSigVersion();
        if (server < 0) {
            RaiseSignatureError(unreachable, QStringLiteral("Unable to connect to server "
                                                            "to check for updates."));
        }
    }
    QByteArray downloaded;
    if (!DownloadSignatureFile(server, local, downloaded)) {
        RaiseSignatureError(unreachable, QStringLiteral("Unable to download updated signatures."));
    }
    outcome.change = SignatureUpdateResult::Change::Downloaded;
    // The verified bytes themselves: the files just moved in lie in the home, open to others.
    if (!ParseSignatures(downloaded, GetSignatureFile(), true)) {
        RaiseSignatureError(3, QStringLiteral("Signature file is corrupt."));
    }
}

void SignatureStore::TellSignatureError(const CSignatureException& error) {
    switch (error.ErrorNumber()) {
    case 1:
        UI().ShowMessage(QStringLiteral("No network connection") + Text::Gap() +
                         QStringLiteral("Adware signatures must be downloaded, but the server "
                                        "cannot be reached. Scanning will be disabled."));
        UI().DisableScanning();
        break;
    case 2:
        UI().ShowMessage(
            QStringLiteral("No network connection") + Text::Gap() +
            QStringLiteral("Unable to check for newer adware signatures, due to a network "
                           "error. You can use this app without updating signatures, but "
                           "should be aware the signatures may be outdated.") +
            Text::Gap() +
            QStringLiteral("If you are using an outgoing firewall, such as Little Snitch, be "
                           "sure to allow Purgewell to connect to ") +
            AppConfig::ServerHostName() + QStringLiteral("."));
        break;
    case 3:
        UI().ShowMessage(CorruptSignaturesMessage());
        UI().DisableScanning();
        break;
    case 4:
        UI().ShowMessage(error.Message());
        UI().DisableScanning();
        break;
    default:
        throw;
    }
}

SignatureUpdateResult SignatureStore::LoadSignatures() {
    SignatureUpdateResult& outcome = pLastUpdate;
    outcome = SignatureUpdateResult();
    const std::unique_ptr<ProgressReporter> progress = UI().CreateProgressWindow();
    progress->StartWithMessage(QStringLiteral("Loading"),
                               QStringLiteral("Loading adware signatures..."), 3);
    try {
        const FileItem signatures = GetSignatureFile();
        const FileItem signature = GetSignatureSHA1File();
        // Only one Purgewell changes a home's signature pair at a time. When another one keeps
        // the home busy, this run uses the signatures as they are and changes nothing. A run that
        // only reads the home changes nothing either, and so takes no lock.
        const bool readOnly = Folders().readOnly;
        HomeLock lock(readOnly ? FileItem() : Folders().ApplicationFolder());
        const bool busy =
            !readOnly && signatures && signature &&
            !HomeLock::HeldInThisProcess(Folders().ApplicationFolder()) &&
            lock.Acquire(pSettings.lockTimeoutSeconds, PumpEvents) == HomeLock::Outcome::Busy;
        if (busy) {
            Console::Write(QStringLiteral("The home is held by another process; the "
                                          "signatures are not updated in "
                                          "CAdwareScanner.LoadSignatures"));
            outcome.notUpdated = lock.BusyText();
            UI().ShowMessage(outcome.notUpdated);
        }
        const bool offline = pSettings.offline || busy || readOnly;

        const bool ok = ReadAvailableSignatures(signatures, signature, busy || readOnly);
        qint32 server = -1;
        qint32 local = -1;
        if (NeedsDownload(*progress, ok, offline, server, local)) {
            DownloadAndReadSignatures(*progress, ok, offline, server, local);
        } else {
            progress->IncrementBar(QString());
        }
        progress->Close();
    } catch (const CSignatureException& error) {
        progress->Close();
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.LoadSignatures")));
        outcome.notUpdated = error.Message();
        outcome.scanningDisabled = error.ErrorNumber() != 2;
        TellSignatureError(error);
    } catch (const XmlException& error) {
        progress->Close();
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.LoadSignatures")));
        outcome.notUpdated = CorruptSignaturesMessage();
        outcome.scanningDisabled = true;
        UI().ShowMessage(CorruptSignaturesMessage());
        UI().DisableScanning();
    } catch (const std::exception& error) {
        progress->Close();
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.LoadSignatures")));
        throw;
    }
    outcome.version = pSignatures ? pLoadedSigVersion : 0;
    return outcome;
}

bool SignatureStore::ReadSignaturesFromFile() {
    const FileItem file = GetSignatureFile();
    if (!file || !file.Exists()) {
        return false;
    }
    // A link, a pipe or an oversized file is no usable pair, as if it were missing: the shipped
    // pair then takes its place.
    QByteArray bytes;
    if (!ReadPairFile(file, kSignaturesMaxBytes, bytes)) {
        return false;
    }
    if (!VerifyLocalSignatures(file, bytes)) {
        CSignatureException error;
        MErrorLib::MErrRaiseException(&error, 4, SignaturesInvalidMessage());
    }

    return ParseSignatures(bytes, file, !Folders().readOnly);
}

std::shared_ptr<pugi::xml_document> SignatureStore::ParseDocument(const QByteArray& bytes) {
    auto document = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result result =
        document->load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (!result) {
        throw XmlException(
            static_cast<int>(result.status),
            QStringLiteral("%1 at offset %2")
                .arg(QString::fromUtf8(result.description()), QString::number(result.offset)));
    }
    return document;
}

SignatureStore::DocumentSummary SignatureStore::Summarize(const pugi::xml_document& document) {
    const pugi::xml_node root = document.document_element();
    if (!root) {
        throw XmlException(0, QStringLiteral("the signature document has no root element"));
    }
    DocumentSummary summary;
    summary.version = Text::ToInt32(Attribute(root, "version"));
    // Families are the root's elements; stray text between them is not a family.
    for (const pugi::xml_node& family : root.children()) {
        summary.families += family.type() == pugi::node_element ? 1 : 0;
    }
    return summary;
}

bool SignatureStore::ParseSignatures(const QByteArray& bytes, const FileItem& file,
                                     bool deleteUnparsable) {
    std::shared_ptr<pugi::xml_document> document;
    try {
        document = ParseDocument(bytes);
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.ReadSignaturesFromFile")));
        // A file that does not parse is useless; removing it lets the shipped pair or the next
        // download take its place. Its signature stays, as both are replaced together.
        if (deleteUnparsable) {
            file.Delete();
        }
        return false;
    }
    pSignatures = document;

    try {
        const DocumentSummary summary = Summarize(*pSignatures);
        pLoadedSigVersion = summary.version;
        pLoadedAdwareSigCount = summary.families;
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.ReadSignaturesFromFile")));
        pLoadedSigVersion = -1;
        pLoadedAdwareSigCount = -1;
    }
    return true;
}
