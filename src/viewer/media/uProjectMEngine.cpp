#include "viewer/media/uProjectMEngine.h"

#include <libprojectM/projectM.hpp>

#include <QFile>

namespace viewer {

namespace {

constexpr const char *FontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TProjectMEngine : public IVisualiserEngine {
public:
    explicit TProjectMEngine(std::unique_ptr<projectM> Engine)
        : FEngine(std::move(Engine))
    {
    }
    void Resize(int Width, int Height) override { FEngine->projectM_resetGL(Width, Height); }
    void RenderFrame() override { FEngine->renderFrame(); }
    void AddPCM(const float *Samples, int Frames, int Channels) override
    {
        if (Channels == 2)
            FEngine->pcm()->addPCMfloat_2ch(Samples, Frames * 2);
        else if (Channels == 1)
            FEngine->pcm()->addPCMfloat(Samples, Frames);
    }
    void SelectNext(bool HardCut) override { FEngine->selectNext(HardCut); }
    void SelectPrevious() override { FEngine->selectPrevious(true); }
    void ToggleTitle() override { FEngine->key_handler(PROJECTM_KEYDOWN, PROJECTM_K_F3, PROJECTM_KMOD_NONE); }
    int PresetCount() const override { return int(FEngine->getPlaylistSize()); }

private:
    std::unique_ptr<projectM> FEngine;
};

} // namespace

std::unique_ptr<IVisualiserEngine> CreateProjectMEngine(const QString &PresetFolder, int Width, int Height,
                                                        QString &Error)
{
    projectM::Settings settings;
    settings.meshX = 32;
    settings.meshY = 24;
    settings.fps = 35;
    settings.textureSize = 512;
    settings.windowWidth = qMax(1, Width);
    settings.windowHeight = qMax(1, Height);
    settings.presetURL = QFile::encodeName(PresetFolder).toStdString();
    settings.titleFontURL = FontFile;
    settings.menuFontURL = FontFile;
    settings.datadir = "/usr/share/projectM";
    settings.smoothPresetDuration = 5;
    settings.presetDuration = 30;
    settings.shuffleEnabled = true;
    try {
        auto engine = std::make_unique<TProjectMEngine>(std::make_unique<projectM>(settings));
        if (engine->PresetCount() == 0) {
            Error = QStringLiteral("The visualiser found no presets in \"%1\"").arg(PresetFolder);
            return nullptr;
        }
        return engine;
    } catch (const std::exception &failure) {
        Error = QStringLiteral("The visualiser could not start: %1").arg(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        Error = QStringLiteral("The visualiser could not start");
    }
    return nullptr;
}

} // namespace viewer
