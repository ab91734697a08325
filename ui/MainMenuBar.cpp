// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MainMenuBar.h"

#include "ui/HandlerGuard.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {
// Qt::CTRL is the Command key on the Mac and Control elsewhere.
QKeySequence Command(Qt::Key key) {
    return QKeySequence(Qt::CTRL | key);
}

enum class EditCommand { Undo, Cut, Copy, Paste, Clear, SelectAll };

// The Edit commands of the platform, for whichever text field has the focus.
void RunEditCommand(EditCommand command) {
    // With no focus widget, or one that is not a text field, every qobject_cast yields null and
    // the command does nothing.
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        switch (command) {
        case EditCommand::Undo:
            line->undo();
            break;
        case EditCommand::Cut:
            line->cut();
            break;
        case EditCommand::Copy:
            line->copy();
            break;
        case EditCommand::Paste:
            line->paste();
            break;
        case EditCommand::Clear:
            // del() removes the selection, or the character after the cursor when nothing is
            // selected.
            line->del();
            break;
        case EditCommand::SelectAll:
            line->selectAll();
            break;
        }
        return;
    }
    // QTextEdit and QPlainTextEdit answer the same slots.
    if (qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)) {
        // Slots are looked up by name at run time, so each name here must be one that both
        // QTextEdit and QPlainTextEdit declare.
        const char* slot = nullptr;
        switch (command) {
        case EditCommand::Undo:
            slot = "undo";
            break;
        case EditCommand::Cut:
            slot = "cut";
            break;
        case EditCommand::Copy:
            slot = "copy";
            break;
        case EditCommand::Paste:
            slot = "paste";
            break;
        case EditCommand::SelectAll:
            slot = "selectAll";
            break;
        // Neither class has a shared slot for deleting the selection: the selected text is removed
        // through a copy of the cursor, which is then written back. Read-only fields are skipped,
        // and with no selection nothing changes.
        case EditCommand::Clear: {
            auto* text = qobject_cast<QTextEdit*>(focus);
            auto* plain = qobject_cast<QPlainTextEdit*>(focus);
            // Exactly one of text and plain is non-null here, since the enclosing test passed for
            // one of them.
            QTextCursor cursor = text ? text->textCursor() : plain->textCursor();
            const bool readOnly = text ? text->isReadOnly() : plain->isReadOnly();
            if (!readOnly) {
                cursor.removeSelectedText();
                text ? text->setTextCursor(cursor) : plain->setTextCursor(cursor);
            }
            return;
        }
        }
        // Reached for every command except Clear, which has already returned.
        QMetaObject::invokeMethod(focus, slot);
    }
}
} // namespace

// Builds File, Edit, Scanner and Help in that order. Every menu, item and separator gets an object
// name, so Item and Menu can find it and handlers elsewhere can be connected by that name.
MainMenuBar::MainMenuBar(UserInterface* ui) : QMenuBar(nullptr), pUI(ui) {
    setObjectName(QStringLiteral("MainMenuBar"));

    QMenu* file = AddMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"));
    AddItem(file, QStringLiteral("FileClose"), QStringLiteral("Close Window"), Command(Qt::Key_W));
    AddSeparator(file, QStringLiteral("FileSeparator1"));
    QAction* quit =
        AddItem(file, QStringLiteral("FileQuit"), QStringLiteral("&Quit"), Command(Qt::Key_Q));
    // QuitRole lets Qt move Quit into the application menu on macOS.
    quit->setMenuRole(QAction::QuitRole);

    QMenu* edit = AddMenu(QStringLiteral("EditMenu"), QStringLiteral("&Edit"));
    // Each row holds the object name, a caption with its & mnemonic, the shortcut key, the
    // command, and the name of a separator added before the item, or null for none.
    const struct {
        const char* name;
        const char* caption;
        Qt::Key key;
        EditCommand command;
        const char* separatorBefore;
    } editItems[] = {
        {"EditUndo", "&Undo", Qt::Key_Z, EditCommand::Undo, nullptr},
        {"EditCut", "Cu&t", Qt::Key_X, EditCommand::Cut, "EditSeparator1"},
        {"EditCopy", "&Copy", Qt::Key_C, EditCommand::Copy, nullptr},
        {"EditPaste", "&Paste", Qt::Key_V, EditCommand::Paste, nullptr},
        {"EditClear", "&Delete", Qt::Key_unknown, EditCommand::Clear, nullptr},
        {"EditSelectAll", "Select &All", Qt::Key_A, EditCommand::SelectAll, "EditSeparator2"},
    };
    for (const auto& item : editItems) {
        if (item.separatorBefore) {
            AddSeparator(edit, QString::fromLatin1(item.separatorBefore));
        }
        QAction* action =
            AddItem(edit, QString::fromLatin1(item.name), QString::fromLatin1(item.caption),
                    item.key == Qt::Key_unknown ? QKeySequence() : Command(item.key));
        // The text fields answer their own shortcuts; the items serve the menu.
        action->setShortcutContext(Qt::WidgetShortcut);
        // The command is copied into a local so the lambda captures a value; editItems is local to
        // the constructor and is gone when the slot runs.
        const EditCommand command = item.command;
        // The guard turns an exception from an edit command into a notice through pUI, so it never
        // reaches the event loop.
        connect(action, &QAction::triggered, this, [this, command] {
            HandlerGuard::Run(pUI, QStringLiteral("MainMenuBar.EditCommand"),
                              [command] { RunEditCommand(command); });
        });
    }
    // Enabled states are worked out just before the Edit menu opens, against whatever widget has
    // the focus at that moment.
    connect(edit, &QMenu::aboutToShow, this, &MainMenuBar::UpdateEditItems);

    QMenu* scanner = AddMenu(QStringLiteral("ScannerMenu"), QStringLiteral("&Scanner"));
    AddItem(scanner, QStringLiteral("ScannerScan"), QStringLiteral("Scan"));
    AddItem(scanner, QStringLiteral("ScannerSnapshot"), QStringLiteral("Take System Snapshot"));
    AddSeparator(scanner, QStringLiteral("UntitledSeparator"));
    AddItem(scanner, QStringLiteral("ScannerUpdate"), QStringLiteral("Update Adware Signatures"),
            Command(Qt::Key_U));
    AddItem(scanner, QStringLiteral("ScannerRestore"), QStringLiteral("Restore Removed Items..."));
    // Ticked while the watch runs as the user's service; the application sets it on showing.
    AddItem(scanner, QStringLiteral("ScannerWatch"),
            QStringLiteral("Watch for Adware in the Background"))
        ->setCheckable(true);
    AddSeparator(scanner, QStringLiteral("ScannerDivider1"));
    AddItem(scanner, QStringLiteral("ScannerOpenLog"), QStringLiteral("Open Log file"));
    AddItem(scanner, QStringLiteral("ScannerRevealLog"), QStringLiteral("Reveal Log File"));

    QMenu* help = AddMenu(QStringLiteral("HelpMenu"), QStringLiteral("&Help"));
    AddItem(help, QStringLiteral("AppAbout"), QStringLiteral("About Purgewell"))
        ->setMenuRole(QAction::AboutRole);
    AddItem(help, QStringLiteral("AppUpdates"), QStringLiteral("Check for Updates"))
        ->setMenuRole(QAction::ApplicationSpecificRole);
    AddItem(help, QStringLiteral("HelpHelp"), QStringLiteral("Purgewell Documentation"),
            QKeySequence(Qt::CTRL | Qt::Key_Question));
    AddSeparator(help, QStringLiteral("UntitledSeparator0"));
    AddItem(help, QStringLiteral("HelpSupport"), QStringLiteral("Contact Purgewell Support"));
}

