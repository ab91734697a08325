#include "platform/AppVersion.h"

#include <QApplication>
#include <QTimer>

// Placeholder until the application object lands: opens and quits.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Purgewell"));
    QApplication::setApplicationVersion(AppVersion::Long());
    QTimer::singleShot(0, &application, &QApplication::quit);
    return QApplication::exec();
}
