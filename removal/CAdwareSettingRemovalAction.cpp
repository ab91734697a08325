// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/CAdwareSettingRemovalAction.h"

#include "platform/Console.h"
#include "logging/RuntimeException.h"
#include "removal/RemovalContext.h"

#include <utility>

CAdwareSettingRemovalAction::CAdwareSettingRemovalAction(RemovalContext& context,
                                                         const QString& adwareName,
                                                         Setting setting)
    : CAdwareRemovalAction(context, adwareName), pSetting(std::move(setting)) {}

QString CAdwareSettingRemovalAction::Description() const {
    const bool isPolicy = pSetting.source.format == SettingSource::Format::ChromePolicyJson ||
                          pSetting.source.format == SettingSource::Format::ChromePolicyPlist ||
                          pSetting.source.format == SettingSource::Format::FirefoxPolicyJson;
    QString where = pSetting.browser;
    if (isPolicy) {
        where += QStringLiteral(" policy");
    } else if (!pSetting.profile.isEmpty()) {
        where += QStringLiteral(", profile ") + pSetting.profile;
    }
    // The value last: a list that has to shorten a long line keeps its ends in view.
    return QStringLiteral("%1, %2 in %3: %4")
        .arg(where, pSetting.what, pSetting.source.file, pSetting.value);
}

// Nothing changes here: the browser is noted so the removal run asks for it to quit (a browser
// writes its settings back when it quits), and the entry joins the settings the run resets.
void CAdwareSettingRemovalAction::Remove() {
    try {
        pContext.IsRemovingExtensionOf(pSetting.browser, true);
        pContext.AppendSettingToReset(
            pSetting.source, pSetting.written.isEmpty() ? pSetting.value : pSetting.written,
            Description());
    } catch (const std::exception& error) {
        Console::Write(RuntimeExceptionExtensions::ErrorLine(
            error, QStringLiteral("CAdwareSettingRemovalAction.Remove")));
    }
}
