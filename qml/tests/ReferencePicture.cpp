/*
 * Compares pictures pixel by pixel after converting both to premultiplied ARGB32. The distance
 * between two pixels is the largest absolute difference of any one channel. differenceFrom counts
 * the pixels over the tolerance and reports the worst one; replaceWith overwrites the stored file,
 * and differenceImage paints black over every pixel that agrees.
 */
#include "ReferencePicture.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>

namespace {

QImage normalized(const QImage& image)
{
    // One common format lets the loops read scan lines as QRgb arrays whatever each source format
    // was; because the format is premultiplied, the colour channels of translucent pixels are
    // scaled by alpha before they are compared.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

int channelDistance(QRgb a, QRgb b)
{
    // For example, (10,20,30,255) against (12,20,25,255) gives max(2,0,5,0) = 5.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

} // namespace

ReferencePicture::ReferencePicture(QString path)
    : m_path(std::move(path))
{
}

QString ReferencePicture::differenceFrom(const QImage& actual, int tolerance) const
{
    const QImage expected(m_path);
    if (expected.isNull())
        return QStringLiteral("no reference picture %1").arg(m_path);
    // This check has to come before the loop, which indexes both images with the reference's
    // dimensions.
    if (expected.size() != actual.size()) {
        return QStringLiteral("size %1x%2, the reference has %3x%4")
            .arg(actual.width()).arg(actual.height()).arg(expected.width()).arg(expected.height());
    }
    const QImage a = normalized(actual);
    const QImage e = normalized(expected);
    int over = 0;
    int worst = 0;
    QPoint worstAt;
    for (int y = 0; y < e.height(); ++y) {
        const auto* expectedLine = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        const auto* actualLine = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        for (int x = 0; x < e.width(); ++x) {
            const int distance = channelDistance(expectedLine[x], actualLine[x]);
            if (distance > tolerance)
                ++over;
            // The worst pixel is tracked even within the tolerance, but it is reported only when
            // some pixel is over; with the strict comparison, the first pixel wins a tie.
            if (distance > worst) {
                worst = distance;
                worstAt = QPoint(x, y);
            }
        }
    }
    if (over == 0)
        return {};
    return QStringLiteral("%1 pixels differ by more than %2; the most (%3) at %4,%5: %6 instead of %7")
        .arg(over).arg(tolerance).arg(worst).arg(worstAt.x()).arg(worstAt.y())
        .arg(QColor::fromRgba(a.pixel(worstAt)).name(QColor::HexArgb),
             QColor::fromRgba(e.pixel(worstAt)).name(QColor::HexArgb));
}

bool ReferencePicture::replaceWith(const QImage& actual) const
{
    // Creates the folder, so a picture with a new name can be written.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    return actual.save(m_path, "PNG");
}

QImage ReferencePicture::differenceImage(const QImage& expected, const QImage& actual, int tolerance)
{
    const QImage e = normalized(expected);
    QImage result = normalized(actual);
    // Different sizes, a missing reference included, return the actual picture unchanged.
    if (e.size() != result.size())
        return result;
    for (int y = 0; y < result.height(); ++y) {
        const auto* expectedLine = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            if (channelDistance(expectedLine[x], line[x]) <= tolerance)
                line[x] = qRgba(0, 0, 0, 255);
        }
    }
    return result;
}
