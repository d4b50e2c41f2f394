// The checks on a transfer name.
#include "device/TransferName.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TransferNameTest, ChecksByTable)
{
    QTemporaryDir root;
    // A folder that already exists under the root makes its name report Exists.
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("已有")));
    struct Case {
        const char* name;
        device::NameCheck expected;
    };
    const Case cases[] = {
        {"", device::NameCheck::Empty},          {"8/18", device::NameCheck::Forbidden},
        {"a\\b", device::NameCheck::Forbidden},  {"c:", device::NameCheck::Forbidden},
        {"*", device::NameCheck::Forbidden},     {"why?", device::NameCheck::Forbidden},
        {"\"q\"", device::NameCheck::Forbidden}, {"<x", device::NameCheck::Forbidden},
        {"x>", device::NameCheck::Forbidden},    {"a|b", device::NameCheck::Forbidden},
        {".", device::NameCheck::Forbidden},     {"..", device::NameCheck::Forbidden},
        {"已有", device::NameCheck::Exists},     {"8月18号的聊天记录", device::NameCheck::Accepted},
        {"...", device::NameCheck::Accepted},
    };
    for (const Case& c : cases)
        EXPECT_EQ(device::checkTransferName(QString::fromUtf8(c.name), root.path()), c.expected) << c.name;
    // The message lists the same characters the table refuses, each followed by a space.
    EXPECT_EQ(device::forbiddenNameMessage(), QStringLiteral("目录名称不能包含 / \\ : * ? \" < > | "));
}
