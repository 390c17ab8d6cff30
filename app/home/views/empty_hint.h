#pragma once

#include <QWidget>

namespace zq {

// The chats section with friends and none selected: the cat and a short line.
class EmptyHint : public QWidget {
    Q_OBJECT
public:
    explicit EmptyHint(QWidget *parent = nullptr);
};

} // namespace zq
