// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DetectionListModel.h"

#include "platform/Text.h"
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

QList<QStandardItem*> FindingRow(const std::shared_ptr<CAdwareRemovalAction>& action) {
    QStandardItem* tick = Cell();
    tick->setCheckState(InitialTick(*action));
    tick->setData(QVariant::fromValue(action), DetectionListModel::kFindingRole);
    // One row, one line, whatever a file name holds.
    const QString description = Text::EscapeControls(action->Description());
    QStandardItem* text = Cell(description);
    text->setToolTip(description);
    return {tick, text,
            WarningCell(action->IsOptional() ? DetectionListModel::Warning::Optional
                                             : DetectionListModel::Warning::None,
                        kOptionalTooltip)};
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
            if (const std::shared_ptr<CAdwareRemovalAction> action = group->Adware(index)) {
                appendRow(FindingRow(action));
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
