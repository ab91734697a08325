// The signature store: the local pair in the application's folder, the shipped pair in Resources,
// verification against the public key, and the update from the product server.
#include "scanner/CAdwareScanner.h"

#include "app/AppConfig.h"
#include "app/NetworkAccess.h"
#include "logging/CLogger.h"
#include "logging/MErrorLib.h"
#include "platform/Console.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "signatures/SignatureVerifier.h"

#include <QFile>
#include <cstdio>

using RuntimeExceptionExtensions::ErrorLine;

namespace {
// The same two names serve the local pair, the shipped pair in Resources and, with kPendingSuffix,
// the pending download.
const QString kSignaturesName = QStringLiteral("signatures.xml");
const QString kSignatureName = QStringLiteral("signatures.sha1");
// A download waits under these names beside the local pair until it has been verified.
const QString kPendingSuffix = QStringLiteral(".download");

// The server address is read from AppConfig on every call, so each URL follows the current
// configuration.
QString SignaturesURL() {
    return AppConfig::ServerURL() + QStringLiteral("/signatures.xml");
}
QString SignatureURL() {
    return AppConfig::ServerURL() + QStringLiteral("/signatures.sha1");
}
QString VersionURL() {
    return AppConfig::ServerURL() + QStringLiteral("/sigversion.txt");
}

// The number chosen here decides, in LoadSignatures, which message is shown and whether scanning
// is disabled. The values 1 to 4 are handled there, and any other number is thrown on.
[[noreturn]] void RaiseSignatureError(int number, const QString& message) {
    CSignatureException error;
    MErrorLib::MErrRaiseException(&error, number, message);
}

// Creates `file` anew with exactly `bytes` in it.
void WriteWhole(const FileItem& file, const QByteArray& bytes) {
    // Truncate makes the file hold only the new bytes. A failed open, a short write or a failed
    // flush raises IOException with Qt's error text. Whatever was partly written is left for the
    // caller to remove.
    QFile out(file.NativePath());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() ||
        !out.flush()) {
        throw IOException(0, QStringLiteral("unable to write ") + file.NativePath() +
                                 QStringLiteral(" : ") + out.errorString());
    }
    out.close();
}

// Puts `from` in the place of `to` in one step, replacing what was there.
void MoveOver(const FileItem& from, const FileItem& to) {
    // On POSIX systems rename replaces an existing target in one step when both names are on one
    // file system. That holds here because the pending names are made in the target's own folder.
    if (std::rename(QFile::encodeName(from.NativePath()).constData(),
                    QFile::encodeName(to.NativePath()).constData()) != 0) {
        throw IOException(0, QStringLiteral("unable to move ") + from.NativePath() +
                                 QStringLiteral(" to ") + to.NativePath());
    }
}

QString CorruptSignaturesMessage() {
    return QStringLiteral("Adware signatures appear to be corrupt") + Text::Gap() +
           QStringLiteral("There was an unknown error reading the adware signatures. The file may "
                          "be corrupt. Scanning will be disabled.");
}

// Deletes the files of a download that was not taken, whatever way the download ends.
class PendingFiles {
public:
    // Discarding in the constructor clears leftovers of an earlier download before anything is
    // written. The destructor clears this one on every exit, including exceptions. After a
    // successful MoveOver the pending names no longer exist, and removing them just returns false.
    PendingFiles(FileItem signatures, FileItem signature)
        : pSignatures(std::move(signatures)), pSignature(std::move(signature)) {
        Discard();
    }
    ~PendingFiles() { Discard(); }
    PendingFiles(const PendingFiles&) = delete;
    PendingFiles& operator=(const PendingFiles&) = delete;

private:
    void Discard() {
        QFile::remove(pSignatures.NativePath());
        QFile::remove(pSignature.NativePath());
    }
    FileItem pSignatures;
    FileItem pSignature;
};
} // namespace

// This text is also the message of error 4, which LoadSignatures shows as it stands.
QString CAdwareScanner::SignaturesInvalidMessage() {
    return QStringLiteral("Signatures invalid!") + Text::Gap() +
           QStringLiteral("The adware signatures file appears to have been tampered with. This "
                          "may be the work of adware installed on your computer. Contact ") +
           AppConfig::SupportEmail() + QStringLiteral(" for assistance.");
}

