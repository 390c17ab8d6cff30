#pragma once

#include "zq_zorli/zorli_message.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace zq {

class ZorliStore;

// One chat line: a note, the user's bubble on the right, Zorli's on the left, or a draft card.
class ZorliLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxBubbleWidth = 440;
    static constexpr int draftFieldLimit = 120;

    ZorliLine(ZorliStore &store, const ZorliMessage &message, QWidget *parent = nullptr);

    const ZorliMessage &message() const { return _message; }
    // Whether this widget still shows `message` as it is (an edited draft's text aside).
    bool shows(const ZorliMessage &message) const;
    QPlainTextEdit *draftField() const { return _field; }

private:
    QWidget *_draftCard();

    ZorliStore &_store;
    ZorliMessage _message;
    QPlainTextEdit *_field = nullptr;
    QLabel *_counter = nullptr;
};

} // namespace zq
