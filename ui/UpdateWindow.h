// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "update/UpdaterUserInterface.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTextBrowser;

// "Software Update": offers a newer version with its release notes. Modal; the buttons say what
// to do with it.
class UpdateWindow : public QDialog {
    Q_OBJECT
public:
    UpdateWindow(const AppcastItem& update, const QString& currentVersion);

    // Shows the window modally and answers the button that closed it (Remind Me Later when the
    // window is closed otherwise).
    static UpdateChoice Ask(const AppcastItem& update, const QString& currentVersion);
    UpdateChoice Choice() const { return pChoice; }

    QLabel* MessageLabel() const { return lblMessage; }
    QTextBrowser* ReleaseNotes() const { return txtReleaseNotes; }
    QPushButton* SkipButton() const { return btnSkip; }
    QPushButton* LaterButton() const { return btnLater; }
    QPushButton* InstallButton() const { return btnInstall; }

protected:
    void Choose(UpdateChoice choice);
    void ShowWhatTheFeedSays(const AppcastItem& update);

    QWidget* iconCanvas = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblMessage = nullptr;
    QLabel* lblNotes = nullptr;
    QTextBrowser* txtReleaseNotes = nullptr;
    QPushButton* btnSkip = nullptr;
    QPushButton* btnLater = nullptr;
    QPushButton* btnInstall = nullptr;
    UpdateChoice pChoice = UpdateChoice::RemindMeLater;
};

// The updater's windows in the desktop application.
class QtUpdaterUserInterface : public UpdaterUserInterface {
public:
    UpdateChoice ShowUpdateWindow(const AppcastItem& update,
                                  const QString& currentVersion) override;
    std::unique_ptr<UpdateProgress> CreateUpdateProgress() override;
};
