#pragma once

#include <QWidget>

class QVBoxLayout;

namespace zq {

class AppState;

// The sidebar's block of pending friend requests: those sent to the user, with "Decline" and
// "Accept", then those the user sent, with "Cancel". Rebuilt whenever the central state changes;
// hidden while there is no request to show.
class RequestsSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 220;

    explicit RequestsSection(AppState &state, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _rebuild();

    std::optional<QStringList> _shown; // what the rows show now

    AppState &_state;
    QWidget *_rows;
    QVBoxLayout *_list;
};

} // namespace zq
