/*
 * Stops exceptions thrown by event handlers from passing through Qt's event delivery, and keeps
 * the program's arguments. notify hands a caught exception to HandleUnexpectedException, which
 * turns it into a message and a class name for the installed handler, or for standard error while
 * none is set. That handler is a single one for the whole process.
 */
#include "shell/uQMApplication.h"

#include "platform/CommandLineArguments.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace shell {

namespace {

// Built on first use, so it exists even for a call made during static initialisation.
TUnexpectedExceptionHandler &Handler()
{
    static TUnexpectedExceptionHandler handler;
    return handler;
}

QString Demangled(const char *Name)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence free as the deleter.
    // "St13runtime_error" becomes "std::runtime_error"; when it fails, the raw name is used.
    const std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(Name, nullptr, nullptr, &status),
                                                               &std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : Name);
}

void WriteToStandardError(const QString &Message, const QString &ClassName)
{
    std::fprintf(stderr, "Quillenmark: unexpected error: %s (%s)\n", qUtf8Printable(Message),
                 qUtf8Printable(ClassName));
}

} // namespace

TQMApplication::TQMApplication(int &argc, char **argv)
    : QApplication(argc, argv)
    , FArguments(platform::CommandLineArguments(argc, argv))
{
}

QStringList ProgramArguments()
{
    if (const auto *application = qobject_cast<const TQMApplication *>(QCoreApplication::instance()))
        return application->FArguments;
    return QCoreApplication::arguments().mid(1);
}

bool TQMApplication::notify(QObject *Receiver, QEvent *Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        HandleUnexpectedException(std::current_exception());
        return false;
    }
}

void SetUnexpectedExceptionHandler(TUnexpectedExceptionHandler NewHandler)
{
    Handler() = std::move(NewHandler);
}

void DescribeException(std::exception_ptr Exception, QString &Message, QString &ClassName)
{
    try {
        std::rethrow_exception(Exception);
    } catch (const std::exception &e) {
        Message = QString::fromUtf8(e.what());
        ClassName = Demangled(typeid(e).name());
    } catch (...) {
        // Answers only while the exception is being handled, so it must stay inside this catch
        // block. For a thrown 42 the class name is "int".
        const std::type_info *type = abi::__cxa_current_exception_type();
        Message = QStringLiteral("Unknown exception");
        ClassName = type ? Demangled(type->name()) : QStringLiteral("unknown");
    }
}

void HandleUnexpectedException(std::exception_ptr Exception)
{
    QString message;
    QString className;
    DescribeException(Exception, message, className);
    if (!Handler()) {
        WriteToStandardError(message, className);
        return;
    }
    try {
        Handler()(message, className);
    } catch (...) {
        // The handler's own exception is dropped here, as it would otherwise leave notify; the
        // message written is that of the first exception.
        WriteToStandardError(message, className);
    }
}

} // namespace shell
