#pragma once

#include <QLabel>

// A label that acts as a hyperlink: blue and underlined, red while pressed, and a completed click
// opens its own text as a URL. (Placeholder until the windows issue lands.)
class CButtonLink : public QLabel {
    Q_OBJECT
public:
    explicit CButtonLink(QWidget* parent = nullptr);
};
