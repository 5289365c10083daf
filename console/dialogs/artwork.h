#pragma once

#include <QPixmap>

// The console's pictures, drawn in code so that they scale and need no image files: the product
// image (a loudspeaker sending waves) and the icons of the three steps of setting it up.

namespace zentrana::console {

QPixmap ProductImage(int size);
QPixmap PhonesIcon(int size);
QPixmap GroupsIcon(int size);
QPixmap SipExtensionsIcon(int size);

}  // namespace zentrana::console
