// The signature store: the local pair in the application's folder, the shipped pair in Resources,
// verification against the public key, and the update from the product server.
#include "scanner/CAdwareScanner.h"

#include "logging/CLogger.h"
#include "logging/MErrorLib.h"
#include "platform/Console.h"
#include "platform/Shell.h"
#include "platform/UserInterface.h"

using RuntimeExceptionExtensions::ErrorLine;

FileItem CAdwareScanner::GetSignatureFile() {
    try {
        const FileItem folder = Folders().ApplicationFolder();
        if (!folder) {
            throw IOException(0, QStringLiteral("unable to create the application folder"));
        }
        return folder.Child(QStringLiteral("signatures.xml"));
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
        return folder.Child(QStringLiteral("signatures.sha1"));
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.GetSignaturesSHA1File")));
        return {};
    }
}

FileItem CAdwareScanner::GetPublicKeyFile() const {
    if (!pServices.publicKeyPath.isEmpty()) {
        return FileItem(pServices.publicKeyPath);
    }
    return Folders().resources.Child(QStringLiteral("qorv_pub.pem"));
}

bool CAdwareScanner::InstallInternalSigFile() {
    try {
        const FileItem shippedSignatures =
            Folders().resources.Child(QStringLiteral("signatures.xml"));
        const FileItem shippedSignature =
            Folders().resources.Child(QStringLiteral("signatures.sha1"));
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

bool CAdwareScanner::VerifySignatures() {
    try {
        const FileItem signatures = GetSignatureFile();
        const FileItem signature = GetSignatureSHA1File();
        const FileItem key = GetPublicKeyFile();
        if (!signatures || !signature || !key) {
            throw RuntimeException(0, QStringLiteral("file = nil"));
        }
        const ShellResult result = Shell::Run(
            QStringLiteral("openssl dgst -sha1 -verify ") + key.ShellPath() +
            QStringLiteral(" -signature ") + signature.ShellPath() + u' ' + signatures.ShellPath());
        return result.exitCode == 0;
    } catch (const CSignatureException& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.VerifySignatures")));
        throw;
    } catch (const std::exception& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.VerifySignatures")));
        return false;
    }
}

// Placeholder until the signature store issue lands: no server.
qint32 CAdwareScanner::GetCurrentSigVersion() {
    return -1;
}

bool CAdwareScanner::DownloadSignatureFile() {
    return false;
}

// Interim loading: install the shipped pair when either local file is missing, then verify and
// read it. The server part arrives with the signature store issue.
void CAdwareScanner::LoadSignatures() {
    try {
        const FileItem signatures = GetSignatureFile();
        const FileItem signature = GetSignatureSHA1File();
        if (!signatures || !signature) {
            MErrorLib::MErrRaiseException(QStringLiteral(
                "Unknown error accessing signature file in CAdwareScanner.LoadSignatures"));
        }
        if (!(signatures.Exists() && signature.Exists())) {
            InstallInternalSigFile();
        }
        ReadSignaturesFromFile();
    } catch (const CSignatureException& error) {
        Console::Write(ErrorLine(error, QStringLiteral("CAdwareScanner.LoadSignatures")));
        UI().ShowMessage(error.Message());
        UI().DisableScanning();
    }
}
