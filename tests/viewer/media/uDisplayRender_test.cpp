/*
 * Checks the path from sound samples to the oscilloscope picture, mostly by reading single pixels.
 * A ring buffer hands the newest frames to the reader, the analysis functions turn them into
 * integer waveforms or spectra, the feed functions scale these to the picture's size, and the
 * renderer draws them in one of its modes. The renderer keeps state between calls: peaks, bars and
 * the scrolled picture depend on earlier frames, so the order of the Render() calls matters. The
 * widget tests at the end run the whole chain.
 */
#include "viewer/media/uDisplayRender.h"
#include "viewer/media/uOscilloscope.h"
#include "viewer/media/uVisualFeed.h"

#include "foundation/uColors.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace viewer::media;

namespace {

// Brings a toolkit colour into the form QImage::pixel() and the renderer's getters use, so that
// both sides compare as plain numbers.
QRgb Opaque(foundation::TColor AColor)
{
    return foundation::ColorToQColor(AColor).rgba();
}

TEST(DisplayRender, StartsWithTheDefaultPictureAndPalette)
{
    TDisplayRender render;
    EXPECT_EQ(render.VideoBuffer().size(), QSize(110, 70));
    EXPECT_EQ(render.RendedRect(), QRect(0, 0, 110, 70));
    EXPECT_EQ(render.RenderMode(), 0);
    EXPECT_EQ(render.Peaks().size(), 110u);
    EXPECT_EQ(render.VideoBuffer().pixel(55, 35), render.ColorBackground());
    const QImage &palette = render.PaletteBitmap();
    ASSERT_EQ(palette.size(), QSize(5, 80));
    EXPECT_EQ(palette.pixel(2, 9), 0u) << "rows 0 to 9 are transparent black";
    // Row 10 is the first coloured one; checking both sides of the border catches a shift by one
    // row.
    EXPECT_EQ(palette.pixel(2, 10), render.ColorChannelRight());
    EXPECT_EQ(palette.pixel(4, 79), render.ColorChannelRight());
}

TEST(DisplayRender, ClNoneStoresTheDefaultUnlessAllowed)
{
    TDisplayRender render;
    // Two colours are moved off their defaults first, so that for them the checks below prove a
    // reset and not just an untouched start value.
    render.SetColorBackground(foundation::RGBToColor(0x102030));
    render.SetColorPeaks2And3(foundation::clBlack);
    for (auto setter : {&TDisplayRender::SetColorBackground, &TDisplayRender::SetColorChannelRight,
                        &TDisplayRender::SetColorChannelLeft, &TDisplayRender::SetColorChannelMiddel,
                        &TDisplayRender::SetColorPeaks2And3, &TDisplayRender::SetColorChannelDiff})
        (render.*setter)(foundation::clNone);
    EXPECT_EQ(render.ColorBackground(), Opaque(foundation::clBtnFace));
    EXPECT_EQ(render.ColorChannelRight(), Opaque(foundation::clWindowText));
    EXPECT_EQ(render.ColorChannelLeft(), Opaque(foundation::clGrayText));
    EXPECT_EQ(render.ColorChannelMiddel(), Opaque(foundation::clGrayText));
    EXPECT_EQ(render.ColorPeaks2And3(), qRgb(0, 0, 255)) << "the stored value $FF0000 is pure blue";
    EXPECT_EQ(render.ColorChannelDiff(), Opaque(foundation::clWindowText));

    render.AllowClNoneColor = true;
    render.SetColorBackground(foundation::clNone);
    EXPECT_EQ(qAlpha(render.ColorBackground()), 0) << "allowed, clNone is no colour at all";
}

TEST(DisplayRender, ModeFiveDrawsOnlyTheBarsThatFitTheWidth)
{
    TDisplayRender render;
    render.SetRenderMode(5);
    // 20 values are offered, but at 6 columns a bar only 110 / 6 = 18 fit. Each bar is 30 high in
    // a picture of 70 rows and so covers rows 37 to 66.
    render.Render({}, TFFTData(20, 30));
    const QImage &picture = render.VideoBuffer();
    const int height = picture.height();
    // Bar i covers columns 6i+1 to 6i+5, from H-bar-3 down to H-4.
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(picture.pixel(6 * i + 1, height - 10), render.ColorChannelRight()) << "bar " << i;
        EXPECT_EQ(picture.pixel(6 * i + 5, height - 4), render.ColorChannelRight()) << "bar " << i;
        EXPECT_EQ(picture.pixel(6 * i, height - 10), render.ColorBackground()) << "gap before bar " << i;
        EXPECT_EQ(picture.pixel(6 * i + 3, height - 3), render.ColorBackground()) << "below bar " << i;
    }
    EXPECT_EQ(picture.pixel(109, height - 10), render.ColorBackground()) << "the 19th bar (110 div 6 = 18) is left out";
    // The peak line lies on the top row of the bar, 70 - 30 - 3 = 37; row 36 above it is empty
    // again.
    EXPECT_NE(picture.pixel(3, height - 30 - 3), render.ColorBackground()) << "the peak line";
    EXPECT_EQ(picture.pixel(3, height - 30 - 4), render.ColorBackground());
}

