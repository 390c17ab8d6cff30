#pragma once

#include <QWidget>

class QLabel;
class QSpacerItem;
class QVBoxLayout;

namespace zq {

// A titled card of settings content: white, flat, rounded, with a thin border; the title and the
// optional subtitle above the children.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    // Between the title or subtitle and the children.
    static constexpr int kHeadingGap = 10;

    explicit SettingsCard(const QString &title = {}, const QString &subtitle = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle); // empty: none
    QString subtitle() const;
    void addWidget(QWidget *child);
    void addLayout(QLayout *child);
    QVBoxLayout *content() const { return _content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _updateGap();

    QLabel *_title;
    QLabel *_subtitle;
    QVBoxLayout *_content;
    QSpacerItem *_gap;
};

} // namespace zq
