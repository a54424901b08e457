// The window opens the files a lab has through its Open button: a 16-bit LZW TIFF stack, a
// 16-bit PNG and a JPEG cut short, and saves PNG through its Save button.
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>

#include "shell/ui/console_widget.h"
#include "workstation_fixture.h"

namespace tarkel::test {

// Qt test object: QTEST_MAIN runs each private slot as a test case, and the moc include at the end
// is needed because the Q_OBJECT class is declared in this .cpp file.
class ImageFormatsTest : public QObject {
    Q_OBJECT

private slots:
    // Makes the input files on disk, opens them all in one Open click, then saves the current
    // image as PNG and finally tries to save over one of the opened files.
    void opensDeepCompressedAndCutFilesAndSavesPng()
    {
        // The TIFF and PNG inputs are made by shelling out to ImageMagick, so without it the test
        // is skipped rather than failed.
        if (std::system("convert -version >/dev/null 2>&1") != 0)
            QSKIP("ImageMagick's convert is not installed");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        auto path = [&](const char* name) { return folder.filePath(QLatin1String(name)).toStdString(); };
        {
            std::ofstream pgm(path("cells.pgm"), std::ios::binary);
            // A binary greymap, 2 by 2, with a maximum of 65535, so each sample takes two bytes,
            // high byte first; 112 becomes the bytes 0x00 0x70.
            pgm << "P5\n2 2\n65535\n";
            for (int v : {112, 1000, 2000, 3870})
                pgm.put(char(v >> 8)).put(char(v & 0xFF));
        }
        // Naming the greymap twice gives a two-page LZW TIFF, which is why the console reports
        // pages 0 to 1; the second command makes a single-page 16-bit PNG.
        const std::string make = "convert '" + path("cells.pgm") + "' '" + path("cells.pgm") + "' -compress lzw '" +
                                 path("cells.tif") + "' && convert '" + path("cells.pgm") + "' '" + path("cells.png") +
                                 "'";
        QCOMPARE(std::system(make.c_str()), 0);
        QVERIFY(saveImageFile(path("whole.jpg"), cv::Mat(64, 64, CV_8UC3, cv::Scalar(10, 200, 90))));
        std::ifstream whole(path("whole.jpg"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        // Keeps the first two thirds of the JPEG's bytes, so the decoder reaches the end of the
        // file before the image is complete.
        std::ofstream(path("cut.jpg"), std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);

        TestWindow w;
        // The queued dialog answer selects the three files at once; the two TIFF pages plus the
        // PNG and the JPEG make the four images checked below.
        w.files.opened.push_back({path("cells.tif"), path("cells.png"), path("cut.jpg")});
        w.click("MAINDLG", 1010);
        QCOMPARE(w.app().images.size(), size_t(4));
        const QString console = w.at<ConsoleWidget>("MAINDLG", 1070)->toPlainText();
        QVERIFY2(console.contains(QStringLiteral("cells.tif: 16-bit pages 0 to 1 mapped 112..3870 to 0..255\n"
                                                 "cells.png: 16-bit page 0 mapped 112..3870 to 0..255")),
                 qPrintable(console));
        QCOMPARE(w.ui.warnings,
                 std::vector<std::string>{"IJL|Premature end of JPEG file: the missing part of the image is grey"});
        // The status shows the cut JPEG, the last one opened, as a 64 by 64 colour image out of
        // four in total.
        QCOMPARE(w.at<QLineEdit>("MAINDLG", 1051)->text(), QStringLiteral("Size:64-64, Rgb, #0, Tot:4"));

        w.click("MAINDLG", 1012);  // Close keeps the current image only, so Save writes it alone
        QCOMPARE(w.app().images.size(), size_t(1));
        w.files.saved.push_back(path("saved.png"));
        w.click("MAINDLG", 1011);
        QCOMPARE(w.files.lastFilters.back().name, QStringLiteral("PNG"));
        // Saving added no warning, so the only warning is still the one from the cut JPEG.
        QCOMPARE(w.ui.warnings.size(), size_t(1));
        const cv::Mat saved = loadImageFile(path("saved.png"));
        QVERIFY(!saved.empty());
        // An infinity-norm difference of zero means the PNG read back matches every pixel of the
        // raster in memory.
        QCOMPARE(cv::norm(saved, w.app().current->raster, cv::NORM_INF), 0.0);

        // Over the 16-bit file that was opened, Save asks first; answered No, the file stays.
        std::ifstream deepIn(path("cells.png"), std::ios::binary);
        const std::string deepBytes((std::istreambuf_iterator<char>(deepIn)), std::istreambuf_iterator<char>());
        w.files.saved.push_back(path("cells.png"));
        w.click("MAINDLG", 1011);
        std::ifstream after(path("cells.png"), std::ios::binary);
        QCOMPARE(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), deepBytes);
        // The count still being one shows that declining the overwrite raised no warning.
        QCOMPARE(w.ui.warnings.size(), size_t(1));
    }
};

}  // namespace tarkel::test

QTEST_MAIN(tarkel::test::ImageFormatsTest)
#include "image_formats_qtest.moc"
