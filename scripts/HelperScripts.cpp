#include "scripts/HelperScripts.h"

// Placeholder bodies until the helper scripts land.
HelperScripts::HelperScripts(const FileItem& resources, const FileItem& home)
    : pResources(resources), pHome(home) {}

QString HelperScripts::GetLoginItems() {
    return {};
}
QString HelperScripts::GetRootCronTasks() {
    return {};
}
QString HelperScripts::GetSystemVersion() {
    return {};
}
QString HelperScripts::RemoveFiles(const QString&, const QString&) {
    return {};
}
QString HelperScripts::RemoveLoginItem(const QString&) {
    return {};
}
void HelperScripts::QuitApp(const QString&) {}
void HelperScripts::RestartComputer() {}
void HelperScripts::SendEmailToMe(const QString&, const QString&) {}
QString HelperScripts::Run(const QString&, const QStringList&) {
    return {};
}
