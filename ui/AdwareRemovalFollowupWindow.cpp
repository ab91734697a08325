// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AdwareRemovalFollowupWindow.h"

#include "config/AppConfig.h"
#include "ui/CButtonLink.h"
#include "ui/WindowFit.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

QString AdwareRemovalFollowupWindow::InfectionPageURL() {
    return AppConfig::MakerSiteURL() + QStringLiteral("guides/how-adware-gets-on-a-mac/");
}

QString AdwareRemovalFollowupWindow::PreventionPageURL() {
    return AppConfig::MakerSiteURL() + QStringLiteral("guides/avoiding-adware/");
}

QString AdwareRemovalFollowupWindow::UnsolvedPageURL() {
    return AppConfig::ServerPageURL(QStringLiteral("/kb/unsolved.php"));
}

AdwareRemovalFollowupWindow::AdwareRemovalFollowupWindow() {
    // Movable modal, without close, minimise or zoom boxes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Adware Removed"));

    // The advice scrolls where the screen is too small for it; OK stays in view below it.
    auto* advice = new QWidget;
    advice->setObjectName(QStringLiteral("advice"));
    auto* column = new QVBoxLayout(advice);
    column->setContentsMargins(20, 14, 20, 0);
    column->setSpacing(12);
    auto makeLabel = [advice, column](const char* name, const QString& text, int indent = 0) {
        auto* label = new QLabel(text, advice);
        label->setObjectName(QString::fromLatin1(name));
        label->setContentsMargins(indent, 0, 0, 0);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setAccessibleName(text);
        column->addWidget(label);
        return label;
    };
    auto makeLink = [advice, column](const char* name, const QString& url) {
        auto* link = new CButtonLink(url, advice);
        link->setObjectName(QString::fromLatin1(name));
        link->setAccessibleName(url);
        column->addWidget(link);
        return link;
    };

    Label1 = makeLabel("Label1", QStringLiteral("Adware was removed!"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label2 =
        makeLabel("Label2", QStringLiteral("Some adware was removed. From this point, be sure to:"));
    const QString bullet = QStringLiteral("\u2022 ");
    Label3 =
        makeLabel("Label3",
                  bullet + QStringLiteral("Restart the computer if you are asked to\n") + bullet +
                      QStringLiteral("Run another scan after restarting if you were asked "
                                     "to\n") +
                      bullet +
                      QStringLiteral("Change your browser's home page and search engine "
                                     "settings\n") +
                      bullet + QStringLiteral("Test to see if the problem is gone"),
                  15);
    Label4 = makeLabel("Label4",
                       QStringLiteral("To understand how you got infected and prevent future "
                                      "infections, see:"));
    Label5 = makeLink("Label5", InfectionPageURL());
    Label51 = makeLink("Label51", PreventionPageURL());
    Label6 = makeLabel("Label6",
                       QStringLiteral("If you are still having a problem with ads after following "
                                      "all the removal instructions, see:"));
    Label52 = makeLink("Label52", UnsolvedPageURL());

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setAccessibleName(QStringLiteral("OK"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    column->addStretch();
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 20);
    window->setSpacing(12);
    window->addWidget(WindowFit::Scrolling(advice, this), 1);
    window->addWidget(btnOK, 0, Qt::AlignHCenter);
    WindowFit::OpenAt(this, QSize(500, 382));
}

void AdwareRemovalFollowupWindow::reject() {
    // Escape means "I have read it", as OK does.
    accept();
}

void AdwareRemovalFollowupWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
}

AdwareRemovalFollowupWindow::~AdwareRemovalFollowupWindow() = default;
