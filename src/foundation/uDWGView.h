#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>

#include <functional>
#include <stdexcept>

class QLabel;

namespace foundation {

// A drawing file that cannot be opened or does not follow the preview layout.
class EDWGReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TDWGView;
using TNoPreviewEvent = std::function<void(TDWGView &Sender)>;
using TFileErrorEvent = std::function<void(TDWGView &Sender, const QString &FileName)>;

// Reads the preview bitmap that drawing files (DWG and kin) carry: the
// version code at 0, at 13 the offset of the preview area, whose entry
// table (after a 16-byte sentinel, a size and a count) lists the previews;
// code 2 is a device-independent bitmap. Every offset, count and size read
// from the file is checked against the file before it is used.
//
// Picture() is plain image data, so the reader may run on any thread;
// ImageCtrl and VersionLable are widgets and only the GUI thread sets them.
class TDWGView {
public:
    // Loads the preview at once. Raises EDWGReadError (after OnFileError)
    // when the file cannot be opened or its preview area lies outside it. A
    // file that reads but holds no usable bitmap leaves Picture() null and
    // calls OnNoPreview.
    void SetDWGFile(const QString &Value);
    QString DWGFile() const { return FDWGFile; }
    QString DWGVersion() const { return FDWGVersion; }
    // The preview read last; null when there is none.
    QImage Picture() const { return FPicture; }

    // Receives the release name of the version when set.
    QLabel *VersionLable() const;
    void SetVersionLable(QLabel *Value);
    // Receives the preview as its pixmap when set.
    QLabel *ImageCtrl() const;
    void SetImageCtrl(QLabel *Value);

    TNoPreviewEvent OnNoPreview;
    TFileErrorEvent OnFileError;

private:
    void ReadFile();

    QString FDWGVersion;
    QString FDWGFile;
    QImage FPicture;
    QPointer<QLabel> FVersionLable;
    QPointer<QLabel> FImageCtrl;
};

// "AutoCAD R2000" for "AC1015" and so on; "AutoCAD" for codes not listed.
QString DWGReleaseName(const QString &VersionCode);

// The bitmap of one code-2 entry: Data holds the 40-byte information
// header, the colour table and the pixels. Null when the header is not one
// we can read (compressed, odd depth, colour table over 256 entries) or
// the pixels do not fill the picture.
QImage DWGBitmapOfEntry(const QByteArray &Data);

} // namespace foundation
