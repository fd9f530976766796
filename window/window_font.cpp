#include "window_font.h"

namespace tovu {

QFont window_font() {
#if defined(Q_OS_WIN)
    // Tahoma, the face of Windows' own 8-point dialogs, on every Windows since 2000: at 8 points
    // (11 pixels at 100 % scale) its metrics leave every text whole in these sizes.
    QFont face(QStringLiteral("Tahoma"));
    face.setStyleHint(QFont::SansSerif);
    face.setPixelSize(11);
#else
    // A semi-condensed 10-pixel DejaVu Sans keeps every text whole in these sizes, at any scale.
    QFont face(QStringLiteral("DejaVu Sans"));
    face.setStyleHint(QFont::SansSerif);
    face.setPixelSize(10);
    face.setStretch(QFont::SemiCondensed);
#endif
    return face;
}

}  // namespace tovu
