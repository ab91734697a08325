// SPDX-License-Identifier: GPL-3.0-or-later
// A packed extension read in memory: a ZIP archive (.crx after its header, .xpi) and any other
// archive (.safariextz), searched for content patterns while it is read, then listed as the
// extension classes list it.
#include "FuzzInput.h"
#include "content/ArchiveContents.h"
#include "content/ContentSearch.h"
#include "extensions/ExtensionFiles.h"
#include "platform/Console.h"

namespace {

const ContentPatterns& Patterns() {
    // A literal, an alternation and a back-reference: each takes another way through the search.
    static const ContentPatterns patterns({QStringLiteral("chrome\\.webRequest"),
                                           QStringLiteral("(eval|atob)\\("),
                                           QStringLiteral("([a-z])\\1x")});
    return patterns;
}

// What the header promises of every path: nothing that climbs out or starts at the root.
void CheckPaths(const ArchiveContents& contents) {
    for (const QString& path : contents.paths) {
        if (path.isEmpty() || path.startsWith(u'/') || path.split(u'/').contains(QStringLiteral(".."))) {
            FuzzInput::Broken("an archive path is empty, absolute or climbs with \"..\"");
        }
    }
}

void Read(const QByteArray& bytes, ArchiveContents::Format format) {
    ContentSearch search(Patterns());
    const ArchiveContents contents = ArchiveContents::Read(bytes, format, &search);
    CheckPaths(contents);
    const ArchiveFiles files(QStringLiteral("fuzz.zip"), contents);
    files.Folders(QString());
    for (const QString& path : contents.paths) {
        files.Exists(path);
        files.Read(path);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ConsoleCapture console;
    const QByteArray bytes = FuzzInput::Bytes(data, size);
    Read(bytes, ArchiveContents::Format::Zip);
    Read(bytes, ArchiveContents::Format::Any);
    return 0;
}
