// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CBrowserExtension.h"

#include "content/ContentPatterns.h"
#include "content/FolderContents.h"
#include "extensions/ExtensionSupport.h"
#include "platform/ChildProcess.h"
#include "platform/Console.h"
#include "platform/RegularFile.h"
#include "platform/ScanCoverage.h"
#include "platform/ShellQuote.h"
#include "platform/Text.h"

#include <QHash>
#include <QRegularExpression>

using ExtensionSupport::RaisedIn;

namespace {
// A name pattern is compiled once and kept for the rest of the run: the same patterns are tried on
// every extension of every scan. The cache is emptied should a run ever see an unusual number.
const QRegularExpression& CompiledNamePattern(const QString& pattern) {
    static QHash<QString, QRegularExpression> cache;
    constexpr qsizetype kCacheLimit = 20000;
    auto found = cache.constFind(pattern);
    if (found != cache.constEnd()) {
        return *found;
    }
    if (cache.size() >= kCacheLimit) {
        cache.clear();
    }
    return *cache.insert(pattern,
                         QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption));
}

const QString kGrepFailed =
    QStringLiteral("Error in CBrowserExtension.FolderContainsPattern: grep returned error code 2");
} // namespace

QString InstallKindName(InstallKind kind) {
    switch (kind) {
    case InstallKind::ProfileFolder:
        return QStringLiteral("profile folder");
    case InstallKind::ExternalJson:
        return QStringLiteral("external JSON");
    case InstallKind::ExternalCrx:
        return QStringLiteral("external CRX");
    case InstallKind::MachineFolder:
        return QStringLiteral("machine-wide folder");
    case InstallKind::Policy:
        return QStringLiteral("policy");
    case InstallKind::Sideloaded:
        return QStringLiteral("sideloaded");
    case InstallKind::Application:
        return QStringLiteral("application");
    }
    return {};
}

CBrowserExtension::CBrowserExtension(const FileItem& extFile, const SpecialFolders& folders)
    : pExtFile(extFile), pFolders(folders) {}

CBrowserExtension::~CBrowserExtension() = default;

QString CBrowserExtension::GetName() {
    if (pName.isEmpty()) {
        pName = pExtFile.Name();
    }
    return pName;
}

QString CBrowserExtension::GetId() {
    if (pId.isEmpty()) {
        pId = ReadId();
    }
    return pId;
}

QString CBrowserExtension::ReadId() {
    return pExtFile.Name();
}

QString CBrowserExtension::GetVersion() {
    GetName();
    return pVersion;
}

bool CBrowserExtension::MatchesSignature(const QString& namePattern,
                                         const QString& contentPattern) {
    pLastTestCut = false;
    if (contentPattern.isEmpty()) {
        return NameMatchesPattern(namePattern);
    }
    if (namePattern.isEmpty()) {
        return ContentsMatchPattern(contentPattern);
    }
    return NameMatchesPattern(namePattern) && ContentsMatchPattern(contentPattern);
}

void CBrowserExtension::UseContentPatterns(std::shared_ptr<const ContentPatterns> patterns) {
    if (pPatterns != patterns) {
        pPatterns = std::move(patterns);
        pMatches.reset();
    }
}

void CBrowserExtension::Unpack() {
    if (IsUnpacked()) {
        return;
    }
    // The first reading of a packed file also searches it when the scan's patterns are known, so
    // its bytes are read once for the name and every content item.
    std::optional<ContentSearch> search;
    if (pPatterns && !pMatches) {
        search.emplace(*pPatterns, Confirmer(*pPatterns));
    }
    pSearchDuringRead = search ? &*search : nullptr;
    ExtractExtension();
    pSearchDuringRead = nullptr;
    if (search && pUnpacked && pUnpacked->readable) {
        pMatches = search->Matches();
        NoteCut(*pMatches);
    }
    // A packed file that could not be read is tried again, with its messages, when next needed.
    if (pUnpacked && !pUnpacked->readable) {
        pUnpacked.reset();
    }
}

const ExtensionFiles* CBrowserExtension::Files() {
    if (pFiles) {
        return pFiles.get();
    }
    if (pExtFile.IsFolder()) {
        pFiles = std::make_unique<FolderFiles>(pExtFile);
    } else {
        Unpack();
        if (!pUnpacked || !pUnpacked->readable) {
            return nullptr;
        }
        pFiles = std::make_unique<ArchiveFiles>(pExtFile.Name(), *pUnpacked);
    }
    return pFiles.get();
}

bool CBrowserExtension::ContentsMatchPattern(const QString&) {
    return false;
}

bool CBrowserExtension::NameMatchesPattern(const QString& pattern) {
    try {
        const QRegularExpression& re = CompiledNamePattern(pattern);
        if (!re.isValid()) {
            throw RegExException(
                0, QStringLiteral("%1 at offset %2 of the pattern %3")
                       .arg(re.errorString(), QString::number(re.patternErrorOffset()), pattern));
        }
        // A name dressed to look like another (a zero-width space, a no-break space, a Cyrillic
        // "е") matches as the name it passes for; the finding still shows it as written.
        const QString name = GetName();
        return re.match(name).hasMatch() || re.match(Text::Skeleton(name)).hasMatch();
    } catch (const std::exception& error) {
        Console::Write(RaisedIn(error, QStringLiteral("CBrowserExtension.NameMatchesPattern")));
        return false;
    }
}

