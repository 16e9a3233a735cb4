#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tools {

// Asks for the user's own key for the scanning service. Done is enabled
// for exactly 64 hexadecimal digits (kept as typed); "Forget my key" closes
// with no key, and the look-up stays off until one is given.
class TfrmVirusTotalKey : public QDialog {
    Q_OBJECT
public:
    static constexpr int ForgetKeyResult = 5;

    explicit TfrmVirusTotalKey(const QString &UserKey, QWidget *Parent = nullptr);

    QString UserKey() const;
    QLineEdit *edUserKey = nullptr;
    QPushButton *btnDone = nullptr;
    QPushButton *btnForgetKey = nullptr;

private:
    void edUserKeyChange();
};

} // namespace tools
