// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMenuBar>

class QAction;
class QMenu;
class UserInterface;

// The application's one menu bar, made by the desktop session: File, Edit, Scanner, Help. Its items
// carry the names by which their handlers are registered ("FileClose", "ScannerScan", "AppAbout",
// ...): the session answers the application's commands, the main window its own, and the Edit
// items act on the focused text field.
//
// On the Mac the menu bar is the application's, shared by every window, and About, Check for
// Updates and Quit move into the application menu. Elsewhere the main window shows it.
class MainMenuBar : public QMenuBar {
    Q_OBJECT
public:
    // `ui` is told of an error in an Edit command.
    explicit MainMenuBar(UserInterface* ui);
    ~MainMenuBar() override;

    // The item named `name` (separators included), or null.
    QAction* Item(const QString& name) const;
    QMenu* Menu(const QString& name) const;

private:
    QMenu* AddMenu(const QString& name, const QString& caption);
    QAction* AddItem(QMenu* menu, const QString& name, const QString& caption,
                     const QKeySequence& shortcut = QKeySequence());
    QAction* AddSeparator(QMenu* menu, const QString& name);
    void UpdateEditItems();

    UserInterface* pUI;
};
