// SPDX-License-Identifier: GPL-3.0-or-later
// purgewell-cli scan: the application's start-up and scan over a home folder, with the findings
// printed grouped by family instead of shown in the detection window.
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/Commands.h"
#include "cli/RemoveFindings.h"
#include "logging/RuntimeException.h"
#include "platform/Console.h"
#include "platform/Text.h"
#include "removal/CAdwareRemovalAction.h"
#include "scanner/CAdwareDetectionGroup.h"
#include "scanner/CAdwareScanner.h"

#include <QFileInfo>
#include <cstdio>

namespace {
using Groups = std::vector<std::shared_ptr<CAdwareDetectionGroup>>;

QString Kind(const CAdwareRemovalAction& action) {
    switch (action.kind()) {
    case CAdwareRemovalAction::Kind::Login:
        return QStringLiteral("login");
    case CAdwareRemovalAction::Kind::Extension:
        return QStringLiteral("extension");
    case CAdwareRemovalAction::Kind::Setting:
        return QStringLiteral("setting");
    case CAdwareRemovalAction::Kind::File:
        break;
    }
    return QStringLiteral("file");
}

// One object: the signatures' version and the families found, each with its findings.
Json AsJson(qint32 version, const Groups& groups) {
    Json families = Json::array();
    for (const auto& group : groups) {
        Json findings = Json::array();
        for (int i = 0; i < group->AdwareCount(); ++i) {
            const auto action = group->Adware(i);
            findings.push_back({{"kind", JsonValue(Kind(*action))},
                                {"description", JsonValue(action->Description())},
                                {"optional", action->IsOptional()}});
        }
        families.push_back({{"name", JsonValue(group->AdwareName())},
                            {"damagesFirefox", group->DamagesFirefox()},
                            {"findings", findings}});
    }
    return {{"signaturesVersion", version}, {"families", families}};
}

// Names and paths in the text output come from the disk and the signatures: each is shown on one
// line, its control characters written out.
QString AsText(const QString& home, qint32 version, const Groups& groups) {
    QString text = QStringLiteral("Scanned %1 with adware signatures version %2.\n\n")
                       .arg(Text::EscapeControls(home), QString::number(version));
    if (groups.empty()) {
        return text + QStringLiteral("No adware found.\n");
    }
    int findings = 0;
    for (const auto& group : groups) {
        text += group->AdwareName().isEmpty() ? QStringLiteral("(unnamed family)")
                                              : Text::EscapeControls(group->AdwareName());
        text +=
            group->DamagesFirefox() ? QStringLiteral(" (damages Firefox)\n") : QStringLiteral("\n");
        for (int i = 0; i < group->AdwareCount(); ++i) {
            const auto action = group->Adware(i);
            text += QStringLiteral("    ") +
                    (action->IsOptional() ? QStringLiteral("[optional] ") : QString()) +
                    Text::EscapeControls(action->Description()) + u'\n';
            ++findings;
        }
    }
    const auto count = static_cast<int>(groups.size());
    return text + QStringLiteral("\nFound %1 adware %2 (%3 %4).\n")
                      .arg(QString::number(count),
                           count == 1 ? QStringLiteral("family") : QStringLiteral("families"),
                           QString::number(findings),
                           findings == 1 ? QStringLiteral("item") : QStringLiteral("items"));
}
} // namespace

QString ScanCommand::Summary() const {
    return QStringLiteral("Scans a home folder for adware, and removes it with --remove.");
}

QStringList ScanCommand::Options() const {
    return {QStringLiteral("--home"),       QStringLiteral("--system-root"),
            QStringLiteral("--public-key"), QStringLiteral("--offline"),
            QStringLiteral("--json"),       QStringLiteral("--remove"),
            QStringLiteral("--yes")};
}

int ScanCommand::Execute(CliOptions options) {
    if (!options.positional.isEmpty()) {
        return Fail(QStringLiteral("unexpected argument \"%1\"").arg(options.positional.first()));
    }
    if (options.yes && !options.remove) {
        return Fail(QStringLiteral("--yes only goes with --remove"));
    }
    if (!options.publicKey.isEmpty() && !QFileInfo(options.publicKey).isFile()) {
        return Fail(QStringLiteral("the public key \"%1\" does not exist").arg(options.publicKey));
    }
    // Standard error is for what the application would show the user; the console lines of the
    // scan go to the system log only.
    Console::SetEchoToStandardError(false);

    CliSession session(options);
    CAdwareScanner& scanner = session.Scanner();
    // Signatures that failed to verify or read disable scanning; the reason was already shown.
    if (session.UI().ScanningDisabled()) {
        return 2;
    }
    ScanResult scan;
    try {
        scan = scanner.Scan();
    } catch (const std::exception& error) {
        return Fail(RuntimeExceptionExtensions::Message(error));
    }
    // An error during the scan has been shown already.
    if (!scan.completed) {
        return 2;
    }
    const Groups& groups = scan.groups;
    const qint32 version = scan.signaturesVersion;
    if (!options.remove || groups.empty()) {
        Print(stdout, options.json ? JsonLine(AsJson(version, groups))
                                   : AsText(session.Folders().home.NativePath(), version, groups));
        return groups.empty() ? 0 : 1;
    }
    if (options.json) {
        // One object: the scan's, with the removal as its last member.
        const CliRemovalResult removal = RemoveFindings(session, groups, options.yes);
        Json object = AsJson(version, groups);
        object["removal"] = removal.ToJson();
        Print(stdout, JsonLine(object));
        return removal.ExitStatus();
    }
    Print(stdout, AsText(session.Folders().home.NativePath(), version, groups) + u'\n');
    const CliRemovalResult removal = RemoveFindings(session, groups, options.yes);
    removal.Print(stdout);
    return removal.ExitStatus();
}
