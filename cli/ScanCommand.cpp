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
#include "scanner/ScanProgress.h"

#include <QFileInfo>
#include <cstdio>

namespace {
using Groups = std::vector<std::shared_ptr<CAdwareDetectionGroup>>;

// What the scan could not look at: [{"path", "reason"}] of one kind.
Json GapsJson(const ScanResult& scan, ScanCoverage::GapKind kind) {
    Json gaps = Json::array();
    for (const ScanCoverage::Gap& gap : scan.gaps) {
        if (gap.kind == kind) {
            gaps.push_back({{"path", JsonValue(gap.path)}, {"reason", JsonValue(gap.reason)}});
        }
    }
    return gaps;
}

// One object: the signatures' version and the families found, each with its findings; a partial
// scan adds "partial": true, what it could not read and what it did not fully search.
Json AsJson(const ScanResult& scan) {
    const qint32 version = scan.signaturesVersion;
    const Groups& groups = scan.groups;
    Json families = Json::array();
    for (const auto& group : groups) {
        Json findings = Json::array();
        for (int i = 0; i < group->AdwareCount(); ++i) {
            const auto action = group->Adware(i);
            Json finding = {{"kind", JsonValue(CAdwareRemovalAction::KindName(action->kind()))},
                            {"description", JsonValue(action->Description())},
                            {"optional", action->IsOptional()}};
            // Only where it applies, so the output of an ordinary scan stays as it was.
            if (action->NeedsReview()) {
                finding["review"] = true;
            }
            findings.push_back(std::move(finding));
        }
        families.push_back({{"name", JsonValue(group->AdwareName())},
                            {"damagesFirefox", group->DamagesFirefox()},
                            {"findings", findings}});
    }
    Json object = {{"signaturesVersion", version}, {"families", families}};
    if (scan.partial) {
        object["partial"] = true;
        object["couldNotRead"] = GapsJson(scan, ScanCoverage::GapKind::CouldNotRead);
        object["notFullySearched"] = GapsJson(scan, ScanCoverage::GapKind::NotFullySearched);
    }
    return object;
}


// The lines of what the scan could not look at, each as the console and the scan log tell it.
QString GapsText(const ScanResult& scan) {
    if (!scan.partial) {
        return {};
    }
    QString text = QStringLiteral("\nThe scan is partial:\n");
    for (const ScanCoverage::Gap& gap : scan.gaps) {
        text += QStringLiteral("    ") + gap.Line() + u'\n';
    }
    return text;
}

// Names and paths in the text output come from the disk and the signatures: each is shown on one
// line, its control characters written out.
QString AsText(const QString& home, const ScanResult& scan) {
    const Groups& groups = scan.groups;
    QString text = QStringLiteral("Scanned %1 with adware signatures version %2.\n\n")
                       .arg(Text::EscapeControls(home), QString::number(scan.signaturesVersion));
    if (groups.empty()) {
        return text + QStringLiteral("No adware found.\n") + GapsText(scan);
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
                    (action->NeedsReview() ? QStringLiteral("[review] ") : QString()) +
                    Text::EscapeControls(action->Description()) + u'\n';
            ++findings;
        }
    }
    const auto count = static_cast<int>(groups.size());
    return text + GapsText(scan) + QStringLiteral("\nFound %1 adware %2 (%3 %4).\n")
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

namespace {
// 0 clean, 1 found; a scan that found nothing but could not look at everything is not clean,
// and ends as an error does (2).
int ScanStatus(const ScanResult& scan) {
    if (!scan.groups.empty()) {
        return 1;
    }
    return scan.partial ? 2 : 0;
}
} // namespace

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
    Session& core = session.Core();
    // Signatures that failed to verify or read disable scanning; the reason was already shown.
    if (session.UI().ScanningDisabled()) {
        return 2;
    }
    ScanResult scan;
    try {
        ProgressWindowScanProgress progress(session.UI());
        scan = core.Scan(&progress);
    } catch (const std::exception& error) {
        return Fail(RuntimeExceptionExtensions::Message(error));
    }
    if (!scan.logProblem.isEmpty()) {
        session.UI().ShowMessage(scan.logProblem);
    }
    if (!scan.completed) {
        session.UI().ShowMessage(scan.error);
        return 2;
    }
    const Groups& groups = scan.groups;
    const QString home = session.Folders().home.NativePath();
    if (!options.remove || groups.empty()) {
        Print(stdout, options.json ? JsonLine(AsJson(scan))
                                   : AsText(home, scan));
        return ScanStatus(scan);
    }
    if (options.json) {
        // One object: the scan's, with the removal as its last member.
        const CliRemovalResult removal = RemoveFindings(session, groups, options.yes);
        Json object = AsJson(scan);
        object["removal"] = removal.ToJson();
        Print(stdout, JsonLine(object));
        return removal.ExitStatus();
    }
    Print(stdout, AsText(home, scan) + u'\n');
    const CliRemovalResult removal = RemoveFindings(session, groups, options.yes);
    removal.Print(stdout);
    return removal.ExitStatus();
}
