#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

// The application object of every process role. No exception may leave an
// event handler: one that does is caught here, handed to the handler of
// unexpected exceptions, and the program goes on.
namespace shell {

class TQMApplication : public QApplication {
    Q_OBJECT
public:
    TQMApplication(int &argc, char **argv);
    bool notify(QObject *Receiver, QEvent *Event) override;

private:
    friend QStringList ProgramArguments();
    QStringList FArguments;
};

// The arguments the program was started with, after its own name, each
// turned into text by its bytes (see platform/CommandLineArguments.h), so a
// path there names the very file; Qt's own list under another application
// object.
QStringList ProgramArguments();

// Receives the message and the class name of an unexpected exception.
using TUnexpectedExceptionHandler = std::function<void(const QString &Message, const QString &ClassName)>;
// The main window sets its events-log writer here; null restores the
// default, a line on standard error.
void SetUnexpectedExceptionHandler(TUnexpectedExceptionHandler Handler);
// Hands a caught exception to the handler; a handler that fails itself only
// leaves a line on standard error.
void HandleUnexpectedException(std::exception_ptr Exception);
// The message and the readable class name of a caught exception.
void DescribeException(std::exception_ptr Exception, QString &Message, QString &ClassName);

} // namespace shell
