// A library of ours that the tests open the way the program opens its
// modules: from the folder of our libraries, by name.
#include <QThread>

#include <atomic>

namespace {

std::atomic<QThread *> PreparedOn = nullptr;

} // namespace

extern "C" {

Q_DECL_EXPORT void qm_test_module_prepare()
{
    PreparedOn = QThread::currentThread();
}

Q_DECL_EXPORT QThread *qm_test_module_prepared_on()
{
    return PreparedOn;
}
}
