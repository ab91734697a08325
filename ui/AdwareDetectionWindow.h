#pragma once

#include <QWidget>
#include <memory>
#include <vector>

class CAdwareDetectionGroup;

// The findings of a scan by family, with a tick for each; Remove removes the ticked ones.
// One instance: Instance() returns it, creating and showing it when there is none.
// (Placeholder until the windows issue lands: only the interface.)
class AdwareDetectionWindow : public QWidget {
    Q_OBJECT
public:
    static AdwareDetectionWindow* Instance();
    // The instance if one is open, else null.
    static AdwareDetectionWindow* ExistingInstance();

    void ShowDetectedAdware(const std::vector<std::shared_ptr<CAdwareDetectionGroup>>& groups);
    void NeedToRestart(bool needToRestart) { pNeedToRestart = needToRestart; }
    bool NeedToRestart() const { return pNeedToRestart; }

protected:
    bool pNeedToRestart = false;
};
