#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace zq {

// A code shown large in a monospaced face, selectable, in a white box with a thin border; with a
// copy button when copyable, which puts the code on the clipboard and says so.
class CodeBox : public QWidget {
    Q_OBJECT
public:
    CodeBox(const QString &code, bool copyable, QWidget *parent = nullptr);

    void setCode(const QString &code);
    QString code() const;
    QToolButton *copyButton() const { return _copy; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *_code;
    QToolButton *_copy = nullptr;
};

} // namespace zq
