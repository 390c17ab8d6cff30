#pragma once

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace zq {

class AppState;

// The sidebar's circles block: the "CIRCLES" header with the "New circle" button, then one row
// per circle (its name and how many people are in it), or a line that says what circles are.
class CirclesSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 190;

    // `onOpen` runs after a circle was opened or made.
    CirclesSection(AppState &state, std::function<void()> onOpen, QWidget *parent = nullptr);

private:
    void _rebuild();

    std::optional<QStringList> _shown; // what the rows show now

    AppState &_state;
    std::function<void()> _onOpen;
    QWidget *_rows;
    QVBoxLayout *_list;
};

} // namespace zq
