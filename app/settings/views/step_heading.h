#pragma once

#include <QWidget>

namespace zq {

// One step of the wizard: its number in a small circle, then its title in bold.
class StepHeading : public QWidget {
    Q_OBJECT
public:
    StepHeading(int number, const QString &title, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect _titleBox(int width) const;

    int _number;
    QString _title;
};

} // namespace zq
