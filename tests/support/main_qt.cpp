#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#ifdef VIREO_TEST_NETNS
#include "support/netns.h"
#endif

int main(int argc, char** argv)
{
#ifdef VIREO_TEST_NETNS
    // Before the QApplication exists: no thread may start outside the private namespace.
    vireo::test::enterPrivateNetwork();
#endif
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
