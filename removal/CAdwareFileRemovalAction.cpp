#include "removal/CAdwareFileRemovalAction.h"

#include "logging/RuntimeException.h"
#include "platform/Console.h"
#include "platform/Text.h"
#include "scanner/CAdwareScanner.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

using RuntimeExceptionExtensions::ErrorLine;

namespace {
// The folder of the Firefox profile that path items "relativeTo ffprofile" live in: the last
// profile, in the folder's order, whose name ends in ".default". Empty when there is none.
QString FirefoxProfileFolder(const SpecialFolders& folders) {
    const FileItem profiles(folders.userLibrary.NativePath() +
                            QStringLiteral("/Application Support/Firefox/Profiles/"));
    QString profile;
    if (!profiles.Exists()) {
        return profile;
    }
    const int count = profiles.Count();
    for (int index = 1; index <= count; ++index) {
        const FileItem entry = profiles.Item(index);
        if (Text::EndsWith(entry.Name(), QStringLiteral(".default"))) {
            profile = entry.NativePath();
        }
    }
    return profile;
}

// File contents carry no declared encoding: text files are read as UTF-8, anything that is not
// valid UTF-8 (binaries, old Latin-1 scripts) byte for byte, so no byte is lost to the search.
QString DecodeContent(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes);
    }
    return text;
}
} // namespace

CAdwareFileRemovalAction::CAdwareFileRemovalAction(CAdwareScanner& scanner,
                                                   const QString& adwareName, const QString& path,
                                                   const QString& relativeTo,
                                                   const QString& havingContent)
    : CAdwareRemovalAction(scanner, adwareName) {
    try {
        QString base;
        if (Text::Same(relativeTo, QStringLiteral("home"))) {
            base = pScanner.Folders().home.NativePath();
        } else if (Text::Same(relativeTo, QStringLiteral("ffprofile"))) {
            base = FirefoxProfileFolder(pScanner.Folders());
        }
        // An item without a path would otherwise name its base folder itself (the whole home),
        // and a relative path without a base would depend on the working folder.
        if (path.isEmpty()) {
            pAdwareFile = FileItem();
        } else if (!relativeTo.isEmpty()) {
            if (!base.isEmpty()) {
                pAdwareFile = FileItem(base + u'/' + path);
            }
        } else if (path.startsWith(u'/')) {
            pAdwareFile = FileItem(path);
        }
        if (!pAdwareFile.Exists()) {
            pAdwareFile = FileItem();
        } else if (!havingContent.isEmpty() && !FileContainsPattern(pAdwareFile, havingContent)) {
            pAdwareFile = FileItem();
        }
    } catch (const std::exception&) {
        pAdwareFile = FileItem();
    }
}

QString CAdwareFileRemovalAction::Description() const {
    return pAdwareFile ? pAdwareFile.NativePath() : QStringLiteral("Error: file = nil");
}

bool CAdwareFileRemovalAction::FileContainsPattern(const FileItem& file, const QString& pattern) {
    try {
        if (!file || !file.Exists()) {
            return false;
        }
        if (pattern.isEmpty()) {
            return true;
        }
        QFile stream(file.NativePath());
        if (file.IsFolder() || !stream.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QString content = DecodeContent(stream.readAll());
        stream.close();
        const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
        if (!expression.isValid()) {
            throw RuntimeException(0, QStringLiteral("invalid pattern \"%1\": %2")
                                          .arg(pattern, expression.errorString()));
        }
        return expression.match(content).hasMatch();
    } catch (const std::exception& error) {
        Console::Write(
            ErrorLine(error, QStringLiteral("CAdwareFileRemovalAction.FileContainsPattern")));
        return false;
    }
}

// --- removal ----------------------------------------------------------------------------------
// Placeholder bodies until the removal issue lands.
void CAdwareFileRemovalAction::Remove() {}

QString CAdwareFileRemovalAction::GetDYLDInsertedLibraries() {
    return {};
}
