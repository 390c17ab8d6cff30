#pragma once

#include <QWidget>

class QLabel;

namespace zq {

class Button;

// The column both install prompts share: a centred title and explanation, the error in red when one
// is set, the main button, "Not now" and "Don’t ask again". While moving, all three are disabled
// and the main button reads "Moving…".
class TidyPrompt : public QWidget {
    Q_OBJECT
public:
    TidyPrompt(const QString &title, const QString &explanation, const QString &action, QWidget *parent = nullptr);

    bool moving() const { return _moving; }
    void setMoving(bool moving);
    // None hides the error line.
    void setError(const std::optional<QString> &error);
    std::optional<QString> error() const;

    Button *actionButton() const { return _action; }
    Button *notNowButton() const { return _notNow; }
    Button *neverButton() const { return _never; }

signals:
    void actionPressed();
    void notNowPressed();
    void neverPressed();

private:
    QString _actionText;
    bool _moving = false;
    QLabel *_error;
    Button *_action;
    Button *_notNow;
    Button *_never;
};

} // namespace zq
