// Tags and cover pictures of audio files, read through TagLib. The first
// byte picks the file kind by its extension, the rest is the file.
#include "support/FuzzSupport.h"
#include "viewer/media/uQMAudioFiles.h"

using namespace viewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::EnsureApplication();
    if (size == 0)
        return 0;
    static const char *Extensions[] = {"mp3", "flac", "ape", "wv", "mpc", "tta", "ogg", "m4a", "wav"};
    static const bool noThumbnails = [] {
        TQMAudioFiles::SetThumbnailProvider([](const QString &, const QSize &) { return QImage(); });
        return true;
    }();
    (void)noThumbnails;
    const char *extension = Extensions[data[0] % std::size(Extensions)];
    const QString file = fuzz::WriteInputFile(QStringLiteral("input.") + QLatin1String(extension),
                                              fuzz::InputBytes(data + 1, size - 1));
    const TQMAudioFiles audio(file);
    fuzz::Expect(audio.IsKnown() || audio.Error().contains(file), "an unreadable file is named");
    fuzz::Expect(audio.DurationSec() >= 0, "a duration is never negative");
    for (int i = 0; i < audio.PictureCount(); ++i)
        fuzz::Expect(!audio.GetPicture(i).isNull(), "only pictures that decode are kept");
    return 0;
}
