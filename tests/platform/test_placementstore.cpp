// The stored window placement (QSettings group "Local").
#include "platform/placementstore.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own settings folder, so parallel test programs never share it.
class PlacementStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Test mode must be on so that TearDown's restored path points at the test-mode config
        // location, never at the user's real settings.
        ASSERT_TRUE(QStandardPaths::isTestModeEnabled());
        ASSERT_TRUE(dir.isValid());
        // Native user-scope QSettings are redirected into this test's folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    }
    void TearDown() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }

    QTemporaryDir dir;
};

TEST_F(PlacementStoreTest, WritesAndReadsBack)
{
    {
        PlacementStore store;
        // A fresh store reports it did not exist and has no values; a negative number is stored as
        // given.
        EXPECT_FALSE(store.existed());
        EXPECT_EQ(store.value(QStringLiteral("Left")), std::nullopt);
        store.setValue(QStringLiteral("Left"), 120);
        store.setValue(QStringLiteral("Width"), -5);
        store.sync();
        EXPECT_EQ(store.value(QStringLiteral("Left")), 120);
    }
    PlacementStore again;
    EXPECT_TRUE(again.existed());
    EXPECT_EQ(again.value(QStringLiteral("Left")), 120);
    EXPECT_EQ(again.value(QStringLiteral("Width")), -5);

    // Read directly through QSettings with the same organisation and application names, showing
    // keys are stored under "Local/".
    QSettings raw(QStringLiteral("Velmora"), QStringLiteral("Motrix"));
    EXPECT_EQ(raw.value(QStringLiteral("Local/Left")).toInt(), 120);
}

TEST_F(PlacementStoreTest, NonIntegerValuesReadAsMissing)
{
    {
        QSettings raw(QStringLiteral("Velmora"), QStringLiteral("Motrix"));
        raw.setValue(QStringLiteral("Local/Top"), QStringLiteral("abc"));
        raw.setValue(QStringLiteral("Local/Height"), QStringLiteral("12.5"));
        raw.setValue(QStringLiteral("Local/State"), QStringLiteral(" 2 "));
    }
    PlacementStore store;
    EXPECT_TRUE(store.existed());
    EXPECT_EQ(store.value(QStringLiteral("Top")), std::nullopt);
    EXPECT_EQ(store.value(QStringLiteral("Height")), std::nullopt);
    // Text that is not a whole integer reads as missing, but surrounding spaces are accepted: " 2
    // " reads as 2.
    EXPECT_EQ(store.value(QStringLiteral("State")), 2);
}

} // namespace
