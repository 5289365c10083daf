/*
 * Builds the built-in settings with both the extension and the paging WAV file set to
 * sounds/pagetone.wav under programDir.
 */
#include "service/host/settings.h"

namespace zentrana {

Settings DefaultSettings(const std::filesystem::path& programDir) {
    Settings settings;
    const std::string pageTone = (programDir / "sounds" / "pagetone.wav").string();
    settings.adExtensionWavFile = pageTone;
    settings.adPagingWavFile = pageTone;
    return settings;
}

}  // namespace zentrana
