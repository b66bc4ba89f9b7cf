// The game's template and entity classes as the scenes use them: the entity
// each game trigger kind makes, the reaction flags a trigger starts with,
// the damage surface's fall-back to its template, the referenced template's
// short name, and the type hierarchy the classes enter.

#include "game/entities/GameEntityClasses.h"

#include "game/entities/EntityClasses.h"
#include "scene/EntityTypeHierarchy.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace {

// The comparison is on the exact dynamic type, so a subclass returned where the row names its base
// would fail too. Kinds 1, 11 and 1000 must give a null pointer, which means whoever creates a
// trigger's entity has to be ready for none.
TEST(GameEntityClassesTest, GameTriggerKindsMakeTheirEntityClasses)
{
    const struct Case {
        uint32_t kind;
        const std::type_info* made;  // null: no entity
    } cases[] = {
        {0, &typeid(VKTiPhoneTriggerEntity)},
        {1, nullptr},
        {2, &typeid(VKTiPhoneChatBoxTriggerEntity)},
        {3, &typeid(VKTiPhoneTriggerEntity)},
        {4, &typeid(VKTiPhoneTriggerEntity)},
        {5, &typeid(VKTiPhoneDialogTriggerEntity)},
        {6, &typeid(VKTiPhoneDialogTriggerEntity)},
        {7, &typeid(VKTiPhoneTriggerEntity)},
        {8, &typeid(VKTiPhoneDialogTriggerEntity)},
        {9, &typeid(VKTiPhoneDamageAreaEntity)},
        {10, &typeid(VKTiPhoneBurnAreaEntity)},
        {11, nullptr},
        {1000, nullptr},
    };
    for (const Case& c : cases) {
        VKTiPhoneTriggerTemplate trigger;
        trigger.SetTriggerType(c.kind);
        // The unique_ptr takes over the created instance and deletes it at the end of each round.
        std::unique_ptr<Entity> entity(trigger.CreateEntityInstance());
        if (!c.made) {
            EXPECT_EQ(entity, nullptr) << "kind " << c.kind;
            continue;
        }
        // ASSERT rather than EXPECT, because the next line dereferences the entity. A null here
        // ends the whole test, whereas the null rows above only record a failure and go on to the
        // next row.
        ASSERT_NE(entity, nullptr) << "kind " << c.kind;
        EXPECT_EQ(typeid(*entity), *c.made) << "kind " << c.kind;
    }
    // Every game trigger reports the trigger entity class, whatever it makes.
    EXPECT_STREQ(VKTiPhoneTriggerTemplate().GetEntityClassName(), "VKTTriggerEntity");
}

TEST(GameEntityClassesTest, TriggersStartWithTheirReactionFlags)
{
    VKTTriggerTemplate plain;
    // The flags are read, changed and written back, so only the two named ones differ from what
    // the template starts with. SetDefaults has to come before CreateEntityInstance: the new
    // entity is checked straight away, with no separate initialising call.
    TriggerReactions defaults = plain.GetDefaults();
    defaults.multipleActivation = true;
    defaults.reactToHero = true;
    plain.SetDefaults(defaults);
    std::unique_ptr<Entity> made(plain.CreateEntityInstance());
    const auto* trigger = dynamic_cast<VKTTriggerEntity*>(made.get());
    ASSERT_NE(trigger, nullptr);
    EXPECT_TRUE(trigger->GetReactions().multipleActivation);
    EXPECT_TRUE(trigger->GetReactions().reactToHero);

    // A script trigger keeps its own flags whatever its template says.
    VKTScriptTriggerTemplate script;
    // The template gets the same raised multipleActivation as the plain trigger above, so the
    // false read from the entity below shows that the template's value was not taken over.
    script.SetDefaults(defaults);
    std::unique_ptr<Entity> scripted(script.CreateEntityInstance());
    const auto* scriptTrigger = dynamic_cast<VKTTriggerEntity*>(scripted.get());
    ASSERT_NE(scriptTrigger, nullptr);
    EXPECT_FALSE(scriptTrigger->GetReactions().multipleActivation);
    EXPECT_TRUE(scriptTrigger->GetReactions().firstUnit);

    // A progress area reacts to units.
    VKTProgressAreaTriggerTemplate area;
    // Nothing is set on this template, so reactToUnits has to come from the area classes
    // themselves.
    std::unique_ptr<Entity> progress(area.CreateEntityInstance());
    const auto* areaTrigger = dynamic_cast<VKTTriggerEntity*>(progress.get());
    ASSERT_NE(areaTrigger, nullptr);
    EXPECT_TRUE(areaTrigger->GetReactions().reactToUnits);
}