TEST(DisplayRender, PeaksFallOnePixelAndBarsThreePerFrameInEverySpectrumMode)
{
    for (int mode = 5; mode <= 9; ++mode) {
        TDisplayRender render;
        render.SetRenderMode(mode);
        render.Render({}, {50});
        EXPECT_EQ(render.Peaks()[0], 50);
        // With a value of 0 the old state decides: the peak falls from 50 to 49, the bar by three
        // to 47.
        render.Render({}, {0});
        EXPECT_EQ(render.Peaks()[0], 49) << "mode " << mode;
        EXPECT_EQ(render.Bars()[0], 47) << "mode " << mode;
        // A higher value takes over at once, without a gradual rise. 80 does not fit into 70 rows
        // and is cut to 69.
        render.Render({}, {80});
        EXPECT_EQ(render.Peaks()[0], 69) << "values stop at the height minus 1";
        EXPECT_EQ(render.Bars()[0], 69);
    }
    TDisplayRender render;
    render.SetRenderMode(6);
    render.Render({}, {2});
    // 2 - 3 would be -1; a negative height must not reach the drawing code.
    render.Render({}, {0});
    EXPECT_EQ(render.Bars()[0], 0) << "a falling bar stops at 0";
}

TEST(DisplayRender, APictureTallerThan255PixelsKeepsItsHeights)
{
    TDisplayRender render;
    render.SetRendedRect(QRect(0, 0, 40, 400));
    render.SetRenderMode(8);
    // 300 does not fit into a byte, so a height stored in 8 bits would come back as 44.
    render.Render({}, TFFTData(40, 300));
    EXPECT_EQ(render.Peaks()[3], 300);
    EXPECT_EQ(render.Bars()[3], 300);
    // The peak row is 400 - 300 - 3 = 97.
    EXPECT_EQ(render.VideoBuffer().pixel(3, 400 - 300 - 3), render.ColorPeaks2And3());
    EXPECT_NE(render.VideoBuffer().pixel(3, 390), render.ColorBackground()) << "the stretched palette";
}

TEST(DisplayRender, ModeNineDrawsLedBlocksEveryTenthColumn)
{
    TDisplayRender render;
    render.SetRenderMode(9);
    render.Render({}, TFFTData(110, 30));
    const QImage &picture = render.VideoBuffer();
    EXPECT_EQ(picture.pixel(5, 66 - 1), render.ColorChannelRight()) << "inside the first block";
    EXPECT_EQ(picture.pixel(5, 64), render.ColorBackground()) << "the LED line at y = 64";
    // The sum is row 36, just over the top of a bar of 30.
    EXPECT_EQ(picture.pixel(5, 70 - 4 - 28 - 2), render.ColorBackground()) << "above the block";
}

