// SPDX-License-Identifier: GPL-3.0-or-later
// Turning the items of the signature document into findings.
#include "scanner/CAdwareScanner.h"

#include "extensions/BrowserInventory.h"
#include "logging/MErrorLib.h"
#include "platform/Console.h"
#include "platform/PathGlob.h"
#include "platform/Text.h"
#include "removal/CAdwareExtensionRemovalAction.h"
#include "removal/CAdwareFileRemovalAction.h"
#include "removal/CAdwareLoginRemovalAction.h"
#include "removal/CAdwareSettingRemovalAction.h"

#include <QRegularExpression>

using RuntimeExceptionExtensions::ErrorLine;
using RuntimeExceptionExtensions::Message;
using RuntimeExceptionExtensions::Number;
using RuntimeExceptionExtensions::Type;

namespace {
using Findings = std::vector<std::shared_ptr<CAdwareRemovalAction>>;

// Attribute names are looked up exactly as spelled; a missing attribute reads as empty text.
QString Attribute(const pugi::xml_node& node, const char* name) {
    return QString::fromUtf8(node.attribute(name).value());
}

// Only text that Text::Same takes as equal to "true" sets a flag. A missing attribute reads as
// empty text, so it gives false.
bool IsTrue(const pugi::xml_node& node, const char* name) {
    return Text::Same(Attribute(node, name), QStringLiteral("true"));
}

// This runs only on actions that passed the Exists() filter in ParseAdwareItemNodes, so only kept
// findings carry the item's flags. The "quit" attribute is passed on as text, which is empty when
// it is absent.
void ReadFlags(const pugi::xml_node& node, CAdwareRemovalAction& action) {
    action.CheckLaunchd(IsTrue(node, "checklaunchd"));
    action.IsOptional(IsTrue(node, "optional"));
    action.NeedsRestart(IsTrue(node, "restart"));
    action.NeedsUnloading(IsTrue(node, "unload"));
    action.QuitProcess(Attribute(node, "quit"));
}

// "Google Chrome, profile Default, profile folder: " before a copy's place.
QString CopyLabel(const InventoryExtension& copy) {
    QString label = copy.browser;
    // With no profile the part is left out, so the label reads as the browser, a comma, then the
    // install kind name.
    if (!copy.profile.isEmpty()) {
        label += QStringLiteral(", profile ") + copy.profile;
    }
    return label + QStringLiteral(", ") + InstallKindName(copy.how);
}
} // namespace

// Returns the first present finding of the item, or nullptr when there is none. Any further
// findings from the same item are dropped, so multi-match types such as extId or path keep only
// one result here.
std::shared_ptr<CAdwareRemovalAction>
CAdwareScanner::ParseAdwareItemNode(const pugi::xml_node& node, const QString& adwareName) {
    const Findings findings = ParseAdwareItemNodes(node, adwareName);
    return findings.empty() ? nullptr : findings.front();
}

