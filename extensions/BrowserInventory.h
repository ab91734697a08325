// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "extensions/BrowserSetting.h"
#include "extensions/BrowserSettings.h"
#include "extensions/CBrowserExtension.h"
#include "platform/SpecialFolders.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class CBrowserExtCollection;
class CChromeExtCollection;
struct ChromiumBrowser;
struct ChromiumProfile;
struct PolicySettings;
class CFirefoxExtCollection;
class CSafariExtCollection;

// One profile of one browser, with the addresses it opens. Safari has one, unnamed.
struct InventoryProfile {
    QString browser; // as the user is told it ("Google Chrome", "Firefox", "Safari")
    QString name;    // the profile folder's name; empty for Safari
    FileItem folder;
    std::vector<BrowserAddress> addresses;
};

// One policy file of one browser, with the addresses it imposes on every profile of that browser
// (the extensions it forces are inventory entries of their own).
struct InventoryPolicy {
    QString browser;
    FileItem file;
    std::vector<BrowserAddress> addresses;
};

// One copy of one extension: in one browser, one profile, one place. Its name and version are
// read from its files when first asked for.
struct InventoryExtension {
    QString browser;
    QString profile;
    // Read from its files when first asked for (an add-on's id is in its manifest).
    QString Id() const { return extension ? extension->GetId() : id; }
    QString Name() const { return extension ? extension->GetName() : name; }
    QString Version() const { return extension ? extension->GetVersion() : version; }
    QString id;      // the id of a policy entry, which has no files
    QString name;    // what a policy entry is known by (its update address), for one without files
    QString version; // the same
    QString place; // where it lives: its folder or file, or the policy file that forces it
    InstallKind how = InstallKind::ProfileFolder;
    // Its files, searched and removed; nil for a policy entry (the entry is what is removed).
    std::shared_ptr<CBrowserExtension> extension;
    SettingSource policy; // the policy entry, for an extension forced by policy
    QString policyEntry;  // that entry as its file writes it, when it is one line of a list
};

// What is installed in every browser of the home and the machine, built once for a scan: the
// browsers' extension collections, every copy of every extension (with the ones that policies
// force), and each profile's addresses. The scanner matches against it; the removal run, the
// system report and the command line read it.
class BrowserInventory {
public:
    explicit BrowserInventory(const SpecialFolders& folders);
    ~BrowserInventory();
    BrowserInventory(const BrowserInventory&) = delete;
    BrowserInventory& operator=(const BrowserInventory&) = delete;

    std::shared_ptr<CSafariExtCollection> Safari() const { return pSafari; }
    std::shared_ptr<CChromeExtCollection> Chrome() const { return pChrome; }
    std::shared_ptr<CFirefoxExtCollection> Firefox() const { return pFirefox; }
    // The rest of the Chromium family, in the order of CChromeExtCollection::Family.
    const std::vector<std::shared_ptr<CChromeExtCollection>>& ChromiumFamily() const {
        return pChromiumFamily;
    }
    // Every collection: Safari, Chrome, Firefox, then the rest of the Chromium family.
    std::vector<std::shared_ptr<CBrowserExtCollection>> Collections() const;

    const std::vector<InventoryProfile>& Profiles() const { return pProfiles; }
    const std::vector<InventoryPolicy>& Policies() const { return pPolicies; }
    const std::vector<InventoryExtension>& Extensions() const { return pExtensions; }
    // Every copy of the extension `id` (compared without regard to case), in inventory order.
    // The first call reads every extension's id, so the scan's content patterns are given to the
    // extensions before (a packed file is then read once for its id and its contents).
    std::vector<const InventoryExtension*> WithId(const QString& id) const;
    // The Firefox profiles' folders, for items placed in every profile.
    std::vector<FileItem> FirefoxProfileFolders() const;

private:
    void ReadCollections();
    void AddCollection(const std::shared_ptr<CBrowserExtCollection>& collection);
    // Each profile's addresses, and the extensions it registered from folders of their own.
    void ReadChromiumProfiles(CChromeExtCollection& collection);
    void AddRegisteredExtension(CChromeExtCollection& collection, const ChromiumProfile& profile,
                                const RegisteredExtension& registered);
    void ReadFirefoxProfiles();
    void ReadSafari();
    // The policies of every browser, and the extensions they force.
    void ReadPolicies();
    std::vector<FileItem> ChromiumPolicyFiles(const ChromiumBrowser& browser) const;
    std::vector<FileItem> FirefoxPolicyFiles() const;
    void AddPolicy(const QString& browser, const FileItem& file, const PolicySettings& settings);
    void Index() const;

    SpecialFolders pFolders;
    std::shared_ptr<CSafariExtCollection> pSafari;
    std::shared_ptr<CChromeExtCollection> pChrome;
    std::shared_ptr<CFirefoxExtCollection> pFirefox;
    std::vector<std::shared_ptr<CChromeExtCollection>> pChromiumFamily;
    std::vector<InventoryProfile> pProfiles;
    std::vector<InventoryPolicy> pPolicies;
    std::vector<InventoryExtension> pExtensions;
    mutable bool pIndexed = false;
    mutable QHash<QString, std::vector<size_t>> pById; // lower-case id -> indexes into pExtensions
};
