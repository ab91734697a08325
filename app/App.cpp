#include "app/App.h"

// Placeholder until the application issue lands.
App* App::Instance() { return nullptr; }

CAdwareScanner* App::GetScanner() const { return nullptr; }
