#include "ui/CButtonLink.h"

// Placeholder until the windows issue lands.
CButtonLink::CButtonLink(QWidget* parent) : QLabel(parent) {}
