// Writes the program's icon as a Windows icon file, one PNG image for each size the icon is
// painted at, for the resource that gives tovu.exe its icon on Windows (window/tovu.ico):
//   QT_QPA_PLATFORM=offscreen build/window/tovu_icon_file window/tovu.ico
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>
#include <vector>

#include "tovu_icon.h"

namespace {

void put16(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

void put32(QByteArray& out, qint64 value) {
    put16(out, static_cast<int>(value & 0xFFFF));
    put16(out, static_cast<int>((value >> 16) & 0xFFFF));
}

}  // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tovu_icon_file OUTPUT.ico\n");
        return 2;
    }
    const QIcon icon = tovu::tovu_icon();
    std::vector<QByteArray> images;
    std::vector<int> sizes;
    for (const QSize& size : icon.availableSizes()) {
        if (size.width() > 256) continue;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!icon.pixmap(size).save(&buffer, "PNG")) {
            std::fprintf(stderr, "tovu_icon_file: cannot make the %dx%d image\n", size.width(), size.height());
            return 1;
        }
        images.push_back(png);
        sizes.push_back(size.width());
    }

    // The icon directory: a 6-byte header, a 16-byte entry per image, then the images.
    QByteArray out;
    put16(out, 0);
    put16(out, 1);  // an icon
    put16(out, static_cast<int>(images.size()));
    qint64 offset = 6 + 16 * static_cast<qint64>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        out.append(static_cast<char>(sizes[i] == 256 ? 0 : sizes[i]));  // width; 0 means 256
        out.append(static_cast<char>(sizes[i] == 256 ? 0 : sizes[i]));  // height
        out.append('\0');                                               // no palette
        out.append('\0');
        put16(out, 1);   // colour planes
        put16(out, 32);  // bits per pixel
        put32(out, images[i].size());
        put32(out, offset);
        offset += images[i].size();
    }
    for (const QByteArray& image : images) out.append(image);

    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) {
        std::fprintf(stderr, "tovu_icon_file: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("wrote %s: %zu images\n", argv[1], images.size());
    return 0;
}
