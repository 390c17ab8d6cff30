#pragma once

#include <QWidget>

class QAbstractButton;

namespace zq {

// A header line that shows or hides the content below it; closed at first.
class Expandable : public QWidget {
    Q_OBJECT
public:
    Expandable(const QString &title, QWidget *content, bool expanded = false, QWidget *parent = nullptr);

    bool expanded() const { return _expanded; }
    void setExpanded(bool expanded);
    QAbstractButton *header() const { return _header; }

signals:
    void toggled(bool expanded);

private:
    QAbstractButton *_header;
    QWidget *_content;
    bool _expanded = false;
};

} // namespace zq
