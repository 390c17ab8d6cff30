/*
 * Lets the user choose one picture by passing the parent widget, a title and a four-extension
 * filter to the shared file prompt.
 */
#include "app/services/views/dialog_picture_picker.h"

#include "app/ui/controls/ask_for_one_file.h"

#include <QWidget>

namespace zq {

DialogPicturePicker::DialogPicturePicker(QWidget *parent) : _parent(parent)
{
}

QCoro::Task<std::optional<QString>> DialogPicturePicker::pickPicture()
{
    return askForOneFile(_parent, QStringLiteral("Upload your picture"), QStringLiteral("Pictures (*.png *.jpg *.jpeg *.webp)"));
}

} // namespace zq
