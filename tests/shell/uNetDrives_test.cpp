/*
 * Runs NetAddressProblem over a table of addresses and compares the whole returned text, an empty
 * one meaning that the address can be connected. Surrounding spaces and an upper-case scheme do no
 * harm.
 */
#include "shell/uNetDrives.h"

#include <gtest/gtest.h>

using namespace shell;

// Only a server address whose scheme a gvfs back-end handles is mounted.
TEST(NetAddressTest, OnlyHandledServerAddressesAreConnected)
{
    // The order counts: the refusal of the dav address quotes this list as "smb, sftp".
    const QStringList schemes = {"smb", "sftp"};
    const struct {
        const char *Address;
        const char *Problem;
    } cases[] = {
        {"smb://server/share", ""},
        {"  SFTP://user@server:2222/home  ", ""},
        {"", "\"\" is not a server address such as smb://server/share."},
        {"/home/user", "\"/home/user\" is not a server address such as smb://server/share."},
        {"file:///etc", "\"file:///etc\" is not a server address such as smb://server/share."},
        {"dav://server/", "\"dav://server/\" cannot be connected: no installed gvfs back-end handles \"dav\" "
                          "addresses (it handles: smb, sftp)."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NetAddressProblem(c.Address, schemes), c.Problem) << c.Address;
}

