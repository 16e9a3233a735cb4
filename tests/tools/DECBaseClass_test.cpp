/*
 * Checks the class objects behind the digests and formats: their identity number, their short
 * name, and how a registry finds them by either. ClassType() hands out one object per class, so
 * lookups are compared by pointer. Registering and unregistering is tried on a local list, which
 * leaves the shared registries as the other tests expect them. Lookups that find nothing are
 * checked by exception type and exact message.
 */
#include "tools/DECBaseClass.h"
#include "tools/DECFormat.h"
#include "tools/DECHash.h"
#include "tools/DECTypes.h"

#include <gtest/gtest.h>

using namespace tools;

namespace {

TEST(ClassIdentity, IsTheCrcOfTheUpperCasedPaddedName)
{
    EXPECT_EQ(THash_MD5::ClassType()->Identity(), 0x4DC4B8AC);
    EXPECT_EQ(TFormat_Copy::ClassType()->Identity(), 0x4640BDB9);
}

TEST(ShortClassName, DropsEverythingUpToTheFirstUnderscore)
{
    EXPECT_EQ(TFormat_Copy::ClassType()->GetShortClassName(), "Copy");
    // Only the first underscore cuts, so the second one in THash_SHA3_256 stays.
    EXPECT_EQ(THash_SHA3_256::ClassType()->GetShortClassName(), "SHA3_256");
    EXPECT_EQ(TDECObject::GetShortClassNameFromName("NoUnderscore"), "NoUnderscore");
}

TEST(HashClassRegistry, HoldsThe38ClassesInOrder)
{
    QStringList names;
    HashClassRegistry().GetClassList(&names);
    ASSERT_EQ(names.size(), 38);
    EXPECT_EQ(names.first(), "THash_MD2");
    EXPECT_EQ(names.last(), "THash_BCrypt");
    EXPECT_EQ(names.indexOf("THash_Whirlpool1"), 30);
    EXPECT_EQ(names.indexOf("THash_Whirlpool1_"), -1);
}

TEST(HashClassRegistry, FindsClassesByNameAndIdentity)
{
    struct Case {
        QString name;
        const TDECHash *found; // nullptr: not registered
    };
    const Case cases[] = {
        {"MD5", THash_MD5::ClassType()},
        {"md5", THash_MD5::ClassType()},
        {"THash_MD5", THash_MD5::ClassType()},
        {"thash_sha3_256", THash_SHA3_256::ClassType()},
        // Contains "_", so it is compared with the full names and found in none.
        {"SHA3_256", nullptr},
        {"", nullptr},
        {"Nothing", nullptr},
    };
    for (const Case &c : cases) {
        if (c.found) {
            EXPECT_EQ(TDECHash::ClassByName(c.name), c.found) << c.name.toStdString();
            continue;
        }
        try {
            TDECHash::ClassByName(c.name);
            // Reached only when the lookup returned; a non-fatal failure lets the remaining names
            // still be tried.
            ADD_FAILURE() << c.name.toStdString();
        } catch (const EDECClassNotRegisteredException &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Class %1 is not registered").arg(c.name));
        }
    }
    EXPECT_EQ(TDECHash::ClassByIdentity(0x4DC4B8AC), THash_MD5::ClassType());
    try {
        TDECHash::ClassByIdentity(0x1234);
        FAIL();
    } catch (const EDECClassNotRegisteredException &e) {
        // The identity is printed as eight hex digits, so 0x1234 gets four leading zeros.
        EXPECT_EQ(e.Message(), "Class 00001234 is not registered");
    }
}

TEST(ClassList, RefusesADuplicateAndForgetsAnUnregisteredClass)
{
    TDECClassList list;
    THash_MD5::ClassType()->RegisterClass(list);
    EXPECT_THROW(THash_MD5::ClassType()->RegisterClass(list), std::invalid_argument);
    THash_MD5::ClassType()->UnregisterClass(list);
    EXPECT_THROW(list.ClassByName("MD5"), EDECClassNotRegisteredException);
    // A null list must be accepted; returning at all is the whole check.
    list.GetClassList(nullptr);
}

TEST(AbstractOperations, NameTheClass)
{
    // Derives from a base without adding a digest size, so DigestSize() ends in the abstract
    // error; the message uses the short name, with THash_ dropped.
    class THash_Unsized : public THashBaseHaval {
        DEC_CLASS(THash_Unsized)
    };
    try {
        THash_Unsized::ClassType()->DigestSize();
        FAIL();
    } catch (const EDECAbstractError &e) {
        EXPECT_EQ(e.Message(), "Abstract Error: Unsized is not implemented");
    }
}

} // namespace