// The value is the text of the item's first child, and the "type" attribute picks the search that
// turns it into candidate actions. Each candidate survives only if it is non-null and Exists()
// says so. An unknown type gives no candidates and so an empty result. Failures are logged; a
// CSignatureException goes on to the caller through Raise(), while any other error only costs this
// item its findings.
Findings CAdwareScanner::ParseAdwareItemNodes(const pugi::xml_node& node,
                                              const QString& adwareName) {
    try {
        const QString type = Attribute(node, "type");
        const pugi::xml_node valueNode = node.first_child();
        // An item with no child node becomes an XmlException. The catch below logs it, and the
        // item yields nothing.
        if (!valueNode) {
            throw XmlException(0, QStringLiteral("the item has no value"));
        }
        // The value is used exactly as written; only the extId branch trims it.
        const QString value = QString::fromUtf8(valueNode.value());

        Findings findings;
        if (Text::Same(type, QStringLiteral("extName"))) {
            findings = ExtensionsMatching(adwareName, value, Attribute(node, "havingContent"));
        } else if (Text::Same(type, QStringLiteral("extContent"))) {
            // extContent searches by content alone, so the name pattern is left empty.
            findings = ExtensionsMatching(adwareName, QString(), value);
        } else if (Text::Same(type, QStringLiteral("extId"))) {
            findings = ExtensionsWithId(node, adwareName, value.trimmed());
        } else if (Text::Same(type, QStringLiteral("browserUrl"))) {
            findings = HijackedAddresses(adwareName, value);
        } else if (Text::Same(type, QStringLiteral("path"))) {
            findings = PathFindings(node, adwareName, value);
        } else if (Text::Same(type, QStringLiteral("login"))) {
            // The login action is built unconditionally; the Exists() filter below decides whether
            // it counts.
            findings.push_back(
                std::make_shared<CAdwareLoginRemovalAction>(FindingsContext(), adwareName, value));
        }
        Findings present;
        for (const auto& action : findings) {
            if (action && action->Exists()) {
                ReadFlags(node, *action);
                present.push_back(action);
            }
        }
        return present;
    } catch (const std::exception& error) {
        Console::Write(Type(error) + QStringLiteral(" exception caught (error %1) in "
                                                    "CAdwareScanner.ParseAdwareItemNode : %2")
                                         .arg(QString::number(Number(error)), Message(error)));
        // Only signature errors are raised again. Everything else ends here as an empty result.
        if (const auto* signatureError = dynamic_cast<const CSignatureException*>(&error)) {
            signatureError->Raise();
        }
        return {};
    }
}

Findings CAdwareScanner::ExtensionsMatching(const QString& adwareName, const QString& namePattern,
                                            const QString& contentPattern) {
    // FindMatchingExtensions fills this with extensions whose content could not be searched
    // completely.
    std::vector<std::shared_ptr<CBrowserExtension>> unsure;
    // The first action is built even when FindMatchingExtensions returns an empty list. Whether it
    // is kept is left to Exists() in ParseAdwareItemNodes.
    Findings findings{std::make_shared<CAdwareExtensionRemovalAction>(
        adwareName, FindMatchingExtensions(namePattern, contentPattern, &unsure))};
    if (!unsure.empty()) {
        // Searched only in part and not found in that part: shown to review, never clean.
        auto review = std::make_shared<CAdwareExtensionRemovalAction>(adwareName, unsure);
        review->NeedsReview(true);
        findings.push_back(std::move(review));
    }
    return findings;
}

Findings CAdwareScanner::ExtensionsWithId(const pugi::xml_node& node, const QString& adwareName,
                                          const QString& id) {
    const QString havingContent = Attribute(node, "havingContent");
    Findings findings;
    // An empty id, including one that was only whitespace before trimming, matches no copy at all.
    if (id.isEmpty()) {
        return findings;
    }
    // Each installed copy of the id gets its own action carrying its place label, so one id can
    // give several findings.
    for (const InventoryExtension* copy : Inventory()->WithId(id)) {
        if (copy->extension) {
            // A compromised extension is adware only in the versions whose code says so; one
            // whose code was searched only in part is shown to review.
            const bool matched = havingContent.isEmpty() ||
                                 copy->extension->MatchesSignature(QString(), havingContent);
            // LastContentTestWasCut reports on the MatchesSignature call just made. That is why it
            // is read right after it and only when there was no match; with no havingContent,
            // matched is true and no test ran.
            const bool unsure = !matched && copy->extension->LastContentTestWasCut();
            if (!matched && !unsure) {
                continue;
            }
            auto action = std::make_shared<CAdwareExtensionRemovalAction>(
                adwareName, std::vector{copy->extension});
            action->SetPlaceLabel(CopyLabel(*copy));
            action->NeedsReview(unsure);
            findings.push_back(std::move(action));
        } else if (!copy->policy.file.isEmpty() && havingContent.isEmpty()) {
            // Forced by a policy and not downloaded (or not found): the entry is the finding.
            findings.push_back(std::make_shared<CAdwareSettingRemovalAction>(
                adwareName,
                CAdwareSettingRemovalAction::Setting{copy->browser, QString(),
                                                     QStringLiteral("forced extension"),
                                                     copy->Id(), copy->policy,
                                                     copy->policyEntry}));
        }
    }
    return findings;
}

