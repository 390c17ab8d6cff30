#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace zq {

// Asks the user for one picture file (PNG, JPEG or WebP); none when they cancel.
class PicturePicker {
public:
    virtual ~PicturePicker() = default;
    virtual QCoro::Task<std::optional<QString>> pickPicture() = 0;
};

} // namespace zq
