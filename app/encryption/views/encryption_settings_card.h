#pragma once

#include <QWidget>

class QLabel;

namespace zq {

class Button;
class E2ee;

// Whether this device takes part in end-to-end encryption, and on a linked device the ways to
// approve a new device and to show the recovery key.
class EncryptionSettingsCard : public QWidget {
    Q_OBJECT
public:
    explicit EncryptionSettingsCard(E2ee &e2ee, QWidget *parent = nullptr);

    // The status line for the current status.
    QString statusText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void showRecoveryKey();

    E2ee &_e2ee;
    QLabel *_status;
    Button *_link;
    Button *_key;
};

} // namespace zq
