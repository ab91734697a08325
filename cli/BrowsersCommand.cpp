// SPDX-License-Identifier: GPL-3.0-or-later
// purgewell-cli browsers: what is installed in every browser of a home and its machine, as a
// person reads it or as JSON: each browser's profiles with the addresses they open, every copy of
// every extension (where it lives and how it got there), and the policies that force addresses.
#include "cli/CliOutput.h"
#include "cli/Commands.h"
#include "extensions/BrowserInventory.h"
#include "logging/RuntimeException.h"
#include "platform/Browsers.h"
#include "platform/Text.h"

#include <QDir>

namespace {
// The browsers in the order of the browser table, each once, that the inventory has anything of.
QStringList BrowserNames(const BrowserInventory& inventory) {
    // Every browser named by a profile, an extension or a policy, with repeats; repeats do no harm
    // because only membership is asked below.
    QStringList present;
    for (const InventoryProfile& profile : inventory.Profiles()) {
        present << profile.browser;
    }
    for (const InventoryExtension& extension : inventory.Extensions()) {
        present << extension.browser;
    }
    for (const InventoryPolicy& policy : inventory.Policies()) {
        present << policy.browser;
    }
    QStringList names;
    // The order is that of the Mac browser table, and each table entry is added at most once; a
    // name found in the inventory but missing from that table is not listed.
    for (const Browsers::Browser& browser : Browsers::Table(Browsers::System::Mac)) {
        if (present.contains(browser.name)) {
            names << browser.name;
        }
    }
    return names;
}

// Each address becomes one object with its setting, address and source file; no addresses give an
// empty array.
Json AddressesJson(const std::vector<BrowserAddress>& addresses) {
    Json list = Json::array();
    for (const BrowserAddress& address : addresses) {
        list.push_back({{"setting", JsonValue(address.SettingName())},
                        {"address", JsonValue(address.address)},
                        {"file", JsonValue(address.source.file)}});
    }
    return list;
}

// Filters the three inventory lists by browser name. A browser with no profiles, extensions or
// policies of its own gets empty arrays rather than missing keys.
Json BrowserJson(const BrowserInventory& inventory, const QString& browser) {
    Json profiles = Json::array();
    for (const InventoryProfile& profile : inventory.Profiles()) {
        if (profile.browser == browser) {
            profiles.push_back({{"name", JsonValue(profile.name)},
                                {"folder", JsonValue(profile.folder.NativePath())},
                                {"addresses", AddressesJson(profile.addresses)}});
        }
    }
    Json extensions = Json::array();
    for (const InventoryExtension& extension : inventory.Extensions()) {
        if (extension.browser == browser) {
            extensions.push_back({{"id", JsonValue(extension.Id())},
                                  {"name", JsonValue(extension.Name())},
                                  {"version", JsonValue(extension.Version())},
                                  {"profile", JsonValue(extension.profile)},
                                  {"place", JsonValue(extension.place)},
                                  {"installed", JsonValue(InstallKindName(extension.how))}});
        }
    }
    Json policies = Json::array();
    for (const InventoryPolicy& policy : inventory.Policies()) {
        if (policy.browser == browser) {
            policies.push_back({{"file", JsonValue(policy.file.NativePath())},
                                {"addresses", AddressesJson(policy.addresses)}});
        }
    }
    return {{"name", JsonValue(browser)},
            {"profiles", profiles},
            {"extensions", extensions},
            {"policies", policies}};
}

// Eight spaces of indent place each address under the four-space profile or policy line that
// precedes it; only the address is escaped, not the setting name.
QString AddressesText(const std::vector<BrowserAddress>& addresses) {
    QString text;
    for (const BrowserAddress& address : addresses) {
        text += QStringLiteral("        %1: %2\n")
                    .arg(address.SettingName(), Text::EscapeControls(address.address));
    }
    return text;
}

QString BrowserText(const BrowserInventory& inventory, const QString& browser) {
    QString text = browser + u'\n';
    for (const InventoryProfile& profile : inventory.Profiles()) {
        if (profile.browser == browser) {
            // A profile without a name is written as "(the only one)".
            text += QStringLiteral("    Profile %1: %2\n")
                        .arg(profile.name.isEmpty() ? QStringLiteral("(the only one)")
                                                    : Text::EscapeControls(profile.name),
                             Text::EscapeControls(profile.folder.NativePath()));
            text += AddressesText(profile.addresses);
        }
    }
    for (const InventoryExtension& extension : inventory.Extensions()) {
        if (extension.browser != browser) {
            continue;
        }
        const QString version = extension.Version();
        // For id abc, name Foo, version 1.0 and profile Default this gives `Extension abc "Foo"
        // 1.0, profile Default, <kind>` with the place on an indented second line. With no version
        // and no profile it shrinks to `Extension abc "Foo", <kind>`.
        text += QStringLiteral("    Extension %1 \"%2\"%3, %4%5\n        %6\n")
                    .arg(Text::EscapeControls(extension.Id()),
                         Text::EscapeControls(extension.Name()),
                         version.isEmpty() ? QString() : u' ' + Text::EscapeControls(version),
                         extension.profile.isEmpty()
                             ? QString()
                             : QStringLiteral("profile ") + Text::EscapeControls(extension.profile) +
                                   QStringLiteral(", "),
                         InstallKindName(extension.how), Text::EscapeControls(extension.place));
    }
    for (const InventoryPolicy& policy : inventory.Policies()) {
        // A policy that forces no address is left out of the text, though the JSON lists every
        // policy of the browser.
        if (policy.browser == browser && !policy.addresses.empty()) {
            text += QStringLiteral("    Policy %1\n").arg(Text::EscapeControls(policy.file.NativePath()));
            text += AddressesText(policy.addresses);
        }
    }
    return text;
}
} // namespace

QString BrowsersCommand::Summary() const {
    return QStringLiteral("List the browsers of the home and the machine: their profiles, the "
                          "addresses they open and every extension.");
}

QStringList BrowsersCommand::Options() const {
    return {QStringLiteral("--home"), QStringLiteral("--system-root"), QStringLiteral("--json")};
}

// `options` is a copy, so marking it read-only touches only this run's folders; the inventory is
// built once and serves both outputs.
int BrowsersCommand::Execute(CliOptions options) {
    options.readOnly = true;
    try {
        const BrowserInventory inventory(options.Folders());
        const QStringList browsers = BrowserNames(inventory);
        // JSON is printed even when no browser is found, as a `browsers` array that is empty.
        if (options.json) {
            Json list = Json::array();
            for (const QString& browser : browsers) {
                list.push_back(BrowserJson(inventory, browser));
            }
            Print(stdout, JsonLine({{"home", JsonValue(QDir::cleanPath(
                                                  options.Folders().home.NativePath()))},
                                    {"browsers", list}}));
            return 0;
        }
        if (browsers.isEmpty()) {
            Print(stdout, QStringLiteral("No browser found.\n"));
            return 0;
        }
        QStringList parts;
        for (const QString& browser : browsers) {
            parts << BrowserText(inventory, browser);
        }
        // Each part already ends with a line break, so joining on another one puts a blank line
        // between browsers.
        Print(stdout, parts.join(u'\n'));
        return 0;
    } catch (const std::exception& error) {
        // Any exception raised while building or printing the inventory ends the command through
        // `Fail` with the exception's message.
        return Fail(RuntimeExceptionExtensions::Message(error));
    }
}
