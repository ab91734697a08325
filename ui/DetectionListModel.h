// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QStandardItemModel>
#include <memory>
#include <vector>

class CAdwareDetectionGroup;
class CAdwareRemovalAction;

// The detection window's list: for each family a row with its name in bold, then a row for each of
// its findings with a tick, the finding's description and a warning cell. Each finding row holds
// the finding it stands for and its tick, so what is removed follows the rows wherever they stand.
// A row is one item: a finding of several extension copies gives a row (and a finding) to each,
// showing the extension's name, browser and profile with its place below. The whole text of a row
// is its tooltip and accessible description.
class DetectionListModel : public QStandardItemModel {
    Q_OBJECT
public:
    enum Column { kTick = 0, kName = 1, kWarning = 2 };
    static constexpr int kColumnCount = 3;
    // What the warning cell warns of.
    enum class Warning { None = 0, DamagesFirefox = 1, Optional = 2 };
    enum Role {
        // Marks the cells of a family's last row, which carry the line under the family.
        kSeparatorRole = Qt::UserRole + 1,
        // The finding of a row (std::shared_ptr<CAdwareRemovalAction>), on its tick cell; none on
        // a family row.
        kFindingRole,
        // The Warning of a row, on its warning cell.
        kWarningRole,
        // On an extension's name cell: the line under its name, what moves (its folder or file).
        kPlaceRole,
    };

    explicit DetectionListModel(QObject* parent = nullptr);

    // Lists the groups in their order, replacing what was listed; family names in `familyFont`.
    // True when a family damages Firefox.
    bool Fill(const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& groups,
              const QFont& familyFont);

    // The warnings some row of the list shows.
    bool Shows(Warning warning) const;
    // Whether a row has a second line (an extension's place).
    bool HasPlaceLine(int row) const;

    // The finding of a row; null on a family row.
    std::shared_ptr<CAdwareRemovalAction> Finding(int row) const;
    Warning WarningOf(int row) const;
    // A finding row has a tick; a family row has none.
    bool HasTick(int row) const;
    bool IsTicked(int row) const;
    // Turns a finding row's tick over; a family row stays as it is.
    void ToggleTick(int row);
    void SetAllTicks(bool ticked);
    bool AnyTicked() const;
    // The ticked findings, in row order.
    std::vector<std::shared_ptr<CAdwareRemovalAction>> TickedFindings() const;
};
