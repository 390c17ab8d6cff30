#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace zq {

class Button;

// A light rounded pill over the stage: a line of text and, when given, a compact button.
class StageChip : public QWidget {
    Q_OBJECT
public:
    StageChip(const QString &text, const QString &buttonLabel = {}, std::function<void()> action = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    Button *button() const { return _button; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *_text;
    Button *_button = nullptr;
};

} // namespace zq
