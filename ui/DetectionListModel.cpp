// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DetectionListModel.h"

#include "platform/Text.h"
#include "removal/CAdwareExtensionRemovalAction.h"
#include "removal/CAdwareRemovalAction.h"
#include "scanner/CAdwareDetectionGroup.h"

Q_DECLARE_METATYPE(std::shared_ptr<CAdwareRemovalAction>)

namespace {
const QString kFirefoxTooltip = QStringLiteral(
    "This adware is known to modify Firefox! Firefox should be deleted and reinstalled.");
const QString kOptionalTooltip = QStringLiteral(
    "This file is legitimate, but may have been modified by the adware. It can be deleted, but "
    "some browser settings may be lost.");

QStandardItem* Cell(const QString& text = QString()) {
    auto* item = new QStandardItem(text);
    // The window decides every change of a tick; the list itself edits and selects nothing.
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

QStandardItem* WarningCell(DetectionListModel::Warning warning, const QString& tooltip) {
    QStandardItem* item = Cell();
    item->setData(static_cast<int>(warning), DetectionListModel::kWarningRole);
    if (warning != DetectionListModel::Warning::None) {
        item->setToolTip(tooltip);
    }
    return item;
}

QList<QStandardItem*> FamilyRow(const CAdwareDetectionGroup& group, const QFont& font) {
    QStandardItem* name = Cell(group.AdwareName());
    name->setFont(font);
    const bool firefox = group.DamagesFirefox();
    if (firefox) {
        name->setToolTip(kFirefoxTooltip);
    }
    return {Cell(), name,
            WarningCell(firefox ? DetectionListModel::Warning::DamagesFirefox
                                : DetectionListModel::Warning::None,
                        kFirefoxTooltip)};
}

// Optional findings start unticked, and so does a finding to review: its content test could not
// read all it had to, so it is the user's to pick.
Qt::CheckState InitialTick(const CAdwareRemovalAction& action) {
    return action.IsOptional() || action.NeedsReview() ? Qt::Unchecked : Qt::Checked;
}

// A name adware chose may be a page long; the row shows its start, the place line the rest.
constexpr int kLongestName = 120;

QString Shortened(const QString& text) {
    return text.size() > kLongestName ? text.left(kLongestName - 1) + QChar(0x2026) : text;
}

// "Search Helper, Google Chrome, profile Default": the extension as its browser shows it, where.
QString ExtensionLine(const CAdwareExtensionRemovalAction::Item& item) {
    QStringList parts;
    parts << (item.name.isEmpty() ? QStringLiteral("Unnamed extension")
                                  : Shortened(Text::EscapeControls(item.name)));
    if (!item.browser.isEmpty()) {
        parts << item.browser;
    }
    if (!item.profile.isEmpty()) {
        parts << QStringLiteral("profile ") + Text::EscapeControls(item.profile);
    }
    return parts.join(QStringLiteral(", "));
}

// The name cell: the finding's description on one line, whatever a file name holds; an
// extension's name, browser and profile, with its place on a line below.
QStandardItem* NameCell(const CAdwareRemovalAction& action) {
    const auto* extension = dynamic_cast<const CAdwareExtensionRemovalAction*>(&action);
    const QString description = Text::EscapeControls(action.Description());
    if (!extension || extension->Items().size() != 1) {
        QStandardItem* text = Cell(description);
        text->setToolTip(description);
        text->setData(description, Qt::AccessibleDescriptionRole);
        return text;
    }
    const CAdwareExtensionRemovalAction::Item& item = extension->Items().front();
    const QString line = ExtensionLine(item);
    const QString place = Text::EscapeControls(item.paths.join(QStringLiteral(" , ")));
    QStandardItem* text = Cell(line);
    text->setData(place, DetectionListModel::kPlaceRole);
    // The description adds how the copy got there and every path whole.
    const QString whole = line + u'\n' + description;
    text->setToolTip(whole);
    text->setData(whole, Qt::AccessibleDescriptionRole);
    return text;
}

QList<QStandardItem*> FindingRow(const std::shared_ptr<CAdwareRemovalAction>& action) {
    QStandardItem* tick = Cell();
    tick->setCheckState(InitialTick(*action));
    tick->setData(QVariant::fromValue(action), DetectionListModel::kFindingRole);
    return {tick, NameCell(*action),
            WarningCell(action->IsOptional() ? DetectionListModel::Warning::Optional
                                             : DetectionListModel::Warning::None,
                        kOptionalTooltip)};
}
// The finding's items, each its own finding: joined in one row, two copies would read as one path
// (the middle of the row is elided away) and could only be ticked together.
std::vector<std::shared_ptr<CAdwareRemovalAction>>
Items(const std::shared_ptr<CAdwareRemovalAction>& action) {
    const auto* extension = dynamic_cast<const CAdwareExtensionRemovalAction*>(action.get());
    if (!extension || extension->Items().size() < 2) {
        return action ? std::vector{action} : std::vector<std::shared_ptr<CAdwareRemovalAction>>{};
    }
    const auto split = extension->OnePerItem();
    return {split.begin(), split.end()};
}
} // namespace

DetectionListModel::DetectionListModel(QObject* parent)
    : QStandardItemModel(0, kColumnCount, parent) {}

bool DetectionListModel::Fill(const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& groups,
                              const QFont& familyFont) {
    setRowCount(0);
    bool anyDamagesFirefox = false;
    for (const std::shared_ptr<CAdwareDetectionGroup>& group : groups) {
        if (!group) {
            continue;
        }
        anyDamagesFirefox = anyDamagesFirefox || group->DamagesFirefox();
        appendRow(FamilyRow(*group, familyFont));
        for (int index = 0; index < group->AdwareCount(); ++index) {
            for (const std::shared_ptr<CAdwareRemovalAction>& item : Items(group->Adware(index))) {
                appendRow(FindingRow(item));
            }
        }
        // A line under the family's last row separates it from the next family.
        for (int column = 0; column < kColumnCount; ++column) {
            item(rowCount() - 1, column)->setData(true, kSeparatorRole);
        }
    }
    return anyDamagesFirefox;
}

std::shared_ptr<CAdwareRemovalAction> DetectionListModel::Finding(int row) const {
    const QStandardItem* tick = item(row, kTick);
    if (!tick) {
        return nullptr;
    }
    return tick->data(kFindingRole).value<std::shared_ptr<CAdwareRemovalAction>>();
}

DetectionListModel::Warning DetectionListModel::WarningOf(int row) const {
    const QStandardItem* warning = item(row, kWarning);
    return warning ? static_cast<Warning>(warning->data(kWarningRole).toInt()) : Warning::None;
}

bool DetectionListModel::HasTick(int row) const {
    const QStandardItem* tick = item(row, kTick);
    return tick && tick->data(Qt::CheckStateRole).isValid();
}

bool DetectionListModel::IsTicked(int row) const {
    return HasTick(row) && item(row, kTick)->checkState() == Qt::Checked;
}

void DetectionListModel::ToggleTick(int row) {
    if (HasTick(row)) {
        item(row, kTick)->setCheckState(IsTicked(row) ? Qt::Unchecked : Qt::Checked);
    }
}

void DetectionListModel::SetAllTicks(bool ticked) {
    for (int row = 0; row < rowCount(); ++row) {
        if (HasTick(row)) {
            item(row, kTick)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        }
    }
}

bool DetectionListModel::AnyTicked() const {
    for (int row = 0; row < rowCount(); ++row) {
        if (IsTicked(row)) {
            return true;
        }
    }
    return false;
}

std::vector<std::shared_ptr<CAdwareRemovalAction>> DetectionListModel::TickedFindings() const {
    std::vector<std::shared_ptr<CAdwareRemovalAction>> ticked;
    for (int row = 0; row < rowCount(); ++row) {
        if (IsTicked(row)) {
            if (std::shared_ptr<CAdwareRemovalAction> finding = Finding(row)) {
                ticked.push_back(std::move(finding));
            }
        }
    }
    return ticked;
}

bool DetectionListModel::Shows(Warning warning) const {
    for (int row = 0; row < rowCount(); ++row) {
        if (WarningOf(row) == warning) {
            return true;
        }
    }
    return false;
}

bool DetectionListModel::HasPlaceLine(int row) const {
    const QStandardItem* name = item(row, kName);
    return name && name->data(kPlaceRole).isValid();
}
