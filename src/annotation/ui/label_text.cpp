/*
 * Renders label text into an 8-bit alpha image with the application font at a fixed pixel size. It
 * returns that image as an OpenCV coverage matrix together with the baseline point where drawing
 * started. The bytes are decoded as UTF-8, falling back to Latin-1, and drawn inside a two-pixel
 * margin.
 */
#include "annotation/ui/label_text.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringDecoder>

namespace tarkel {

namespace {

// Capitals as tall as the Hershey font's at scale 1.0 (9 pixels).
constexpr int kLabelFontPixels = 12;

QString decoded(const std::string& text)
{
    // Decoding statelessly in one call and then checking hasError tells whether any byte sequence
    // in the text was invalid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return utf8.hasError() ? QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())) : s;
}

}  // namespace

TextCoverage labelTextCoverage(const std::string& text)
{
    QFont font = QApplication::font();
    font.setPixelSize(kLabelFontPixels);
    const QFontMetrics metrics(font);
    const QString shown = decoded(text);
    const int margin = 2;
    QImage image(metrics.horizontalAdvance(shown) + 2 * margin, metrics.height() + 2 * margin, QImage::Format_Alpha8);
    image.fill(0);
    const QPoint origin(margin, margin + metrics.ascent());
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::black);  // opaque: the alpha is the coverage
        painter.drawText(origin, shown);
    }
    TextCoverage coverage;
    // Rows are copied one by one because QImage scanlines are padded to 4-byte multiples and can
    // be wider than the image.
    coverage.alpha.create(image.height(), image.width(), CV_8UC1);
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), image.width(), coverage.alpha.ptr<uchar>(y));
    coverage.origin = {origin.x(), origin.y()};
    return coverage;
}

}  // namespace tarkel
