#pragma once

#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QListWidget;

namespace foundation {

// A borderless drop-down holding one list whose entries may carry an image,
// shown below an edit field as its history. The caller positions, shows and
// hides it; picking an entry reports OnSelectItem with the inner list as
// sender.
class TMyFormSpComboList : public QWidget {
    Q_OBJECT
public:
    explicit TMyFormSpComboList(QWidget *parent = nullptr);

    QListWidget *SpTBXListBox = nullptr;
    // Image of each entry, parallel to the list; -1 for none.
    QList<int> ImagesIndex;

    // Adds the text (AObject kept with it) with its image index.
    void AddItem(const QString &ItemToAdd, int ImageIndex, const QVariant &AObject = {});
    void Clear();

    // With images set, every entry leaves room for an image, and entries are
    // high enough for the images and the text.
    const QList<QPixmap> &Images() const { return FImages; }
    void SetImages(const QList<QPixmap> &AImages);
    int ItemIndex() const { return FItemIndex; }
    // Selects the entry; -1 clears the selection.
    void SetItemIndex(int AIndex);
    int ItemCount() const;
    QStringList Items() const;
    void SetItems(const QStringList &AItems);

    // Whether the folder exists, symbolic links followed.
    static bool FolderExistsForList(const QString &APath);

Q_SIGNALS:
    void OnSelectItem(QObject *Sender);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SelectCurrent();

    QList<QPixmap> FImages;
    int FItemIndex = -1;
};

} // namespace foundation