void CBrowserExtension::ReadArchive(const FileItem& packedFile, qint64 offset,
                                    ArchiveContents::Format format, const QString& place) {
    // Only a regular file, opened once: a device or a pipe named by a JSON file could be endless.
    RegularFile stream(packedFile.NativePath(), RegularFile::kContentCap);
    if (!stream.IsOpen()) {
        if (stream.Skipped() && ScanCoverage::Current()) {
            ScanCoverage::NotFullySearched(packedFile.NativePath(), stream.Error());
        }
        pUnpacked = ArchiveContents();
        return;
    }
    QByteArray bytes;
    while (!stream.AtEnd()) {
        const QByteArray piece = stream.Read(1024 * 1024);
        if (piece.isEmpty()) {
            break;
        }
        bytes += piece;
    }
    // The archive starts at the offset (after a CRX header); read in place, not copied.
    const qsizetype start = qMin(offset, bytes.size());
    const QByteArray archive =
        QByteArray::fromRawData(bytes.constData() + start, bytes.size() - start);
    pUnpacked = ArchiveContents::Read(archive, format, pSearchDuringRead);
    if (pUnpacked->readable && pUnpacked->damaged) {
        // Damaged entries (an encrypted one, a truncated one, one past the size bound) are skipped;
        // what could be read is still the extension.
        Console::Write(QStringLiteral("Warning in %1: the archive reader skipped damaged entries "
                                      "of %2; what it read is searched")
                           .arg(place, pExtFile.Name()));
    }
}

bool CBrowserExtension::FolderOrUnpackedArchiveContains(const QString& pattern,
                                                        const QString& className) {
    try {
        if (pExtFile.IsFolder()) {
            return pattern.isEmpty() || SearchFor(pattern);
        }
        Unpack();
        if (pUnpacked && pUnpacked->readable) {
            return pattern.isEmpty() || SearchFor(pattern);
        }
        Console::Write(QStringLiteral("Error in ") + className +
                       QStringLiteral(".ContentsMatchPattern: pExtractedFiles = nil"));
        return false;
    } catch (const std::exception& error) {
        Console::Write(RaisedIn(error, className + QStringLiteral(".ContentsMatchPattern")));
        return false;
    }
}

bool CBrowserExtension::SearchFor(const QString& pattern) {
    if (pPatterns && pPatterns->IndexOf(pattern) >= 0) {
        return Answer(*pPatterns, pPatterns->IndexOf(pattern), ScanMatches());
    }
    // A pattern the scan did not announce is searched on its own.
    const ContentPatterns single(QStringList{pattern}, ContentPatterns::BackReferences::Leave);
    if (!single.Pattern(0).IsValid()) {
        Console::Write(kGrepFailed);
        return false;
    }
    ContentSearch search(single, Confirmer(single));
    SearchFiles(search);
    ContentMatches matches = search.Matches();
    NoteCut(matches);
    return Answer(single, 0, matches);
}

bool CBrowserExtension::Answer(const ContentPatterns& patterns, int index,
                               ContentMatches& matches) {
    if (!patterns.Pattern(index).IsValid()) {
        Console::Write(kGrepFailed);
        return false;
    }
    const auto pending = matches.candidates.find(index);
    if (pending != matches.candidates.end()) {
        const std::optional<bool> confirmed = ConfirmByGrep(patterns.Text(index), pending->second);
        matches.candidates.erase(pending);
        matches.matched[static_cast<size_t>(index)] = confirmed.value_or(false);
        if (!confirmed) {
            // grep said what went wrong; its answer stands for the whole search, as it did when
            // grep read the files itself.
            return false;
        }
    }
    const bool matched = matches.matched[static_cast<size_t>(index)];
    pLastTestCut = !matched && matches.cut;
    if (!matched && matches.readError) {
        Console::Write(kGrepFailed);
    }
    return matched;
}

ContentMatches& CBrowserExtension::ScanMatches() {
    if (!pMatches) {
        ContentSearch search(*pPatterns, Confirmer(*pPatterns));
        SearchFiles(search);
        pMatches = search.Matches();
        NoteCut(*pMatches);
    }
    return *pMatches;
}

CandidateConfirmation CBrowserExtension::Confirmer(const ContentPatterns& patterns) {
    return [&patterns](int index, const std::string& lines) {
        return ConfirmByGrep(patterns.Text(index), lines).value_or(false);
    };
}

std::optional<bool> CBrowserExtension::ConfirmByGrep(const QString& pattern,
                                                     const std::string& lines) {
    // Back-references can make a line take hours: grep reads the lines that may match, under
    // the command time limit, and is ended should it pass it. The pattern is one argument
    // whatever it holds, and "-e" keeps one that begins with a dash from being read as an option.
    ChildProcess::Options options;
    options.arguments = {QStringLiteral("-E"), QStringLiteral("-i"), QStringLiteral("-q"),
                         QStringLiteral("-e"), pattern};
    options.standardInput = QByteArray(lines.data(), static_cast<qsizetype>(lines.size()));
    const ChildProcess::Result result = ChildProcess::Run(
        QStringLiteral("grep"), options, QStringLiteral("grep -E -i -q -e ") + ShellQuote(pattern));
    if (result.exitCode == 0 || result.exitCode == 1) {
        return result.exitCode == 0;
    }
    Console::Write(
        QStringLiteral(
            "Error in CBrowserExtension.FolderContainsPattern: grep returned error code ") +
        QString::number(result.exitCode));
    return std::nullopt;
}

void CBrowserExtension::NoteCut(const ContentMatches& matches) const {
    if (matches.cut) {
        ScanCoverage::NotFullySearched(pExtFile.NativePath(), matches.cutReason);
    }
}

void CBrowserExtension::SearchFiles(ContentSearch& search) {
    if (pExtFile.IsFolder()) {
        FolderContents::Search(pExtFile.NativePath(), search);
        return;
    }
    // The packed file is read again, this time with the search.
    pUnpacked.reset();
    pSearchDuringRead = &search;
    ExtractExtension();
    pSearchDuringRead = nullptr;
}