TEST(DisplayRender, WaveModeZeroDrawsBothLinesThenFadesAndScrollsThem)
{
    TDisplayRender render;
    // Every point is equal, so both channels are level lines: the first at row 20 + 10 = 30, the
    // second at row 40.
    render.Render(TWaveData(110, QPoint(20, 40)), {});
    const QImage &picture = render.VideoBuffer();
    EXPECT_EQ(picture.pixel(50, 30), render.ColorChannelRight()) << "first channel at X + 10";
    EXPECT_EQ(picture.pixel(50, 40), render.ColorChannelLeft()) << "second channel at Y";
    // The new lines are drawn at rows 10 and 0, well away from row 29, to which the old line from
    // row 30 has moved. What is read there is the faded old line alone.
    render.Render(TWaveData(110, QPoint(0, 0)), {});
    const QRgb faded = picture.pixel(50, 29);
    const auto toward = [](int from, int to) { return from + (to - from) * 32 / 255; };
    EXPECT_EQ(qRed(faded), toward(qRed(render.ColorChannelRight()), qRed(render.ColorBackground())))
        << "one row up, blended with the background at alpha 32";
    EXPECT_EQ(picture.pixel(50, 69), render.ColorBackground()) << "the uncovered bottom row";
}

TEST(DisplayRender, CurveModesScrollRightByFivePixels)
{
    for (int mode : {3, 4}) {
        TDisplayRender render;
        render.SetRenderMode(mode);
        render.Render(TWaveData(110, QPoint(40, 40)), {});
        // A copy, since the next Render() paints over the buffer; QImage shares its pixels until
        // one side is written to.
        const QImage before = render.VideoBuffer();
        // Without new wave data the scroll is the only thing that can move the curves.
        render.Render({}, {});
        EXPECT_EQ(render.VideoBuffer().pixel(2, 35), render.ColorBackground()) << "mode " << mode;
        // Counts the pixels that were painted before and are painted again five columns further
        // right. A minimum is asked for instead of a full match.
        int moved = 0;
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x + 5 < 110; ++x)
                moved += before.pixel(x, y) != render.ColorBackground() &&
                         render.VideoBuffer().pixel(x + 5, y) != render.ColorBackground();
        EXPECT_GT(moved, 10) << "the curves of mode " << mode << " moved 5 pixels right";
    }
}

TEST(VisualFeed, MonoWaveformRunsFiveBelowAndStereoTakesTheSecondBlock)
{
    std::vector<int> data(2 * WaveChannelBlock, 0);
    // One flat buffer holds both channels, the second starting at WaveChannelBlock. Constant
    // values make the result independent of which sample lands in a column.
    for (int i = 0; i < 300; ++i) {
        data[size_t(i)] = 200;
        data[size_t(WaveChannelBlock + i)] = 100;
    }
    const TWaveData mono = WaveDataOf(data, 1, 300, 255, QSize(150, 85));
    ASSERT_EQ(mono.size(), 150u);
    // 200 / 3 = 66 in whole numbers, and 66 - 5 = 61.
    EXPECT_EQ(mono[7], QPoint(66, 61)) << "scale 255 div 85 = 3; mono Y = X - 5";
    const TWaveData stereo = WaveDataOf(data, 2, 300, 255, QSize(150, 85));
    // Stereo takes Y from the second block: 100 / 3 = 33.
    EXPECT_EQ(stereo[7], QPoint(66, 33));
}

TEST(VisualFeed, SpectrumValuesAreLimitedToFiveAndHeightMinusTen)
{
    const std::vector<int> data = {0, 255, 30, 100};
    // The scale is 255 / 85 = 3. 0 is raised to 5, 255 / 3 = 85 is cut to 85 - 10 = 75, 30 gives
    // 10 and 100 gives 33.
    EXPECT_EQ(FFTDataOf(data, 255, QSize(4, 85)), (TFFTData{5, 75, 10, 33}));
    EXPECT_EQ(FFTDataOf(data, 255, QSize(6, 85)), (TFFTData{5, 75, 10, 33, 0, 0}))
        << "columns without a delivered value stay 0";
}

