#pragma once

#include <QObject>
#include <QString>
#include <memory>

class CAdwareScanner;

// The application object: start-up, the one scanner, and the application-level commands.
// (Placeholder until the application issue lands: only the parts that windows rely on.)
class App : public QObject {
    Q_OBJECT
public:
    // The running application object, or null when none exists (tests of single windows).
    static App* Instance();
    CAdwareScanner* GetScanner() const;
};
