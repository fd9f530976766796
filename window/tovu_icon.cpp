#include "tovu_icon.h"

#include <QDirIterator>

namespace tovu {

QIcon tovu_icon() {
    QIcon icon;
    QDirIterator files(QStringLiteral(":/icon"));
    while (files.hasNext()) icon.addFile(files.next());
    return icon;
}

}  // namespace tovu
