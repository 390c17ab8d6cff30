#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace zq {

// For the keyboard tests (--report-focus): prints "focus X Y W H NAME" on standard output each time
// the keyboard focus moves to a control, and again when that control moves or changes size (its
// bounds on the screen in device pixels, and its accessible name); "key K" as each key is let go;
// "window active" or "window none" as the program gains or loses the keyboard.
class FocusReport final : public QObject {
public:
    explicit FocusReport(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _follow(QWidget *now);
    void _print() const;

    QList<QPointer<QWidget>> _watched;
    QPointer<QWidget> _focus;
};

} // namespace zq