TEST(VisualFeed, ASineShowsItsPeakInTheRightSpectrumBin)
{
    const int rate = 48000;
    std::vector<float> frames;
    for (int i = 0; i < 2048; ++i) {
        const float s = 0.5f * std::sin(2 * std::numbers::pi_v<float> * 3000.0f * float(i) / rate);
        // The same sample goes in twice, as the left and right half of one interleaved frame.
        frames.push_back(s);
        frames.push_back(s);
    }
    const std::vector<int> spectrum = AnalyseSpectrum(frames, 2);
    ASSERT_EQ(spectrum.size(), size_t(SpectrumFftSize / 2));
    const auto peak = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
    EXPECT_EQ(peak, 32) << "3000 Hz is bin 3000 / 48000 * 512";
    // A flat spectrum could also have its maximum at bin 32; a far bin of less than half the
    // height shows a real peak.
    EXPECT_LT(spectrum[100], spectrum[32] / 2);

    int numSamples = 0;
    const std::vector<int> wave = AnalyseWaveform(frames, 2, numSamples);
    EXPECT_EQ(numSamples, 2048);
    // The sine starts at 0, which maps to the middle of the 0 to 255 range.
    EXPECT_EQ(wave[0], 128) << "silence is mid-scale";
    EXPECT_EQ(wave[size_t(WaveChannelBlock)], 128);
}

TEST(SampleRing, TheReaderGetsTheNewestWholeFramesOnce)
{
    TSampleRing ring;
    int channels = 0;
    EXPECT_TRUE(ring.ReadNewest(100, channels).empty());
    // Ten more than the ring holds, so the oldest samples are overwritten. Each sample carries its
    // own index, which shows exactly which ones come back.
    std::vector<float> samples(TSampleRing::Capacity + 10);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i);
    ring.Write(samples.data(), samples.size(), 2);
    const std::vector<float> newest = ring.ReadNewest(4, channels);
    EXPECT_EQ(channels, 2);
    ASSERT_EQ(newest.size(), 8u);
    // Four frames of two channels are the last 8 samples written; the first of them sits 8 before
    // the end, at the start of a frame.
    EXPECT_EQ(newest.back(), float(samples.size() - 1));
    EXPECT_EQ(newest.front(), float(samples.size() - 8));
    EXPECT_TRUE(ring.ReadNewest(4, channels).empty()) << "nothing new since";
    // The comma operator makes the write happen before the read. Six new samples are enough to
    // allow a read, and its length is then set by the limit, so older samples come back as well.
    const std::vector<float> all = (ring.Write(samples.data(), 6, 2), ring.ReadNewest(100000, channels));
    EXPECT_EQ(all.size(), TSampleRing::Capacity / 2) << "at most half the ring, so the writer never laps the reader";
}

TEST(Oscilloscope, ModesWrapAndAClickMovesOn)
{
    TOscilloscope scope;
    scope.resize(157, 91);
    scope.show();
    scope.SetOscilloRenderMode(12);
    // An out-of-range mode goes to 0 and is not reduced by a remainder, which would give 2 for 12
    // with the ten modes 0 to 9.
    EXPECT_EQ(scope.OscilloRenderMode(), 0);
    scope.SetOscilloRenderMode(9);
    QTest::mouseClick(&scope, Qt::LeftButton);
    EXPECT_EQ(scope.OscilloRenderMode(), 0);
    QTest::mouseClick(&scope, Qt::LeftButton);
    EXPECT_EQ(scope.OscilloRenderMode(), 1);
    EXPECT_EQ(scope.Render().VideoBuffer().size(), QSize(157, 91)) << "the picture follows the widget's size";
}

TEST(Oscilloscope, DrawsOnlyWhenTheTapBroughtSamples)
{
    TOscilloscope scope;
    scope.resize(157, 91);
    // The test writes to the ring and the widget reads from it, so both hold a share.
    auto tap = std::make_shared<TSampleRing>();
    scope.SetTap(tap);
    scope.SetOscilloRenderMode(5);
    EXPECT_FALSE(scope.RenderNewest());
    std::vector<float> loud(4096);
    // A square wave eight frames up and eight down; i / 2 is the frame number, which gives both
    // channels the same value.
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = (i / 2) % 16 < 8 ? 0.9f : -0.9f;
    tap->Write(loud.data(), loud.size(), 2);
    EXPECT_TRUE(scope.RenderNewest());
    // The samples were used up by the call before, so there is nothing to draw.
    EXPECT_FALSE(scope.RenderNewest());
    // The feed raises even a silent column to 5, so only a bar above 5 proves that sound arrived.
    EXPECT_GT(*std::max_element(scope.Render().Bars().begin(), scope.Render().Bars().end()), 5);
}

} // namespace
