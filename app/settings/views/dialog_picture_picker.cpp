/*
 * Opens a file dialog for one picture without blocking and gives the awaiting caller the chosen
 * path, or an empty optional when the dialog closes without a choice.
 */
#include "app/settings/views/dialog_picture_picker.h"

#include <QCoroSignal>
#include <QFileDialog>

namespace zq {

DialogPicturePicker::DialogPicturePicker(QWidget *parent) : _parent(parent)
{
}

QCoro::Task<std::optional<QString>> DialogPicturePicker::pickPicture()
{
    QPointer<QFileDialog> dialog = new QFileDialog(_parent, QStringLiteral("Upload your picture"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Pictures (*.png *.jpg *.jpeg *.webp)"));
    // Lives in the coroutine's frame, so the lambda can still write to it during the wait.
    std::optional<QString> chosen;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [&chosen](const QString &file) { chosen = file; });
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    co_return chosen;
}

} // namespace zq