TEST(GameEntityClassesTest, DamageSurfaceFallsBackToItsTemplate)
{
    VKTDamageSurfaceTemplate surface;
    std::unique_ptr<Entity> made(surface.CreateEntityInstance());
    auto* entity = dynamic_cast<VKTDamageSurfaceEntity*>(made.get());
    ASSERT_NE(entity, nullptr);
    // Gives the entity the template its getters fall back to. The template must outlive the
    // entity, and here it does: it is declared first and so destroyed last.
    entity->InitFromTemplate(&surface, 0);
    EXPECT_EQ(entity->GetDamagePerSec(), 5.0f);
    EXPECT_STREQ(entity->GetDamageType(), "Normal");
    // Zero is a value of its own and does not mean unset: the getter now returns 0 and not the
    // template's 5.
    entity->SetDamagePerSec(0.0f);
    EXPECT_EQ(entity->GetDamagePerSec(), 0.0f);
    entity->SetDamageType("Fire");
    EXPECT_STREQ(entity->GetDamageType(), "Fire");
    // Null, unlike a zero damage, takes the override away: the type goes from "Fire" back to the
    // template's "Normal".
    entity->SetDamageType(nullptr);
    EXPECT_STREQ(entity->GetDamageType(), "Normal");
}

// The short name is what follows the last separator, and both slashes count as one. In "a/b\c" a
// search for the forward slash alone would stop at "b\c", while the expected result is "c". A name
// with no separator comes back whole.
TEST(GameEntityClassesTest, ReferencedTemplateShortName)
{
    const struct Case {
        const char* name;
        bool shortName;
        const char* expected;
    } cases[] = {
        {"iPHONE/GAMEPLAY/TOWERS/TOWER_C", true, "TOWER_C"},
        {"iPHONE/GAMEPLAY/TOWERS/TOWER_C", false, "iPHONE/GAMEPLAY/TOWERS/TOWER_C"},
        {"GAMEPLAY\\TOWERS\\TOWER_RES", true, "TOWER_RES"},
        {"a/b\\c", true, "c"},
        {"TOWER_A", true, "TOWER_A"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ReferencedTemplateName(OwnedText(c.name), c.shortName), c.expected) << c.name;
    // An empty text gives a null pointer and not an empty string, so callers have to check before
    // using the result as text.
    EXPECT_EQ(ReferencedTemplateName(OwnedText(), true), nullptr);
}

TEST(GameEntityClassesTest, LevelParametersOfferNoSupplyTruckOrFlamerUnlessSet)
{
    VKTLevelParamsTemplate params;
    std::unique_ptr<Entity> made(params.CreateEntityInstance());
    const auto* level = dynamic_cast<VKTLevelParamsEntity*>(made.get());
    ASSERT_NE(level, nullptr);
    // These values are read without any InitFromTemplate call, so they are what a newly created
    // level entity holds before anything else touches it.
    EXPECT_FALSE(level->availableSupply);
    EXPECT_FALSE(level->availableFlamer);
    EXPECT_EQ(level->countResources, 250u);
    EXPECT_EQ(level->timeLimit, -1.0f);
}

// Start and Stop return whether they changed the state, and each call here relies on the state the
// one before it left: stopped, Stop gives false; Start gives true; running, Start gives false;
// Stop gives true.
TEST(GameEntityClassesTest, EffectGroupStartsAndStopsOnce)
{
    VKTEffectEntity group;
    EXPECT_FALSE(group.IsStarted());
    EXPECT_FALSE(group.Stop(false)) << "a stopped group does not stop again";
    EXPECT_TRUE(group.Start(false));
    EXPECT_TRUE(group.IsStarted());
    EXPECT_FALSE(group.Start(true)) << "a running group does not start again";
    EXPECT_TRUE(group.Stop(true));
    EXPECT_FALSE(group.IsStarted());
}

TEST(GameEntityClassesTest, TypeHierarchy)
{
    // Registration comes before the first question to the hierarchy, which is asked about the
    // game's own entity types below.
    RegisterEntityClasses();
    const struct Case {
        uint32_t type;
        uint32_t base;
    } kinds[] = {
        {ENTITY_VKT_TOWERMARKER, ENTITY_COMPOUND},        {ENTITY_VKT_SCRIPTTRIGGER, ENTITY_VKT_TRIGGER},
        {ENTITY_VKT_SCRIPTTRIGGER, ENTITY_TRIGGER},       {ENTITY_VKT_IPHONETRIGGER, ENTITY_VKT_TRIGGER},
        {ENTITY_VKT_PROGRESSAREATRIGGER, ENTITY_TRIGGER}, {ENTITY_VKT_HELIPATHFLAG, ENTITY_FLAG},
        {ENTITY_VKT_SQUAD_TRIGGER, ENTITY_TRIGGER},       {ENTITY_VKT_TOWER, ENTITY_COMPOUND},
    };
    for (const Case& c : kinds)
        EXPECT_TRUE(EntityTypeHierarchy::IsKindOf(c.type, c.base)) << c.type << " of " << c.base;
    EXPECT_FALSE(EntityTypeHierarchy::IsKindOf(ENTITY_VKT_LEVELPARAMS, ENTITY_COMPOUND));
    // The squad trigger sits under ENTITY_TRIGGER, as the table shows, but beside
    // ENTITY_VKT_TRIGGER and not below it. Code that tests for ENTITY_VKT_TRIGGER therefore does
    // not catch squad triggers.
    EXPECT_FALSE(EntityTypeHierarchy::IsKindOf(ENTITY_VKT_SQUAD_TRIGGER, ENTITY_VKT_TRIGGER));
    EXPECT_STREQ(EntityTypeHierarchy::GetTemplateClassName(ENTITY_VKT_IPHONETRIGGER), "VKTiPhoneTriggerTemplate");
}

}  // namespace
