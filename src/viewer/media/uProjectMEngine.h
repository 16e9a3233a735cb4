#pragma once

#include <QString>

#include <functional>
#include <memory>

// The visualiser's drawing engine behind a small interface, so that the
// host widget does not depend on how the pictures are made. The real one is
// projectM, drawing MilkDrop-style presets into the current GL context.
namespace viewer {

class IVisualiserEngine {
public:
    virtual ~IVisualiserEngine() = default;
    virtual void Resize(int Width, int Height) = 0;
    virtual void RenderFrame() = 0;
    // Interleaved float samples, Frames per channel.
    virtual void AddPCM(const float *Samples, int Frames, int Channels) = 0;
    virtual void SelectNext(bool HardCut) = 0;
    virtual void SelectPrevious() = 0;
    virtual void ToggleTitle() = 0;
    virtual int PresetCount() const = 0;
};

// Makes an engine for the current GL context; null (with the reason in
// Error) when it cannot.
using TVisualiserEngineFactory = std::function<std::unique_ptr<IVisualiserEngine>(
    const QString &PresetFolder, int Width, int Height, QString &Error)>;

std::unique_ptr<IVisualiserEngine> CreateProjectMEngine(const QString &PresetFolder, int Width, int Height,
                                                        QString &Error);

} // namespace viewer