MainMenuBar::~MainMenuBar() = default;

// findChild searches all descendants by object name and returns the first match, or null when none
// has that name.
QAction* MainMenuBar::Item(const QString& name) const {
    return findChild<QAction*>(name);
}

QMenu* MainMenuBar::Menu(const QString& name) const {
    return findChild<QMenu*>(name);
}

QMenu* MainMenuBar::AddMenu(const QString& name, const QString& caption) {
    QMenu* menu = addMenu(caption);
    menu->setObjectName(name);
    return menu;
}

// Items are parented to the menu bar, so findChild reaches them through Item; the default empty
// shortcut leaves an item without one.
QAction* MainMenuBar::AddItem(QMenu* menu, const QString& name, const QString& caption,
                              const QKeySequence& shortcut) {
    // Parented to the menu bar so that every item is found by name from here.
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    menu->addAction(action);
    return action;
}

// Separators are named actions parented to the bar, so Item finds them too.
QAction* MainMenuBar::AddSeparator(QMenu* menu, const QString& name) {
    auto* separator = new QAction(this);
    separator->setObjectName(name);
    separator->setSeparator(true);
    menu->addAction(separator);
    return separator;
}

// Takes the read-only, selection and undo state from the first text-field type the focus widget
// matches. When no text field has the focus, readOnly is true and the other two are false, so
// every Edit item is disabled. A read-only QTextEdit with a selection enables only Copy and Select
// All.
void MainMenuBar::UpdateEditItems() {
    QWidget* focus = QApplication::focusWidget();
    auto* line = qobject_cast<QLineEdit*>(focus);
    auto* text = qobject_cast<QTextEdit*>(focus);
    auto* plain = qobject_cast<QPlainTextEdit*>(focus);
    const bool isText = line || text || plain;
    const bool readOnly = line    ? line->isReadOnly()
                          : text  ? text->isReadOnly()
                          : plain ? plain->isReadOnly()
                                  : true;
    const bool hasSelection = line    ? line->hasSelectedText()
                              : text  ? text->textCursor().hasSelection()
                              : plain ? plain->textCursor().hasSelection()
                                      : false;
    const bool undo = line    ? line->isUndoAvailable()
                      : text  ? text->document()->isUndoAvailable()
                      : plain ? plain->document()->isUndoAvailable()
                              : false;
    // Item never returns null here, because the constructor made every Edit item under these
    // names.
    Item(QStringLiteral("EditUndo"))->setEnabled(isText && !readOnly && undo);
    Item(QStringLiteral("EditCut"))->setEnabled(isText && !readOnly && hasSelection);
    Item(QStringLiteral("EditCopy"))->setEnabled(isText && hasSelection);
    Item(QStringLiteral("EditPaste"))->setEnabled(isText && !readOnly);
    Item(QStringLiteral("EditClear"))->setEnabled(isText && !readOnly && hasSelection);
    Item(QStringLiteral("EditSelectAll"))->setEnabled(isText);
}
