// The program's icon, painted at run time: a gauge-blue tile with a white reading curve.
#pragma once

#include <QIcon>

namespace tovu {

QIcon tovu_icon();

}  // namespace tovu
