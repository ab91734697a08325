#include "ui/AdwareDetectionWindow.h"

// Placeholder until the windows issue lands.
AdwareDetectionWindow* AdwareDetectionWindow::Instance() { return nullptr; }

AdwareDetectionWindow* AdwareDetectionWindow::ExistingInstance() { return nullptr; }

void AdwareDetectionWindow::ShowDetectedAdware(
    const std::vector<std::shared_ptr<CAdwareDetectionGroup>>&) {}
