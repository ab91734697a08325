// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AdwareRemovalFollowupWindow.h"

#include "config/AppConfig.h"
#include "ui/CButtonLink.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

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
    // Movable modal, without close, minimise or zoom boxes, and of a fixed size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Adware Removed"));
    setFixedSize(500, 382);

    auto makeLabel = [this](const char* name, const QString& text, const QRect& place) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setGeometry(place);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    };
    auto makeLink = [this](const char* name, const QString& url, const QRect& place) {
        auto* link = new CButtonLink(url, this);
        link->setObjectName(QString::fromLatin1(name));
        link->setGeometry(place);
        return link;
    };

    Label1 = makeLabel("Label1", QStringLiteral("Adware was removed!"), QRect(20, 14, 460, 20));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label2 =
        makeLabel("Label2", QStringLiteral("Some adware was removed. From this point, be sure to:"),
                  QRect(20, 46, 460, 20));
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
                  QRect(35, 78, 445, 71));
    Label4 = makeLabel("Label4",
                       QStringLiteral("To understand how you got infected and prevent future "
                                      "infections, see:"),
                       QRect(20, 161, 460, 20));
    Label5 = makeLink("Label5", InfectionPageURL(), QRect(20, 193, 460, 20));
    Label51 = makeLink("Label51", PreventionPageURL(), QRect(20, 225, 460, 20));
    Label6 = makeLabel("Label6",
                       QStringLiteral("If you are still having a problem with ads after following "
                                      "all the removal instructions, see:"),
                       QRect(20, 257, 460, 41));
    Label52 = makeLink("Label52", UnsolvedPageURL(), QRect(20, 310, 460, 20));

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(210, 342, 80, 20);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void AdwareRemovalFollowupWindow::reject() {}

void AdwareRemovalFollowupWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
}

AdwareRemovalFollowupWindow::~AdwareRemovalFollowupWindow() = default;
