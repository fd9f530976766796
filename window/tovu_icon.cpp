#include "tovu_icon.h"

#include <QDirIterator>
#include <QImageReader>
#include <QPixmap>

namespace tovu {

QIcon tovu_icon() {
    QIcon icon;
    QDirIterator files(QStringLiteral(":/icon"));
    while (files.hasNext()) {
        // Read as PNG, no guessing: a guess asks every image format plugin first, loading each.
        QImageReader reader(files.next(), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

}  // namespace tovu
