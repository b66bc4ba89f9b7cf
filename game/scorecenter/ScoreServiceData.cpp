/*
 * Describes the score service's data classes to the reflection system and loads the achievement
 * and leaderboard lists from bytes in memory. Both LoadFromBytes methods go through LoadList,
 * which fills a list by means of the properties registered here. The two list classes own their
 * elements through raw pointers, which DeleteAll frees for Clear and for the destructors.
 */
#include "game/scorecenter/ScoreServiceData.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/reflection/SolidSerialization.h"

namespace {

// Loads all or nothing. The old elements are deleted before reading starts, so pointers taken from
// the list earlier are invalid afterwards, even when the load fails and returns false.
template <class List>
bool LoadList(List& list, const uint8_t* data, uint32_t size)
{
    list.Clear();
    FileReader reader(new MemoryInputStream(data, size));
    // Bytes left over after the list count as a failure too, so data with a tail is refused even
    // if the list itself could be read.
    if (SolidDeserializeFromFileReader(list, reader, 0) && reader.GetRemaining() == 0)
        return true;
    // A failed read may have added some elements already; they are deleted here so that the caller
    // sees an empty list.
    list.Clear();
    return false;
}

// The elements go before the array, which holds the pointers to them. Null slots do no harm, as
// deleting null does nothing.
template <class Element>
void DeleteAll(DynArray<Element*>& elements)
{
    for (Element* element : elements)
        delete element;
    elements.Release();
}

}  // namespace

TOVRIN_CLASS_DESCRIPTOR(AchievementsImage, "AchievementsImage", ReflectionRoot)
{
    using C = AchievementsImage;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("File", &C::file));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("TilesX", &C::tilesX));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("TilesY", &C::tilesY));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("X", &C::x));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Y", &C::y));
}
// The percent and unlocked members have no property here; ScoreServiceClient fills them from the
// service's answer.
TOVRIN_CLASS_DESCRIPTOR(AchievementsData, "AchievementsData", ReflectionRoot)
{
    using C = AchievementsData;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("AchievementId", &C::achievementId));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Title", &C::title));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Description", &C::description));
    // Both pictures are embedded values of the same class, so each has its own file, tile counts
    // and position.
    d->AddProperty(MakeEmbeddedProperty("Image", &C::image));
    d->AddProperty(MakeEmbeddedProperty("GrayImage", &C::grayImage));
    d->AddProperty(MakeProperty<PROPERTY_INT>("TargetCount", &C::targetCount));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("TargetScene", &C::targetScene));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("IsInvisible", &C::isInvisible));
}
AchievementsParams::~AchievementsParams()
{
    Clear();
}

void AchievementsParams::Clear()
{
    DeleteAll(achievements);
}

bool AchievementsParams::LoadFromBytes(const uint8_t* data, uint32_t size)
{
    return LoadList(*this, data, size);
}

TOVRIN_CLASS_DESCRIPTOR(AchievementsParams, "AchievementsParams", ReflectionRoot)
{
    using C = AchievementsParams;
    ClassDescriptor* d = descriptor;
    // An array of pointers, whose elements this list must delete itself; Clear does that.
    d->AddProperty(MakeEmbeddedPointerArrayProperty("Achievements", &C::achievements));
}
TOVRIN_CLASS_DESCRIPTOR(LeaderboardData, "LeaderboardData", ReflectionRoot)
{
    using C = LeaderboardData;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name));
}
LeaderboardsParams::~LeaderboardsParams()
{
    Clear();
}

void LeaderboardsParams::Clear()
{
    DeleteAll(leaderboards);
}

bool LeaderboardsParams::LoadFromBytes(const uint8_t* data, uint32_t size)
{
    return LoadList(*this, data, size);
}

TOVRIN_CLASS_DESCRIPTOR(LeaderboardsParams, "LeaderboardsParams", ReflectionRoot)
{
    using C = LeaderboardsParams;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeEmbeddedPointerArrayProperty("Leaderboards", &C::leaderboards));
}
TOVRIN_CLASS_DESCRIPTOR(ScoreServiceConfig, "ScoreServiceConfig", ReflectionRoot)
{
    using C = ScoreServiceConfig;
    ClassDescriptor* d = descriptor;
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("GameID", &C::gameId));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("GameSecret", &C::gameSecret));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Currency", &C::currency));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("GameVersion", &C::gameVersion));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("LangCode", &C::langCode));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("AchievementPrefix", &C::achievementPrefix));
}
