#include "ui/AdwareRemovalFollowupWindow.h"

// Placeholder until the windows issue lands.
void AdwareRemovalFollowupWindow::ShowModal() {}
