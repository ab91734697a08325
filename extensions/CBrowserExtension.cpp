// SPDX-License-Identifier: GPL-3.0-or-later
#include "extensions/CBrowserExtension.h"

#include "content/ContentPatterns.h"
#include "content/FolderContents.h"
#include "extensions/ExtensionSupport.h"
#include "platform/Console.h"
#include "platform/RegularFile.h"
#include "platform/Shell.h"
#include "platform/ShellQuote.h"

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

CBrowserExtension::CBrowserExtension(const FileItem& extFile, const SpecialFolders& folders)
    : pExtFile(extFile), pFolders(folders) {}

CBrowserExtension::~CBrowserExtension() = default;

QString CBrowserExtension::GetName() {
    if (pName.isEmpty()) {
        pName = pExtFile.Name();
    }
    return pName;
}

bool CBrowserExtension::MatchesSignature(const QString& namePattern,
                                         const QString& contentPattern) {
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
        search.emplace(*pPatterns);
    }
    pSearchDuringRead = search ? &*search : nullptr;
    ExtractExtension();
    pSearchDuringRead = nullptr;
    if (search && pUnpacked && pUnpacked->readable) {
        pMatches = search->Matches();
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
        return re.match(GetName()).hasMatch();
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
    const QByteArray archive = offset > 0 ? bytes.mid(qMin(offset, bytes.size())) : bytes;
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
    const int index = pPatterns ? pPatterns->IndexOf(pattern) : -1;
    if (index < 0 || pPatterns->IsLeftOut(index)) {
        // A pattern the scan did not announce is searched on its own.
        const ContentPatterns single(QStringList{pattern});
        if (!single.Pattern(0).IsValid()) {
            Console::Write(kGrepFailed);
            return false;
        }
        if (single.Pattern(0).HasBackReference() && pExtFile.IsFolder()) {
            return GrepFolder(pattern);
        }
        ContentSearch search(single);
        SearchFiles(search);
        const ContentMatches& matches = search.Matches();
        if (!matches.matched[0] && matches.readError) {
            Console::Write(kGrepFailed);
        }
        return matches.matched[0];
    }
    if (!pPatterns->Pattern(index).IsValid()) {
        Console::Write(kGrepFailed);
        return false;
    }
    const ContentMatches& matches = ScanMatches();
    const bool matched = matches.matched[static_cast<size_t>(index)];
    if (!matched && matches.readError) {
        Console::Write(kGrepFailed);
    }
    return matched;
}

const ContentMatches& CBrowserExtension::ScanMatches() {
    if (!pMatches) {
        ContentSearch search(*pPatterns);
        SearchFiles(search);
        pMatches = search.Matches();
    }
    return *pMatches;
}

bool CBrowserExtension::GrepFolder(const QString& pattern) {
    // The pattern is one shell word whatever it holds (a single quote included), and "-e" keeps a
    // pattern that begins with a dash from being read as an option. grep runs under the command
    // time limit, which a back-reference on a crafted line could otherwise exceed by hours.
    const ShellResult result = Shell::Run(QStringLiteral("egrep -ri -e ") + ShellQuote(pattern) +
                                          u' ' + pExtFile.ShellPath());
    if (result.exitCode == 0) {
        return true;
    }
    if (result.exitCode != 1) {
        Console::Write(
            QStringLiteral(
                "Error in CBrowserExtension.FolderContainsPattern: grep returned error code ") +
            QString::number(result.exitCode));
    }
    return false;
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
