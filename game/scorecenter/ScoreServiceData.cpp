#include "game/scorecenter/ScoreServiceData.h"

#include "core/files/FileReader.h"
#include "core/files/MemoryStreams.h"
#include "core/reflection/ClassDescriptor.h"
#include "core/reflection/PropertyTemplates.h"
#include "core/reflection/SolidSerialization.h"

namespace {

template <class List>
bool LoadList(List& list, const uint8_t* data, uint32_t size)
{
    list.Clear();
    FileReader reader(new MemoryInputStream(data, size));
    if (SolidDeserializeFromFileReader(list, reader, 0) && reader.GetRemaining() == 0)
        return true;
    list.Clear();
    return false;
}

template <class Element>
void DeleteAll(DynArray<Element*>& elements)
{
    for (Element* element : elements)
        delete element;
    elements.Release();
}

} // namespace

ClassDescriptor* AchievementsImage::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = AchievementsImage;
    d = DeclareClass(className ? className : "AchievementsImage", nullptr, &CreateReflectedObject<C>);
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("File", &C::file));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("TilesX", &C::tilesX));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("TilesY", &C::tilesY));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("X", &C::x));
    d->AddProperty(MakeProperty<PROPERTY_UNSIGNED>("Y", &C::y));
    return d;
}
static const ClassRegistration registerAchievementsImage(&AchievementsImage::GetStaticClassDescriptor);

ClassDescriptor* AchievementsData::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = AchievementsData;
    d = DeclareClass(className ? className : "AchievementsData", nullptr, &CreateReflectedObject<C>);
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("AchievementId", &C::achievementId));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Title", &C::title));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Description", &C::description));
    d->AddProperty(MakeEmbeddedProperty("Image", &C::image));
    d->AddProperty(MakeEmbeddedProperty("GrayImage", &C::grayImage));
    d->AddProperty(MakeProperty<PROPERTY_INT>("TargetCount", &C::targetCount));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("TargetScene", &C::targetScene));
    d->AddProperty(MakeProperty<PROPERTY_BOOL>("IsInvisible", &C::isInvisible));
    return d;
}
static const ClassRegistration registerAchievementsData(&AchievementsData::GetStaticClassDescriptor);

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

ClassDescriptor* AchievementsParams::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = AchievementsParams;
    d = DeclareClass(className ? className : "AchievementsParams", nullptr, &CreateReflectedObject<C>);
    d->AddProperty(MakeEmbeddedPointerArrayProperty("Achievements", &C::achievements));
    return d;
}
static const ClassRegistration registerAchievementsParams(&AchievementsParams::GetStaticClassDescriptor);

ClassDescriptor* LeaderboardData::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = LeaderboardData;
    d = DeclareClass(className ? className : "LeaderboardData", nullptr, &CreateReflectedObject<C>);
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Name", &C::name));
    return d;
}
static const ClassRegistration registerLeaderboardData(&LeaderboardData::GetStaticClassDescriptor);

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

ClassDescriptor* LeaderboardsParams::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = LeaderboardsParams;
    d = DeclareClass(className ? className : "LeaderboardsParams", nullptr, &CreateReflectedObject<C>);
    d->AddProperty(MakeEmbeddedPointerArrayProperty("Leaderboards", &C::leaderboards));
    return d;
}
static const ClassRegistration registerLeaderboardsParams(&LeaderboardsParams::GetStaticClassDescriptor);

ClassDescriptor* ScoreServiceConfig::GetStaticClassDescriptor(const char* className)
{
    static ClassDescriptor* d = nullptr;
    if (d)
        return d;
    using C = ScoreServiceConfig;
    d = DeclareClass(className ? className : "ScoreServiceConfig", nullptr, &CreateReflectedObject<C>);
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("GameID", &C::gameId));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("GameSecret", &C::gameSecret));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("Currency", &C::currency));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("GameVersion", &C::gameVersion));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("LangCode", &C::langCode));
    d->AddProperty(MakeProperty<PROPERTY_NAMESTRING>("AchievementPrefix", &C::achievementPrefix));
    return d;
}
static const ClassRegistration registerScoreServiceConfig(&ScoreServiceConfig::GetStaticClassDescriptor);
