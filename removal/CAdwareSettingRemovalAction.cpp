// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/CAdwareSettingRemovalAction.h"

#include <utility>

CAdwareSettingRemovalAction::CAdwareSettingRemovalAction(const QString& adwareName,
                                                         Setting setting)
    : CAdwareRemovalAction(adwareName), pSetting(std::move(setting)) {}

// Only these three formats count as a policy. They get an EditPolicy step and a " policy" label in
// place of a profile; every other format is a profile or Safari setting that is reset.
bool CAdwareSettingRemovalAction::IsPolicy() const {
    return pSetting.source.format == SettingSource::Format::ChromePolicyJson ||
           pSetting.source.format == SettingSource::Format::ChromePolicyPlist ||
           pSetting.source.format == SettingSource::Format::FirefoxPolicyJson;
}

QString CAdwareSettingRemovalAction::Description() const {
    QString where = pSetting.browser;
    if (IsPolicy()) {
        where += QStringLiteral(" policy");
    } else if (!pSetting.profile.isEmpty()) {
        where += QStringLiteral(", profile ") + pSetting.profile;
    }
    // The value last: a list that has to shorten a long line keeps its ends in view.
    return QStringLiteral("%1, %2 in %3: %4")
        .arg(where, pSetting.what, pSetting.source.file, pSetting.value);
}

// The expected value is `written` when the scan kept one, so the reset compares against the exact
// text the file holds (for example "<id>;<update URL>") rather than the bare id.
std::vector<RemovalStep> CAdwareSettingRemovalAction::Steps() const {
    return {RemovalStep::Setting(
        IsPolicy() ? RemovalStep::Kind::EditPolicy : RemovalStep::Kind::ResetSetting,
        pSetting.browser, pSetting.source,
        pSetting.written.isEmpty() ? pSetting.value : pSetting.written, Description())};
}
