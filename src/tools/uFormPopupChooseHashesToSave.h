#pragma once

#include <QWidget>

class QListWidget;
class QPushButton;

namespace tools {

// The chooser that drops down from "Save to files": which digests get a
// check file.
class TfrmPopupChooseHash : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPopupChooseHash(QWidget *Parent = nullptr);

    // Replaces the items by these names, all unchecked.
    void SetDigestNames(const QStringList &Names);
    QStringList CheckedNames() const;
    void SetChecked(const QString &Name, bool Checked);
    int CheckedCount() const { return FCheckedCount; }

    QListWidget *chklbHashesToSave = nullptr;
    QPushButton *btnConfirmSaveToFiles = nullptr;

Q_SIGNALS:
    void OnConfirmSelection();

private:
    void btnConfirmSaveToFilesClick();
    int FCheckedCount = 0;
};

} // namespace tools
