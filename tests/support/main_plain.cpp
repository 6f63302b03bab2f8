/*
 * Runs the GoogleTest cases, after entering a private network when VIREO_TEST_NETNS is defined.
 */
#include <gtest/gtest.h>

#ifdef VIREO_TEST_NETNS
#include "support/netns.h"
#endif

int main(int argc, char** argv)
{
#ifdef VIREO_TEST_NETNS
    vireo::test::enterPrivateNetwork();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
