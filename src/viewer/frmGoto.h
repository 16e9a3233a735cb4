#pragma once

#include <QDialog>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace viewer {

enum TGotoMode : quint8 { gmLine, gmPercent, gmOffset, gmHexOffset };

struct GotoParams {
    quint8 Mode = gmLine;
    qint64 Value = 0;
};

// The value typed for a mode: decimal, or hexadecimal digits alone for
// "Hexadecimal Offset" ("1F" and "1f" are 31; "0x1F" is refused).
std::optional<qint64> ParseGotoValue(quint8 AMode, const QString &AText);

// The "Go to" dialog: a line, a percentage or an offset.
class TQMFrmGoto : public QDialog {
    Q_OBJECT

public:
    explicit TQMFrmGoto(QWidget *AOwner = nullptr);

    QComboBox *cbGotoMode = nullptr;
    QLineEdit *edGotoValue = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    qint64 Value() const { return FValue; }

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    // Closes with OK on a valid value; otherwise shows why and stays open.
    void btnOKClick();

    qint64 FValue = 0;
};

// Shows the owner's dialog (made on first use) with the mode of Params and
// the value 1; afterwards Params holds the mode and value chosen, whatever
// the answer. Returns the dialog's result.
int ShowGotoDialog(QWidget *AOwner, GotoParams &Params);

} // namespace viewer