Findings CAdwareScanner::HijackedAddresses(const QString& adwareName, const QString& pattern) {
    Findings findings;
    // The match is case-insensitive and unanchored, so the pattern may hit anywhere in an address.
    // For example, "find\.test" matches an address containing "FIND.TEST".
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    // A pattern that does not compile is logged and gives no findings rather than an exception.
    if (!expression.isValid()) {
        Console::Write(QStringLiteral("Error in CAdwareScanner.ParseAdwareItemNode : invalid "
                                      "browserUrl pattern \"%1\": %2")
                           .arg(pattern, expression.errorString()));
        return findings;
    }
    // Every address that matches becomes one setting action. Policy addresses have no profile, so
    // an empty profile name is passed for them.
    const auto add = [&](const QString& browser, const QString& profile,
                         const BrowserAddress& address) {
        if (expression.match(address.address).hasMatch()) {
            findings.push_back(std::make_shared<CAdwareSettingRemovalAction>(
                adwareName,
                CAdwareSettingRemovalAction::Setting{browser, profile, address.SettingName(),
                                                     address.address, address.source,
                                                     QString()}));
        }
    };
    const auto inventory = Inventory();
    for (const InventoryProfile& profile : inventory->Profiles()) {
        for (const BrowserAddress& address : profile.addresses) {
            add(profile.browser, profile.name, address);
        }
    }
    for (const InventoryPolicy& policy : inventory->Policies()) {
        for (const BrowserAddress& address : policy.addresses) {
            add(policy.browser, QString(), address);
        }
    }
    return findings;
}

Findings CAdwareScanner::PathFindings(const pugi::xml_node& node, const QString& adwareName,
                                      const QString& path) {
    const QString relativeTo = Attribute(node, "relativeTo");
    const QString havingContent = Attribute(node, "havingContent");
    // Globbing happens only when asked for and when the path has wildcards. Otherwise the path is
    // taken literally, even with "glob" set.
    const bool glob = IsTrue(node, "glob") && PathGlob::HasWildcards(path);
    Findings findings;
    // The context is fetched once and shared by every action this item produces.
    const FindingContext context = FindingsContext();
    const auto make = [&](const QString& itemPath, const FileItem& profile) {
        findings.push_back(std::make_shared<CAdwareFileRemovalAction>(
            context, adwareName, itemPath, relativeTo, havingContent, profile));
    };
    // The paths a glob names below `base`, each written as the item would write it.
    const auto expand = [&](const QString& base, const QString& prefix, const QString& pattern,
                            const FileItem& profile) {
        const PathGlob::Expansion expansion =
            PathGlob::Expand(base, pattern, PathGlob::kDefaultLimit, &pGlobCache);
        for (const QString& match : expansion.paths) {
            // This strips the base and its separator from each match. For example, base "/Users/a"
            // and match "/Users/a/Library/x.plist" skip 9 characters and give "Library/x.plist". A
            // base that already ends in '/' skips only its own length.
            make(prefix + match.mid(base.size() + (base.endsWith(u'/') ? 0 : 1)), profile);
        }
    };
    const bool inProfiles = Text::Same(relativeTo, QStringLiteral("ffprofile"));
    std::vector<FileItem> bases;
    if (inProfiles) {
        // Every Firefox profile: adware changes the one in use, whatever its name.
        bases = Inventory()->FirefoxProfileFolders();
    } else {
        // One default FileItem makes the loop run once; items not tied to a profile then get an
        // empty profile.
        bases.emplace_back();
    }
    for (const FileItem& profile : bases) {
        if (!glob) {
            make(path, profile);
        } else if (inProfiles) {
            expand(profile.NativePath(), QString(), path, profile);
        } else if (Text::Same(relativeTo, QStringLiteral("home"))) {
            expand(Folders().home.NativePath(), QString(), path, profile);
        } else if (relativeTo.isEmpty() && path.startsWith(u'/')) {
            // The leading '/' comes off the pattern because it is matched below the root, and the
            // prefix "/" puts it back. If the root's path is "/", a match "/Library/x" becomes
            // "Library/x" and then "/Library/x" again.
            expand(Folders().systemRoot.NativePath(), QStringLiteral("/"), path.mid(1), profile);
        }
    }
    return findings;
}
