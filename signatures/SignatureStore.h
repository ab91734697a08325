// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"
#include "platform/SpecialFolders.h"
#include "signatures/SignaturePairStore.h"
#include "signatures/SignatureUpdateResult.h"

#include <QString>
#include <memory>
#include <pugixml.hpp>

class CSignatureException;
class NetworkAccess;
class ProgressReporter;
class UserInterface;

// The signatures of one home: the local pair in the application's folder, the shipped pair in
// Resources, verification against the public key, the update from the product server, and the
// document read from the pair in use.
class SignatureStore {
public:
    // How the store reaches the signature server and checks what it reads.
    struct Settings {
        // The public key that signatures must verify against; empty: "qorv_pub.pem" in Resources.
        QString publicKeyPath;
        // Skip the signature server: use the local (or shipped) signatures as they are.
        bool offline = false;
        // How long an update waits for another Purgewell working on the same home.
        int lockTimeoutSeconds = 30;
        // Hears each step of a replacement of the local signature pair.
        SignaturePairStore::StepHook pairStoreHook;
    };

    // The host keeps `ui` and `network` (null: no server) alive as long as the store.
    SignatureStore(SpecialFolders folders, UserInterface& ui, NetworkAccess* network,
                   Settings settings);

    // Reads the local pair (installing the shipped one where none is usable), then brings it up
    // to the server's version unless offline. Never raises for the expected failures: they are
    // told to the user, and scanning is disabled where nothing can be scanned with.
    SignatureUpdateResult LoadSignatures();
    // What the last LoadSignatures did.
    const SignatureUpdateResult& LastUpdate() const { return pLastUpdate; }
    bool VerifySignatures();
    // Verifies and reads the local pair; false when it is missing or does not parse (the
    // unparsable file is deleted).
    bool ReadSignaturesFromFile();

    std::shared_ptr<pugi::xml_document> GetSignatures() const { return pSignatures; }
    qint32 GetLoadedSigsVersion() const { return pLoadedSigVersion; }
    qint32 GetLoadedAdwareSigCount() const { return pLoadedAdwareSigCount; }

    FileItem GetSignatureFile();
    FileItem GetSignatureSHA1File();
    FileItem GetPublicKeyFile() const;
    // The document of a signature file, from bytes already verified; raises XmlException when they
    // are not XML. Everything the store reads goes through here.
    static std::shared_ptr<pugi::xml_document> ParseDocument(const QByteArray& bytes);
    // What a parsed document holds: its root's "version" and its families (the root's elements).
    struct DocumentSummary {
        qint32 version = 0;
        qint32 families = 0;
    };
    // Raises when the document has no root element or its version cannot be read.
    static DocumentSummary Summarize(const pugi::xml_document& document);
    // The "Signatures invalid!" text that a pair failing verification shows the user.
    static QString SignaturesInvalidMessage();

private:
    qint32 GetCurrentSigVersion();
    // Fetches the server's pair and makes it the local pair, but only when it verifies and its
    // root version is `announced` and above `local`; anything else is refused (false).
    // The verified bytes of the new signature file are left in `downloaded`.
    bool DownloadSignatureFile(qint32 announced, qint32 local, QByteArray& downloaded);
    bool InstallInternalSigFile();
    // Reads the pair shipped in Resources where it lies, for a home where no local pair can be
    // kept. False when the shipped pair is missing, fails verification or does not parse.
    bool ReadShippedSignatures();
    // The local pair and its safe replacement.
    SignaturePairStore PairStore() const;
    // Whether the sequence may go to the server: not offline, and the network is usable.
    bool CanReachServer();
    // Verifies `bytes`, read from the local signature file `file`, against the local signature.
    bool VerifyLocalSignatures(const FileItem& file, const QByteArray& bytes);
    // Reads the shipped pair once; true when it is there and verifies.
    bool ReadVerifiedShippedPair(QByteArray& document, QByteArray& signature);
    // Uses the shipped pair instead of the local one just read when it is newer, and makes it
    // the local pair unless `busy`.
    void TakeShippedWhenNewer(bool busy);
    // Puts the document in `bytes`, read from `file`, into the store; when it does not parse,
    // `file` is deleted if `deleteUnparsable`, and it gives false.
    bool ParseSignatures(const QByteArray& bytes, const FileItem& file, bool deleteUnparsable);
    // The steps of LoadSignatures. Reads the local pair, or the shipped one in its place; true
    // when signatures were read.
    bool ReadAvailableSignatures(const FileItem& signatures, const FileItem& signature, bool busy);
    // Asks the server for its version unless offline; true when a newer pair is to be fetched.
    bool NeedsDownload(ProgressReporter& progress, bool ok, bool offline, qint32& server,
                       qint32& local);
    // Fetches the server's pair and reads it; raises the signature error that says why not.
    void DownloadAndReadSignatures(ProgressReporter& progress, bool ok, bool offline, qint32 server,
                                   qint32 local);
    // Tells the user what a signature error means; rethrows the ones it does not know.
    void TellSignatureError(const CSignatureException& error);

    const SpecialFolders& Folders() const { return pFolders; }
    UserInterface& UI() const { return pUI; }

    SpecialFolders pFolders;
    UserInterface& pUI;
    NetworkAccess* pNetwork;
    Settings pSettings;
    std::shared_ptr<pugi::xml_document> pSignatures;
    qint32 pLoadedSigVersion = 0;
    qint32 pLoadedAdwareSigCount = 0;
    SignatureUpdateResult pLastUpdate;
};
