#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include "support/WaveFixtures.h"

#include <gst/gst.h>

#include <cmath>
#include <numbers>

// Media files made by the media back-end tests themselves.
namespace fixtures {

// Runs a GStreamer pipeline description to its end; false with the error
// text in AError when it fails.
inline bool RunPipeline(const QString &ADescription, QString &AError)
{
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(ADescription.toUtf8().constData(), &error);
    if (error) {
        AError = QString::fromUtf8(error->message);
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *message = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool done = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message && !done) {
        GError *failure = nullptr;
        gst_message_parse_error(message, &failure, nullptr);
        AError = QString::fromUtf8(failure->message);
        g_error_free(failure);
    }
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return done;
}

// An Ogg file of 2 s: two Vorbis audio streams (440 Hz and 880 Hz) and,
// when AWithVideo, a 320 x 240 Theora video stream.
inline bool MakeOgg(const QString &APath, bool AWithVideo, QString &AError)
{
    gst_init(nullptr, nullptr);
    QString description = QStringLiteral(
        "oggmux name=mux ! filesink location=\"%1\" "
        "audiotestsrc num-buffers=94 samplesperbuffer=1024 freq=440 ! audio/x-raw,rate=48000,channels=2 ! "
        "vorbisenc ! mux. "
        "audiotestsrc num-buffers=94 samplesperbuffer=1024 freq=880 ! audio/x-raw,rate=48000,channels=2 ! "
        "vorbisenc ! mux. ")
                              .arg(APath);
    if (AWithVideo)
        description += QStringLiteral("videotestsrc num-buffers=30 ! "
                                      "video/x-raw,width=320,height=240,framerate=15/1 ! theoraenc ! mux.");
    return RunPipeline(description, AError);
}

// An Ogg file whose short sound (two Vorbis buffers) ends before its
// 160 x 120 Theora video begins, 1 s in: one stream is over before the
// other has shown its first frame.
inline bool MakeOggWithLateVideo(const QString &APath, QString &AError)
{
    gst_init(nullptr, nullptr);
    return RunPipeline(QStringLiteral("oggmux name=mux ! filesink location=\"%1\" "
                                      "audiotestsrc num-buffers=2 samplesperbuffer=1024 ! "
                                      "audio/x-raw,rate=48000,channels=1 ! vorbisenc ! mux. "
                                      "videotestsrc num-buffers=10 timestamp-offset=1000000000 ! "
                                      "video/x-raw,width=160,height=120,framerate=10/1 ! theoraenc ! mux.")
                           .arg(APath),
                       AError);
}

} // namespace fixtures
