// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/RemovalPlan.h"

#include "removal/CAdwareRemovalAction.h"

RemovalStep RemovalStep::Move(const QString& path, const FileIdentity& seen) {
    RemovalStep step;
    step.kind = Kind::MoveItem;
    step.path = path;
    step.seen = seen;
    return step;
}

RemovalStep RemovalStep::Extension(const QString& browser, const QString& path,
                                   const FileIdentity& seen) {
    // Builds on Move so `path` and `seen` are set the same way, then overwrites the kind and adds
    // the browser.
    RemovalStep step = Move(path, seen);
    step.kind = Kind::RemoveExtension;
    step.browser = browser;
    return step;
}

RemovalStep RemovalStep::Setting(Kind kind, const QString& browser, const SettingSource& source,
                                 const QString& expected, const QString& description) {
    // Leaves `path`, `seen` and `name` at their defaults; the caller's kind is taken as given,
    // without checking that it is ResetSetting or EditPolicy.
    RemovalStep step;
    step.kind = kind;
    step.browser = browser;
    step.source = source;
    step.expected = expected;
    step.description = description;
    return step;
}

StepOutcome StepOutcome::Of(Kind kind, const QString& text) {
    StepOutcome outcome;
    outcome.kind = kind;
    // Only Moved and Done put the text in `to`; every other kind puts it in `reason`, so
    // Of(Kind::Refused, "busy") leaves `to` empty.
    if (kind == Kind::Moved || kind == Kind::Done) {
        outcome.to = text;
    } else {
        outcome.reason = text;
    }
    return outcome;
}

RemovalPlan RemovalPlan::Of(const std::vector<std::shared_ptr<CAdwareRemovalAction>>& chosen) {
    RemovalPlan plan;
    for (const std::shared_ptr<CAdwareRemovalAction>& finding : chosen) {
        if (finding) {
            // Findings keep the order of `chosen`; if Steps() throws, the partly built plan is
            // dropped and the exception reaches the caller.
            plan.findings.push_back({finding->Description(), finding->Steps()});
        }
    }
    return plan;
}
