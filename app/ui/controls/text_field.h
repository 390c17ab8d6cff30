#pragma once

#include <QLineEdit>
#include <QWidget>

class QLabel;

namespace zq {

// A labelled one-line text field: the label above, a filled white field with a rounded border below.
// The field carries the label as its accessible name. Return in it emits submitted(); the key
// travels on to the layer, which presses its main button when it has one.
class TextField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool secret = false;        // characters hidden behind "•"
        bool compact = false;
        bool capitals = false;      // letters offered in capitals
        bool showLabel = true;      // false: the label is the placeholder only
        QString hint;               // placeholder
    };

    explicit TextField(const QString &label, Options options, QWidget *parent = nullptr);
    explicit TextField(const QString &label, QWidget *parent = nullptr) : TextField(label, Options{}, parent) {}

    QString text() const;
    void setText(const QString &text);
    void clear();
    QLineEdit *edit() const { return _edit; }

signals:
    void edited(const QString &text);
    void submitted();

private:
    QLabel *_label = nullptr;
    QLineEdit *_edit;
};

} // namespace zq
