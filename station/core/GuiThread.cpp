#include "core/GuiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void runOnGui(std::function<void()> step)
{
    if (onGuiThread()) {
        step();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(step), Qt::QueuedConnection);
}

void runOnGuiBlocking(std::function<void()> step)
{
    if (onGuiThread()) {
        step();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(step), Qt::BlockingQueuedConnection);
}

void waitForThread(QThread* thread)
{
    while (!thread->wait(10))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
