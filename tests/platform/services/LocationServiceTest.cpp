// The location stand-in: the launch setting's text (a table of hostile
// ones), the device's position file, and managers that report it only while
// they are updating.

#include "platform/services/LocationService.h"
#include "platform/services/DeviceFolder.h"
#include "platform/services/MainQueue.h"
#include "platform/services/ServiceFiles.h"

#include "engine/core/files/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testsupport;

namespace {

class LocationServiceTest : public ::testing::Test {
protected:
    LocationServiceTest() { DeviceFolder::Set(scratch_.Path().c_str()); }
    ~LocationServiceTest() override
    {
        MainQueue::Shared().RunPending();
        DeviceFolder::Set(nullptr);
    }
    ScratchFolder scratch_;
};

}  // namespace

TEST_F(LocationServiceTest, TheSettingIsAPositionOrNothingAndOtherTextChangesNothing)
{
    ConsoleCapture console;
    ASSERT_TRUE(LocationService::SetFromSetting("48.856613, 2.352222"));
    ASSERT_TRUE(LocationService::DevicePosition());
    EXPECT_EQ(LocationService::DevicePosition()->latitude, 48.856613);
    EXPECT_EQ(LocationService::DevicePosition()->longitude, 2.352222);
    EXPECT_EQ(ServiceFiles::GetMode(LocationService::PositionFilePath()), 0600);

    const std::string refused[] = {
        "north",
        "48.8",
        "48.8,2.3,1",
        "91,0",
        "-90.5,0",
        "0,180.01",
        "nan,0",
        "0,inf",
        "1e400,0",
        "48.8;2.3",
        ",",
        "48.8,",
        ",2.3",
        "0x10,2",
        "48.8 2.3, 1",
        "48.8\n,2.3",
        "48.8,2.3 junk",
        "++1,2",
        std::string("1,2\0003", 5),
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(LocationService::SetFromSetting(text));
        // The device stays where it was.
        ASSERT_TRUE(LocationService::DevicePosition());
        EXPECT_EQ(LocationService::DevicePosition()->latitude, 48.856613);
    }
    // Empty: location services off.
    EXPECT_TRUE(LocationService::SetFromSetting("  "));
    EXPECT_FALSE(LocationService::LocationServicesEnabled());
    EXPECT_TRUE(LocationService::SetFromSetting(""));  // already off
    // A position file that does not read is no position.
    for (const char* bytes : {"", "[1, 2]", "{\"latitude\": 1}", "{\"latitude\": \"1\", \"longitude\": 2}",
                              "{\"latitude\": 100, \"longitude\": 2}", "{\"latitude\": 1, \"longitude\": 2"}) {
        SCOPED_TRACE(bytes);
        ASSERT_TRUE(ServiceFiles::MakeFolder(DeviceFolder::SubFolder("Location"), 0700));
        ASSERT_TRUE(ServiceFiles::WriteFileAtomically(LocationService::PositionFilePath(), bytes, 0600));
        EXPECT_FALSE(LocationService::DevicePosition());
    }
}

TEST_F(LocationServiceTest, AManagerReportsOnlyWhileItIsUpdating)
{
    std::vector<double> heard;
    LocationManager manager(1000.0, [&heard](const LocationPosition& position) { heard.push_back(position.latitude); });
    manager.StartUpdatingLocation();
    MainQueue::Shared().RunPending();
    EXPECT_TRUE(heard.empty());  // services off: nothing to report

    ASSERT_TRUE(LocationService::SetDevicePosition(LocationPosition{10.0, 20.0}));
    MainQueue::Shared().RunPending();
    EXPECT_EQ(heard, std::vector<double>{10.0});

    // A report queued before the stop is not delivered after it.
    ASSERT_TRUE(LocationService::SetDevicePosition(LocationPosition{11.0, 20.0}));
    manager.StopUpdatingLocation();
    MainQueue::Shared().RunPending();
    ASSERT_TRUE(LocationService::SetDevicePosition(LocationPosition{12.0, 20.0}));
    MainQueue::Shared().RunPending();
    EXPECT_EQ(heard, std::vector<double>{10.0});

    // Started again: the position now, then every move.
    manager.StartUpdatingLocation();
    MainQueue::Shared().RunPending();
    ASSERT_TRUE(LocationService::SetDevicePosition(LocationPosition{13.0, 20.0}));
    MainQueue::Shared().RunPending();
    EXPECT_EQ(heard, (std::vector<double>{10.0, 12.0, 13.0}));
    EXPECT_FALSE(LocationService::SetDevicePosition(LocationPosition{13.0, 200.0}));
    EXPECT_EQ(manager.StartCount(), 2);
    EXPECT_EQ(manager.StopCount(), 1);

    // A manager destroyed with a report queued hears nothing.
    {
        LocationManager gone(1000.0, [&heard](const LocationPosition&) { heard.push_back(-1.0); });
        gone.StartUpdatingLocation();
    }
    MainQueue::Shared().RunPending();
    EXPECT_EQ(heard.back(), 13.0);
}
