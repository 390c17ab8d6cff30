/*
 * Lets the user choose a screen or window of the room's call and starts sharing it.
 * pickScreenToShare waits for the call's list of sources, shows them as tiles in a sheet, waits
 * for the answer and passes the chosen source's id to the room. An answer is the tile's index plus
 * one, and the list stays in the coroutine until the answer is turned back into a source. The
 * widget and the room may go away during a wait, so both are held by QPointer and tested before
 * they are used again.
 */
#include "app/watch/views/screen_picker.h"

#include "app/ui/controls/flow_layout.h"
#include "app/ui/controls/messenger.h"
#include "app/ui/controls/sheet.h"
#include "app/ui/icons.h"
#include "app/ui/theme.h"
#include "app/watch/views/screen_share_help.h"
#include "zq_watch/watch_room.h"
#include "zq_watch/web_rtc_call.h"

#include <QAbstractButton>
#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zq {

namespace {

constexpr int pickerWidth = 520;
constexpr int tileWidth = 160;
// 160 * 9 / 16 gives 90, so a whole tile with its name is 160 by 112.
constexpr int thumbHeight = tileWidth * 9 / 16;
constexpr int nameHeight = 22;
constexpr int tileGap = 10;
constexpr double messageSeconds = 8;

// One source to share: its picture at 16:9, cropped to fill, or an icon of a screen or a window,
// and its name in one line under it.
class SourceTile : public QAbstractButton {
public:
    SourceTile(const ScreenChoice &choice, QWidget *parent) : QAbstractButton(parent), _isScreen(choice.isScreen)
    {
        setText(choice.name);
        setAccessibleName(choice.name);
        setToolTip(choice.name);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(tileWidth, thumbHeight + nameHeight);
        setFont(theme().font(TextStyle::note));
        // Data that cannot be decoded leaves the picture null, and the tile then paints the icon,
        // just as it does without a thumbnail.
        if (choice.thumbnail)
            _picture = QImage::fromData(*choice.thumbnail);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it inside the
        // tile.
        const QRectF frame(0.5, 0.5, tileWidth - 1, thumbHeight - 1);
        QPainterPath rounded;
        rounded.addRoundedRect(frame, 10, 10);
        // The rounded clip must end before the outline is drawn, or it would cut off the outer
        // half of the pen; restore() below lifts it.
        painter.save();
        painter.setClipPath(rounded);
        painter.fillRect(frame, theme().selected());
        if (!_picture.isNull()) {
            // Cover the frame: scale to the larger ratio and crop the middle.
            const QSizeF size = QSizeF(_picture.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
            // The frame is 159 by 89 around (80, 45). A square picture is scaled to 159 by 159, so
            // its top lies at 45 - 79.5 = -34.5 and the clip cuts 35 pixels off both top and
            // bottom.
            const QRectF target(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2, size.width(),
                                size.height());
            painter.drawImage(target, _picture);
        } else {
            const QRectF icon(frame.center().x() - 18, frame.center().y() - 18, 36, 36);
            Icons::paint(painter, _isScreen ? Icon::desktop : Icon::window, icon, theme().accent());
        }
        painter.restore();
        // Hover and focus share the colour; the thicker pen tells keyboard focus from hover.
        painter.setPen(QPen(underMouse() || hasFocus() ? theme().focus() : theme().divider(), hasFocus() ? 2 : 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(rounded);
        painter.setPen(theme().ink());
        const QRect line(0, thumbHeight + 3, tileWidth, nameHeight - 3);
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, tileWidth - 4));
    }
    // underMouse() is read while painting, so entering and leaving must ask for a repaint to
    // change the outline.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    bool _isScreen;
    QImage _picture;
};

// The picker: the sources as tiles; tapping one closes it with that source (its index + 1).
Sheet *openPicker(QWidget *context, const QList<ScreenChoice> &sources)
{
    auto *sheet = new Sheet(context, QStringLiteral("Share your screen"));
    sheet->setCardWidth(pickerWidth);
    sheet->addText(QStringLiteral("Friends see it instead of your camera. Netflix, Prime and other paid services show black "
                                  "when shared (they block it); use the browser mode for those. Sound is not shared, so play "
                                  "videos with your friends using the other modes."));
    auto *scroll = new QScrollArea(sheet->card());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *tiles = new QWidget;
    tiles->setAccessibleName(QStringLiteral("Sources"));
    auto *flow = new FlowLayout(tileGap, tileGap, tiles);
    flow->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < sources.size(); ++i) {
        auto *tile = new SourceTile(sources.at(i), tiles);
        // The index is captured by value, as the loop has moved on by the time of a click; with
        // the sheet as context the connection ends with it.
        QObject::connect(tile, &QAbstractButton::clicked, sheet, [sheet, i] { sheet->finish(i + 1); });
        flow->addWidget(tile);
    }
    scroll->setWidget(tiles);
    // The card shows through behind the tiles.
    scroll->viewport()->setAutoFillBackground(false);
    tiles->setAutoFillBackground(false);
    const int inner = pickerWidth - 2 * theme().control.sheetPadding;
    // One row of tiles needs 112 pixels. From two rows on, the minimum stops at 2 * 112 + 10 =
    // 234, and further rows can be reached by scrolling.
    scroll->setMinimumHeight(std::min(flow->heightForWidth(inner), 2 * (thumbHeight + nameHeight) + tileGap));
    sheet->body()->addWidget(scroll);
    sheet->addAction(Button::Kind::text, QStringLiteral("Cancel"), Sheet::cancelled);
    sheet->open();
    return sheet;
}

} // namespace

QCoro::Task<void> pickScreenToShare(QWidget *context, WatchRoom &room)
{
    // After the first wait the coroutine goes by these two pointers, not by the parameters, which
    // may refer to deleted objects by then.
    const QPointer<QWidget> view(context);
    QPointer<WatchRoom> open(&room);
    WebRtcCall *call = room.call();
    if (!view || !call)
        co_return;
    QList<ScreenChoice> sources;
    try {
        sources = co_await call->screens();
    } catch (const std::exception &) {
        // Nothing could be listed: the same as an empty list.
        sources.clear();
    }
    // The widget may have been closed while the sources were being listed.
    if (!view)
        co_return;
    if (sources.isEmpty()) {
        co_await screenShareHelp(view);
        co_return;
    }
    Sheet *picker = openPicker(view, sources);
    const int answer = co_await picker->result();
    // The room is tested here because it may have been left while the picker was open.
    if (answer == Sheet::cancelled || answer > sources.size() || !open)
        co_return;
    // The third tile has index 2 and answers 3, which leads back to sources.at(2).
    const std::optional<QString> message = co_await open->shareScreen(sources.at(answer - 1).id);
    if (message && view) {
        if (Messenger *messages = Messenger::of(view))
            messages->show(*message, messageSeconds);
    }
}

} // namespace zq
