#pragma once

#include "app/services/picture_picker.h"

#include <QPointer>

class QWidget;

namespace zq {

// The platform's file picker for one picture, opened over `parent` and awaited without a nested
// event loop.
class DialogPicturePicker : public PicturePicker {
public:
    explicit DialogPicturePicker(QWidget *parent);
    QCoro::Task<std::optional<QString>> pickPicture() override;

private:
    QPointer<QWidget> _parent;
};

} // namespace zq
