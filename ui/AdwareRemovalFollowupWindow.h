#pragma once

#include <QDialog>

// The advice window after a successful removal.
// (Placeholder until the windows issue lands: only the interface.)
class AdwareRemovalFollowupWindow : public QDialog {
    Q_OBJECT
public:
    // Shows a new follow-up window modally and returns when the user presses OK.
    static void ShowModal();
};
