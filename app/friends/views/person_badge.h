#pragma once

#include <QString>
#include <QWidget>

namespace zq {

// A person's round badge: the first letter of the name on a tinted disc, or a small group mark for
// a circle. It stands where the shared avatar image goes once that view is on the main line.
class PersonBadge : public QWidget {
    Q_OBJECT
public:
    PersonBadge(const QString &name, int size, QWidget *parent = nullptr);
    // A circle's badge: the group mark in place of a letter.
    static PersonBadge *group(int size, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _letter;
    int _size;
    bool _group = false;
};

} // namespace zq
