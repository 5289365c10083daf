#include "service/storage/legacyimport.h"

namespace zentrana {

void ImportLegacyData() {}

}  // namespace zentrana
