// The window's font. The layout was made for an 8-point sans-serif; each system gets a face it
// always has, at a size where every caption, default text and typical value fits its control
// (the window tests check the fit).
#pragma once

#include <QFont>

namespace tovu {

QFont window_font();

}  // namespace tovu
