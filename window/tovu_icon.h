// The program's icon: the PNG sizes of its desktop icon (dist/unix/menuicons), built into the
// program as Qt resources. An icon without pixmaps means the resources were not linked in.
#pragma once

#include <QIcon>

namespace tovu {

QIcon tovu_icon();

}  // namespace tovu
