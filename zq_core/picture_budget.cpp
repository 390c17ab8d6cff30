#include "zq_core/picture_budget.h"

namespace zq {

namespace {

// The bit depth the PNG header (IHDR, the first chunk) states, or 8 when there is none to read.
int pngDepth(const QByteArray &bytes)
{
    if (bytes.size() < 25 || bytes.mid(12, 4) != "IHDR")
        return 8;
    return quint8(bytes[24]);
}

} // namespace

qint64 PictureBudget::decodeCost(const QByteArray &bytes, const QByteArray &format, QSize stated, QSize target)
{
    if (!stated.isValid() || stated.isEmpty())
        return 0;
    const qint64 whole = qint64(stated.width()) * stated.height();
    if (format == "jpeg" && target.isValid() && !target.isEmpty()) {
        // libjpeg decodes at 1/1 to 1/8 of the size, no smaller than the target, which is then
        // scaled from that.
        int scale = 1;
        while (scale < 8 && stated.width() / (scale * 2) >= target.width() && stated.height() / (scale * 2) >= target.height())
            scale *= 2;
        const qint64 decoded = qint64((stated.width() + scale - 1) / scale) * ((stated.height() + scale - 1) / scale);
        return (decoded + qint64(target.width()) * target.height()) * 4;
    }
    const int bytesPerPixel = format == "png" && pngDepth(bytes) > 8 ? 8 : 4;
    return whole * bytesPerPixel;
}

} // namespace zq