// When the application folder cannot be had, the error is logged and an empty FileItem comes back.
// Callers test for that with "!" rather than catching.
FileItem CAdwareScanner::GetSignatureFile() {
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

FileItem CAdwareScanner::GetSignatureSHA1File() {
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

// A key path given in the services takes precedence over the key shipped in Resources.
FileItem CAdwareScanner::GetPublicKeyFile() const {
    if (!pServices.publicKeyPath.isEmpty()) {
        return FileItem(pServices.publicKeyPath);
    }
    return Folders().resources.Child(QStringLiteral("qorv_pub.pem"));
}

// The shipped pair is copied over the local names without being verified here. Success is judged
// only by both local files existing afterwards, since the result of Shell::Run is not looked at.
bool CAdwareScanner::InstallInternalSigFile() {
    try {
        const FileItem shippedSignatures = Folders().resources.Child(kSignaturesName);
        const FileItem shippedSignature = Folders().resources.Child(kSignatureName);
        const FileItem localSignatures = GetSignatureFile();
        const FileItem localSignature = GetSignatureSHA1File();
        if (!shippedSignatures || !shippedSignature || !localSignatures || !localSignature) {
            throw RuntimeException(0, QStringLiteral("file = nil"));
        }
        Shell::Run(QStringLiteral("cp ") + shippedSignatures.ShellPath() + u' ' +
                   localSignatures.ShellPath());
        Shell::Run(QStringLiteral("cp ") + shippedSignature.ShellPath() + u' ' +
                   localSignature.ShellPath());
        return localSignatures.Exists() && localSignature.Exists();
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.InstallInternalSigFile")));
        return false;
    }
}

// A signature exception is logged and thrown on to the caller. Any other error counts as a failed
// verification.
bool CAdwareScanner::VerifySignatures() {
    try {
        return SignatureVerifier::Verify(GetPublicKeyFile(), GetSignatureSHA1File(),
                                         GetSignatureFile());
    } catch (const CSignatureException& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.VerifySignatures")));
        throw;
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.VerifySignatures")));
        return false;
    }
}

bool CAdwareScanner::CanReachServer() {
    // The offline setting wins over any connection, and having no network service counts as
    // unreachable.
    return !pServices.offline && pServices.network && pServices.network->HasNetworkConnection();
}

// Any failure gives -1, and LoadSignatures takes a negative version as an unreachable server.
// Non-empty text is handed to Text::ToInt32 as received.
qint32 CAdwareScanner::GetCurrentSigVersion() {
    try {
        if (!pServices.network) {
            throw RuntimeException(0, QStringLiteral("no network access"));
        }
        const QByteArray text = pServices.network->GetDataViaSynchronousHTTP(VersionURL());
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

// The download never touches the local pair until the new pair has proved itself: both files
// are written beside it under temporary names, verified together, and only then moved into
// place. A pair that fails verification (a transfer cut short, files published out of step, or
// tampering) is deleted and reported as invalid, and the local pair stays as it was.
bool CAdwareScanner::DownloadSignatureFile() {
    try {
        if (!pServices.network) {
            throw RuntimeException(0, QStringLiteral("no network access"));
        }
        // Both downloads finish before any file is touched. An empty answer for either returns
        // false with nothing written.
        const QByteArray signaturesData =
            pServices.network->GetDataViaSynchronousHTTP(SignaturesURL());
        if (signaturesData.isEmpty()) {
            return false;
        }
        const QByteArray signatureData =
            pServices.network->GetDataViaSynchronousHTTP(SignatureURL());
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

        const FileItem pendingSignatures =
            signatures.Parent().Child(kSignaturesName + kPendingSuffix);
        const FileItem pendingSignature = signature.Parent().Child(kSignatureName + kPendingSuffix);
        // This is made before the first write, so stale pending files are gone before writing and
        // the new ones are removed however this method ends.
        const PendingFiles cleanUp(pendingSignatures, pendingSignature);
        WriteWhole(pendingSignatures, signaturesData);
        WriteWhole(pendingSignature, signatureData);
        // The pending pair is checked with the same key and verifier as the local pair.
        if (!SignatureVerifier::Verify(GetPublicKeyFile(), pendingSignature, pendingSignatures)) {
            // This error passes through the CSignatureException handler below and is thrown on.
            // While the stack unwinds, cleanUp deletes both pending files and the local pair is
            // left untouched.
            RaiseSignatureError(4, SignaturesInvalidMessage());
        }
        MoveOver(pendingSignature, signature);
        MoveOver(pendingSignatures, signatures);
        return signatures.Exists();
    } catch (const CSignatureException& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.DownloadSignatureFile")));
        throw;
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.DownloadSignatureFile")));
        return false;
    }
}

void CAdwareScanner::LoadSignatures() {
    // The local pair is read, or first installed from the shipped copy and then read. The method
    // then decides whether to fetch a newer pair from the server. Failures arrive as numbered
    // signature errors, which the handlers turn into a message and possibly disabled scanning.
    const std::unique_ptr<ProgressReporter> progress = UI().CreateProgressWindow();
    progress->StartWithMessage(QStringLiteral("Loading"),
                               QStringLiteral("Loading adware signatures..."), 3);
    // Set while a download is tried over signatures that were read and verified in this run: if
    // the download is rejected, those signatures stay loaded and scanning stays available.
    bool keepScanning = false;
    try {
        const FileItem signatures = GetSignatureFile();
        const FileItem signature = GetSignatureSHA1File();
        if (!signatures || !signature) {
            MErrorLib::MErrRaiseException(QStringLiteral(
                "Unknown error accessing signature file in CAdwareScanner.LoadSignatures"));
        }

        bool ok = false;
        // The local pair is read only when both of its files exist. If either is missing, the
        // shipped pair replaces both first.
        if (signatures.Exists() && signature.Exists()) {
            ok = ReadSignaturesFromFile();
        } else {
            ok = InstallInternalSigFile() && ReadSignaturesFromFile();
        }

        bool download = true;
        if (ok && pServices.offline) {
            // Offline: the signatures just read are used as they are, without asking the server.
            progress->IncrementBar(QString());
            download = false;
        } else if (ok) {
            progress->IncrementBar(
                QStringLiteral("Checking for signature updates... (If this takes more than a few "
                               "seconds, there may be a network-related problem.)"));
            // When the server cannot be reached but signatures were read, error 2 warns that they
            // may be outdated and leaves scanning on.
            if (!CanReachServer()) {
                RaiseSignatureError(2, QStringLiteral("Unable to check for updates."));
            }
            const qint32 server = GetCurrentSigVersion();
            if (server < 0) {
                RaiseSignatureError(
                    2, QStringLiteral("Unable to connect to server to check for updates."));
            }
            // Without a parsed document, the local version stays at -1, so any version the server
            // reports causes a download.
            qint32 local = -1;
            if (pSignatures) {
                local = Text::ToInt32(QString::fromUtf8(
                    pSignatures->document_element().attribute("version").value()));
            }
            // A download happens only when the server's version is strictly higher. For example,
            // local 41 and server 42 download, while 42 and 42 do not.
            download = local < server;
        } else {
            progress->IncrementBar(QString());
        }

        if (download) {
            // Without signatures of its own the application cannot scan at all; a server that
            // cannot be reached then leaves nothing to scan with.
            const int unreachable = ok ? 2 : 1;
            if (!ok && pServices.offline) {
                RaiseSignatureError(1,
                                    QStringLiteral("Unable to download signatures while offline."));
            }
            progress->IncrementBar(QStringLiteral("Downloading adware signatures..."));
            if (!CanReachServer()) {
                RaiseSignatureError(unreachable, QStringLiteral("Unable to check for updates."));
            }
            // If DownloadSignatureFile rejects the new pair with error 4, scanning stays enabled
            // whenever the local signatures were read. The flag is cleared right after the
            // download, so the later read failure cannot count on it.
            keepScanning = ok;
            if (!DownloadSignatureFile()) {
                RaiseSignatureError(unreachable,
                                    QStringLiteral("Unable to download updated signatures."));
            }
            keepScanning = false;
            // The replaced pair is read again. If it fails, error 3 disables scanning.
            if (!ReadSignaturesFromFile()) {
                RaiseSignatureError(3, QStringLiteral("Signature file is corrupt."));
            }
        } else {
            progress->IncrementBar(QString());
        }
        progress->Close();
    } catch (const CSignatureException& error) {
        progress->Close();
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.LoadSignatures")));
        // Number 1 means no usable signatures and no server, and number 2 means the signatures may
        // be stale. Number 3 means they were unreadable, and number 4 means they failed
        // verification. Any other number is thrown on to the caller.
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
            if (!keepScanning) {
                UI().DisableScanning();
            }
            break;
        default:
            throw;
        }
    } catch (const XmlException& error) {
        progress->Close();
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.LoadSignatures")));
        UI().ShowMessage(CorruptSignaturesMessage());
        UI().DisableScanning();
    } catch (const std::exception& error) {
        progress->Close();
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.LoadSignatures")));
        throw;
    }
}
