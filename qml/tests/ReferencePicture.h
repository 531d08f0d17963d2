#pragma once

#include <QImage>
#include <QString>

// A picture of the interface kept in the repository, compared with what the interface draws now.
// Pictures differ when any pixel has a channel (alpha included) further apart than the tolerance:
// rendering may move a colour by a step or two, a changed look moves it by far more.
class ReferencePicture
{
public:
    explicit ReferencePicture(QString path);

    // Empty when `actual` matches; otherwise what differs (size, pixels over the tolerance, the worst).
    QString differenceFrom(const QImage& actual, int tolerance) const;
    // Replaces the kept picture (to be reviewed and committed when a change of the look is intended).
    bool replaceWith(const QImage& actual) const;

    // Black where both agree within the tolerance, the actual pixel elsewhere: shows where they part.
    static QImage differenceImage(const QImage& expected, const QImage& actual, int tolerance);

private:
    QString m_path;
};
