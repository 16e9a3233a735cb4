// A thumbnail plug-in for the tests, built in several variants by the
// definitions CMake gives it: whether it says it is ours, whether it has a
// name, whether it offers thumbnails. When it offers one, it opens the file
// by the path it is given and paints the box in QMX_COLOUR, leaving the top
// byte of each pixel at zero as a careless plug-in might.
#include <cstdio>

extern "C" {

bool IsPluginForQM()
{
    return QMX_IS_PLUGIN;
}

#if QMX_HAS_NAME
void PluginName(const char **Name)
{
    *Name = QMX_NAME;
}
#endif

bool DoYouGiveViewForThumbnail()
{
    return QMX_GIVES_VIEW;
}

bool ViewForThumbnail(const char *Path, unsigned char *Pixels, int Width, int Height, int BytesPerLine)
{
    std::FILE *file = std::fopen(Path, "rb");
    if (!file)
        return false;
    std::fclose(file);
    for (int y = 0; y < Height; ++y) {
        auto *line = reinterpret_cast<unsigned int *>(Pixels + y * BytesPerLine);
        for (int x = 0; x < Width; ++x)
            line[x] = QMX_COLOUR;
    }
    return true;
}
}
