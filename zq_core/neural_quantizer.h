#pragma once

#include <QImage>
#include <QList>
#include <QRgb>

namespace zq {

// Learns a small palette for a picture with a self-organising network of colours (Dekker's
// neural-net quantiser). It learns red, green, blue and alpha together, so a cut-out picture keeps
// its transparent background and soft edges once reduced.
class NeuralQuantizer {
public:
    // `colours` entries; `sampling` 1 learns from every pixel, 10 from every tenth.
    explicit NeuralQuantizer(int colours = 192, int sampling = 10);

    // The palette for `image` (any format; read as non-premultiplied RGBA), `colours` entries long.
    QList<QRgb> palette(const QImage &image) const;

private:
    int _colours;
    int _sampling;
};

} // namespace zq
