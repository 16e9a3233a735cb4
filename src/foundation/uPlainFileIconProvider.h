#pragma once

#include <QFileIconProvider>
#include <QMimeDatabase>

// Icons and types of files by their names alone, for the models that list
// folders for path completion and for file dialogs. The usual provider
// reads a file's first bytes to tell its type, and a folder model asks it
// on the window's thread for every entry listed or changed: a large, slow
// or busy folder, or a file such as /proc/kmsg whose read never ends, would
// hold the window.
namespace foundation {

class TPlainFileIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &Info) const override;
    QString type(const QFileInfo &Info) const override;

private:
    QMimeType MimeOf(const QFileInfo &Info) const;

    QMimeDatabase FMimes;
};

// One provider for every model and dialog; it outlives them all.
TPlainFileIconProvider &PlainFileIconProvider();

} // namespace foundation
