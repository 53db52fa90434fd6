// recipes_apply through the registry: the components each actor gets, the profile put on them, the
// collection of a breakable, the root's physics, the entry and its warnings; failures that leave the
// level as it was; and one undo that takes the whole call back.
#include "RecipeCommandsTest.h"

#include "Commands/TeskuRecipeApply.h"
#include "Commands/TeskuRecipeLookups.h"
#include "Components/CapsuleComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/Character.h"
#include "GeometryCollection/GeometryCollection.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "TeskuBreakableComponent.h"
#include "TeskuBuoyancyComponent.h"
#include "TeskuCollisionSoundComponent.h"
#include "TeskuFootstepComponent.h"
#include "TeskuImpactProfile.h"
#include "TeskuTestHelpers.h"
#include "UObject/Package.h"

namespace RecipesApplyTests
{
	// The warning is compared as a whole string, so any change to its wording or spacing in the
	// command must be made here too.
	const TCHAR* const NoProfileWarning = TEXT(
		"No impact profile: build the recipe content with the TeskuBuildRecipeContent commandlet (Scripts/recipe-content.sh) or set one in Project Settings > Plugins > Tesku Recipes.");

	// GetComponents fills the array with components of class T and of classes derived from it. The
	// actor is dereferenced without a check, so callers must pass a live one.
	template <class T>
	int32 CountOf(const AActor* Actor)
	{
		TArray<T*> Found;
		Actor->GetComponents(Found);
		return Found.Num();
	}

	/** How many recipe components of any kind the actor has. */
	int32 RecipeCount(const AActor* Actor)
	{
		// The total is the sum over the four recipe classes. A new kind of recipe component has to
		// be added here, or AFailedLookupChangesNothingInTheLevel would not notice one left
		// behind.
		return CountOf<UTeskuCollisionSoundComponent>(Actor) + CountOf<UTeskuBuoyancyComponent>(Actor) + CountOf<UTeskuFootstepComponent>(Actor)
			+ CountOf<UTeskuBreakableComponent>(Actor);
	}
}

using namespace RecipesApplyTests;

// GoogleTest builds a new fixture object for each test, so the oak mesh and its collection are
// shared by the placements within one test and never carried into the next.
class FRecipesApplyTest : public FRecipeCommandsTest
{
protected:
	/** The oak block: a 100 cm wood box with density, its collection already cut, placed static. */
	AStaticMeshActor* PlaceOakBlock(const FString& Label)
	{
		// The first call makes the mesh, its record and its collection; later calls only place
		// another actor of the same mesh. Twin and twin in the failure test therefore share one
		// asset.
		if (!OakMesh)
		{
			OakMesh = NewBoxMesh(TEXT("/Game/Props/SM_OakBlock"));
			AddRecord(OakMesh, TEXT("wood"), TEXT("oak"), 700.0f);
			// The collection is saved before any command runs, so recipes_apply finds one to
			// reuse. Tests compare the reported geometry_collection path with this pointer.
			OakCollection = SaveCollectionFor(OakMesh);
		}
		return Place(OakMesh, Label);
	}

	/** A character (capsule root) labelled as given. */
	ACharacter* PlaceCharacter(const FString& Label)
	{
		ACharacter* Character = World()->SpawnActor<ACharacter>(FVector::ZeroVector, FRotator::ZeroRotator);
		Character->SetActorLabel(Label);
		return Character;
	}

	/** The one entry of a successful call. */
	TSharedPtr<FJsonObject> OnlyEntry(const FTeskuEnvelope& Envelope)
	{
		const TArray<TSharedPtr<FJsonObject>> Entries = ObjectsOf(ResultOf(Envelope), TEXT("actors"));
		// A fatal ASSERT needs a function returning void, so this is an EXPECT and the next line
		// covers an empty list: the caller gets an object without fields and its checks fail,
		// instead of an index out of range.
		EXPECT_EQ(Entries.Num(), 1);
		return Entries.IsEmpty() ? MakeShared<FJsonObject>() : Entries[0];
	}

	// Both pointers stay null until PlaceOakBlock has run, so a test must place an oak block
	// before it reads OakCollection.
	UStaticMesh* OakMesh = nullptr;
	UGeometryCollection* OakCollection = nullptr;
};

// The request names no components, so the command chooses them itself from the wood class, the
// density and the profile. A second run on the same actor then shows that applying twice adds
// nothing.
TEST_F(FRecipesApplyTest, AnOakBlockGetsSoundBuoyancyAndABreakableAndItsRootSimulates)
{
	// The default profile has to be installed before the run: without one no breakable is chosen,
	// as WithoutAnyProfileTheCallSucceedsAndSaysSoLast shows.
	UTeskuImpactProfile* Default = InstallDefaultProfile();
	AStaticMeshActor* Oak = PlaceOakBlock(TEXT("Oak Block"));

	const TSharedPtr<FJsonObject> Result = ResultOf(Run(TEXT("recipes_apply"), "{\"targets\": [\"Oak Block\"]}"));
	EXPECT_EQ(Utf8(KeysOf(Result)), "actors, profile, warnings");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("profile"))), Utf8(Default->GetPathName()));
	EXPECT_EQ(StringsOf(Result, TEXT("warnings")), TArray<FString>());
	const TArray<TSharedPtr<FJsonObject>> Entries = ObjectsOf(Result, TEXT("actors"));
	ASSERT_EQ(Entries.Num(), 1);
	const TSharedPtr<FJsonObject> Entry = Entries[0];
	// Comparing the joined keys pins the order of the fields as well as their names, and fails on
	// an extra field that the single checks below would not see.
	EXPECT_EQ(Utf8(KeysOf(Entry)),
		"actor, material_class, substrate, density_kg_m3, geometry_collection, simulate_physics_enabled, added, already_present, skipped");
	EXPECT_EQ(Utf8(Entry->GetStringField(TEXT("actor"))), "Oak Block");
	EXPECT_EQ(Utf8(Entry->GetStringField(TEXT("material_class"))), "wood");
	EXPECT_EQ(Utf8(Entry->GetStringField(TEXT("substrate"))), "oak");
	// The number is read from JSON as a double; the float comparison accepts a difference of a few
	// units in the last place.
	EXPECT_FLOAT_EQ(Entry->GetNumberField(TEXT("density_kg_m3")), 700.0);
	EXPECT_EQ(Utf8(Entry->GetStringField(TEXT("geometry_collection"))), Utf8(OakCollection->GetPathName()));
	EXPECT_TRUE(Entry->GetBoolField(TEXT("simulate_physics_enabled")));
	EXPECT_EQ(StringsOf(Entry, TEXT("added")), (TArray<FString>{TEXT("collision_sound"), TEXT("buoyancy"), TEXT("breakable")}));
	EXPECT_EQ(StringsOf(Entry, TEXT("already_present")), TArray<FString>());
	EXPECT_EQ(StringsOf(Entry, TEXT("skipped")), TArray<FString>());

	EXPECT_EQ(CountOf<UTeskuCollisionSoundComponent>(Oak), 1);
	EXPECT_EQ(CountOf<UTeskuBuoyancyComponent>(Oak), 1);
	UTeskuBreakableComponent* Breakable = Oak->FindComponentByClass<UTeskuBreakableComponent>();
	ASSERT_NE(Breakable, nullptr);
	EXPECT_EQ(Breakable->GeometryCollection.Get(), OakCollection);
	// No explicit profile: the components keep none and use the project default at play.
	EXPECT_EQ(Breakable->Profile, nullptr);
	UStaticMeshComponent* Root = Oak->GetStaticMeshComponent();
	// The block was placed static and a body has to be movable to simulate, so the mobility and
	// the collision profile must have changed together with the physics flag.
	EXPECT_TRUE(Root->IsSimulatingPhysics());
	EXPECT_TRUE(Root->IsMovable());
	EXPECT_EQ(Root->GetCollisionProfileName(), FName(TEXT("PhysicsActor")));

	// Again: everything is there, the collection is reused and physics already runs.
	const TSharedPtr<FJsonObject> Again = OnlyEntry(Run(TEXT("recipes_apply"), "{\"targets\": [\"Oak Block\"], \"pieces\": 30}"));
	EXPECT_EQ(StringsOf(Again, TEXT("added")), TArray<FString>());
	EXPECT_EQ(StringsOf(Again, TEXT("already_present")), (TArray<FString>{TEXT("collision_sound"), TEXT("buoyancy"), TEXT("breakable")}));
	EXPECT_EQ(Utf8(Again->GetStringField(TEXT("geometry_collection"))), Utf8(OakCollection->GetPathName()));
	// The field reports a change, not a state: it is left out, rather than set to false, when the
	// call did not have to switch physics on.
	EXPECT_FALSE(Again->HasField(TEXT("simulate_physics_enabled")));
	// One sound, one buoyancy, one breakable and no footstep make 3; a duplicate from the second
	// run would raise the total.
	EXPECT_EQ(RecipeCount(Oak), 3);
}

// In the first two cases the valid Oak Block is listed before the bad target, so a command that
// changed actors while still resolving names would leave components on it. All cases share one
// level, and a leftover from one would fail the following ones too.
TEST_F(FRecipesApplyTest, AFailedLookupChangesNothingInTheLevel)
{
	InstallDefaultProfile();
	AStaticMeshActor* Oak = PlaceOakBlock(TEXT("Oak Block"));
	// The two labels differ only in case. Targets are matched without case, so 'TWIN' fits both
	// and is refused as ambiguous instead of picking one.
	PlaceOakBlock(TEXT("Twin"));
	PlaceOakBlock(TEXT("twin"));

	struct FCase
	{
		const char* Params;
		int32 Status;
		const char* Code;
		const char* Message;
	};
	// The third case has an unknown actor and a malformed profile path at once. It expects 400 for
	// the profile, so the form of the parameters is checked before any actor is looked up.
	const FCase Cases[] = {
		{"{\"targets\": [\"Oak Block\", \"No Such Actor 123\"]}", 422, "not_found", "No actor 'No Such Actor 123' in the level."},
		{"{\"targets\": [\"Oak Block\", \"TWIN\"]}", 422, "not_found", "2 actors are labelled 'TWIN'; name one by its path."},
		{"{\"targets\": [\"No Such Actor 123\"], \"profile\": \"C:/Users/x/DA_Y\"}", 400, "invalid_params",
			"profile must be a content path such as /Game/Recipes/DA_MyImpacts, got 'C:/Users/x/DA_Y'."},
		{"{\"targets\": [\"Oak Block\"], \"profile\": \"/Game/Nothing/DA_Y\"}", 422, "not_found", "No Tesku impact profile at /Game/Nothing/DA_Y."},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Params);
		const FTeskuEnvelope Envelope = Run(TEXT("recipes_apply"), Case.Params);
		EXPECT_EQ(Envelope.StatusCode, Case.Status);
		EXPECT_EQ(Utf8(CodeOf(Envelope)), Case.Code);
		EXPECT_EQ(Utf8(MessageOf(Envelope)), Case.Message);
		EXPECT_EQ(RecipeCount(Oak), 0);
		EXPECT_FALSE(Oak->GetStaticMeshComponent()->IsSimulatingPhysics());
		EXPECT_FALSE(Oak->GetStaticMeshComponent()->IsMovable());
	}
}

TEST_F(FRecipesApplyTest, WithoutAnEditorWorldTheCallFailsAsNoWorld)
{
	PlaceOakBlock(TEXT("Oak Block"));
	// The world has to be remembered before the context is cleared, because this pointer is what
	// gets put back.
	UWorld* const Editing = World();
	GEditor->GetEditorWorldContext().SetCurrentWorld(nullptr);
	const FTeskuEnvelope Envelope = Run(TEXT("recipes_apply"), "{\"targets\": [\"Oak Block\"]}");
	// The world is restored straight after the run and ahead of the checks, so nothing later in
	// the test works without an editor world.
	GEditor->GetEditorWorldContext().SetCurrentWorld(Editing);
	EXPECT_EQ(Envelope.StatusCode, 422);
	EXPECT_EQ(Utf8(CodeOf(Envelope)), "no_world");
	EXPECT_EQ(Utf8(MessageOf(Envelope)), "No editor world.");
}

TEST_F(FRecipesApplyTest, AnActorNamedTwiceGetsOneEntry)
{
	AStaticMeshActor* Oak = PlaceOakBlock(TEXT("Oak Block"));
	// The same actor is named once by label and once by object path. Duplicates can only be
	// recognised after both names are resolved, since the two strings have nothing in common.
	const std::string Params = "{\"targets\": [\"Oak Block\", \"" + Utf8(Oak->GetPathName()) + "\"], \"components\": [\"collision_sound\"]}";
	const TArray<TSharedPtr<FJsonObject>> Entries = ObjectsOf(ResultOf(Run(TEXT("recipes_apply"), Params.c_str())), TEXT("actors"));
	ASSERT_EQ(Entries.Num(), 1);
	EXPECT_EQ(CountOf<UTeskuCollisionSoundComponent>(Oak), 1);
}

TEST_F(FRecipesApplyTest, EntriesFollowTheOrderOfFirstMention)
{
	PlaceOakBlock(TEXT("First"));
	PlaceOakBlock(TEXT("Second"));
	// The request reverses the order of placement, so the result shows that entries follow the
	// request and not the level. The third name, second, resolves without case to the first actor
	// and adds no entry.
	const TSharedPtr<FJsonObject> Result =
		ResultOf(Run(TEXT("recipes_apply"), "{\"targets\": [\"Second\", \"First\", \"second\"], \"components\": [\"collision_sound\"]}"));
	const TArray<TSharedPtr<FJsonObject>> Entries = ObjectsOf(Result, TEXT("actors"));
	ASSERT_EQ(Entries.Num(), 2);
	EXPECT_EQ(Utf8(Entries[0]->GetStringField(TEXT("actor"))), "Second");
	EXPECT_EQ(Utf8(Entries[1]->GetStringField(TEXT("actor"))), "First");
}

TEST_F(FRecipesApplyTest, RecipesNeedAPawnOrAStaticMeshRoot)
{
	InstallDefaultProfile();
	PlaceCharacter(TEXT("Walker"));
	PlaceOakBlock(TEXT("Oak Block"));

	struct FCase
	{
		const char* Params;
		TArray<FString> Added;
		TArray<FString> Skipped;
	};
	// The cases run in order on one level: the first gives Walker its footstep, which the call
	// after the loop relies on. With no components named, recipes that do not fit are passed over
	// silently; only those asked for by name appear in skipped, spelled as in the request.
	const FCase Cases[] = {
		{"{\"targets\": [\"Walker\"]}", {TEXT("footstep")}, {}},
		{"{\"targets\": [\"Walker\"], \"components\": [\"buoyancy\", \"Breakable\"]}", {},
			{TEXT("buoyancy: the actor's root is not a static mesh"), TEXT("Breakable: the actor's root is not a static mesh")}},
		{"{\"targets\": [\"Oak Block\"], \"components\": [\"footstep\"]}", {}, {TEXT("footstep: not a pawn or character")}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Params);
		const TSharedPtr<FJsonObject> Entry = OnlyEntry(Run(TEXT("recipes_apply"), Case.Params));
		EXPECT_EQ(StringsOf(Entry, TEXT("added")), Case.Added);
		EXPECT_EQ(StringsOf(Entry, TEXT("skipped")), Case.Skipped);
	}

	const TSharedPtr<FJsonObject> Walker = OnlyEntry(Run(TEXT("recipes_apply"), "{\"targets\": [\"Walker\"], \"components\": [\"footstep\"]}"));
	// A character's entry has no density, collection or physics field, while material_class and
	// substrate stay in it.
	EXPECT_EQ(Utf8(KeysOf(Walker)), "actor, material_class, substrate, added, already_present, skipped");
	EXPECT_EQ(StringsOf(Walker, TEXT("already_present")), TArray<FString>{TEXT("footstep")});
}

// The call asks for a sound only and forbids simulation. The root must stay static as well, so
// adding a collision sound does not by itself change the mobility.
TEST_F(FRecipesApplyTest, SimulateFalseAddsComponentsAndLeavesPhysicsAlone)
{
	AStaticMeshActor* Oak = PlaceOakBlock(TEXT("Oak Block"));
	const TSharedPtr<FJsonObject> Entry =
		OnlyEntry(Run(TEXT("recipes_apply"), "{\"targets\": [\"Oak Block\"], \"components\": [\"collision_sound\"], \"simulate\": false}"));
	EXPECT_EQ(StringsOf(Entry, TEXT("added")), TArray<FString>{TEXT("collision_sound")});
	EXPECT_FALSE(Entry->HasField(TEXT("simulate_physics_enabled")));
	EXPECT_FALSE(Oak->GetStaticMeshComponent()->IsSimulatingPhysics());
	EXPECT_FALSE(Oak->GetStaticMeshComponent()->IsMovable());
}

// Buoyancy switches simulation on by default, but a breakable asked for alone only makes the root
// movable. The saved collection is taken even though no profile is installed.
TEST_F(FRecipesApplyTest, ABreakableAloneMakesTheRootMovableWithoutSimulating)
{
	AStaticMeshActor* Oak = PlaceOakBlock(TEXT("Oak Block"));
	const TSharedPtr<FJsonObject> Entry = OnlyEntry(Run(TEXT("recipes_apply"), "{\"targets\": [\"Oak Block\"], \"components\": [\"breakable\"]}"));
	EXPECT_EQ(Utf8(Entry->GetStringField(TEXT("geometry_collection"))), Utf8(OakCollection->GetPathName()));
	EXPECT_TRUE(Oak->GetStaticMeshComponent()->IsMovable());
	EXPECT_FALSE(Oak->GetStaticMeshComponent()->IsSimulatingPhysics());
	EXPECT_FALSE(Entry->HasField(TEXT("simulate_physics_enabled")));
}

TEST_F(FRecipesApplyTest, ABreakableThatCannotBeCutIsSkippedAndTheRootStillMoves)
{
	// A mesh with no geometry to cut and no collection saved for it.
	UStaticMesh* Empty = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Props/SM_Empty")), TEXT("SM_Empty"), RF_Public | RF_Standalone);
	AStaticMeshActor* Actor = Place(Empty, TEXT("Empty"));
	const TSharedPtr<FJsonObject> Entry = OnlyEntry(Run(TEXT("recipes_apply"), "{\"targets\": [\"Empty\"], \"components\": [\"breakable\"]}"));
	const TArray<FString> Skipped = StringsOf(Entry, TEXT("skipped"));
	// The count is asserted because Skipped[0] is read next.
	ASSERT_EQ(Skipped.Num(), 1);
	EXPECT_TRUE(Skipped[0].StartsWith(TEXT("breakable: "))) << Utf8(Skipped[0]);
	// The prefix "breakable: " is 11 characters long, so a longer text means that a reason follows
	// it. The wording of the reason is left open.
	EXPECT_GT(Skipped[0].Len(), 11);
	EXPECT_FALSE(Entry->HasField(TEXT("geometry_collection")));
	EXPECT_EQ(CountOf<UTeskuBreakableComponent>(Actor), 0);
	// The root becomes movable although the breakable was skipped and no component was added.
	EXPECT_TRUE(Actor->GetStaticMeshComponent()->IsMovable());
}

// Three blocks without a useful BreakSpeed are told apart: steel by its class, a mesh without a
// record reported as "no class", and one whose own override makes it break and so earns no
// warning.
TEST_F(FRecipesApplyTest, ABreakableThatTheProfileNeverBreaksIsWarnedAbout)
{
	InstallDefaultProfile();
	UStaticMesh* Steel = NewBoxMesh(TEXT("/Game/Props/SM_Steel"));
	AddRecord(Steel, TEXT("metal"), TEXT("steel"), 7850.0f);
	SaveCollectionFor(Steel);
	Place(Steel, TEXT("Steel Block"));
	UStaticMesh* Plain = NewBoxMesh(TEXT("/Game/Props/SM_Plain"));
	SaveCollectionFor(Plain);
	Place(Plain, TEXT("Plain"));
	AStaticMeshActor* Overridden = Place(Plain, TEXT("Overridden"));
	bool bCreated = false;
	// The component is made ahead of the call so that it already carries an override when the
	// command finds it. It uses the same mesh as Plain, so the override alone accounts for the
	// different outcome.
	TeskuRecipes::FindOrAddBreakable(Overridden, bCreated)->BreakSpeedOverride = 400.0f;

	const TSharedPtr<FJsonObject> Result =
		ResultOf(Run(TEXT("recipes_apply"), "{\"targets\": [\"Steel Block\", \"Plain\", \"Overridden\"], \"components\": [\"breakable\"]}"));
	EXPECT_EQ(StringsOf(Result, TEXT("warnings")),
		(TArray<FString>{TEXT("Steel Block (metal) does not break in the profile (BreakSpeed 0): only Break() or a BreakSpeedOverride breaks it."),
			TEXT("Plain (no class) does not break in the profile (BreakSpeed 0): only Break() or a BreakSpeedOverride breaks it.")}));
	const TArray<TSharedPtr<FJsonObject>> Entries = ObjectsOf(Result, TEXT("actors"));
	ASSERT_EQ(Entries.Num(), 3);
	EXPECT_EQ(StringsOf(Entries[2], TEXT("already_present")), TArray<FString>{TEXT("breakable")});
	// The command must keep a value set on an existing breakable; resetting it to 0 would make the
	// block unbreakable by impact.
	EXPECT_FLOAT_EQ(Overridden->FindComponentByClass<UTeskuBreakableComponent>()->BreakSpeedOverride, 400.0f);
}

TEST_F(FRecipesApplyTest, WithoutAnyProfileTheCallSucceedsAndSaysSoLast)
{
	UStaticMesh* Pine = NewBoxMesh(TEXT("/Game/Props/SM_Pine"));
	// A density of 0 counts as no density, which gives the buoyancy warning checked below.
	AddRecord(Pine, TEXT("wood"), TEXT("pine"), 0.0f);
	Place(Pine, TEXT("Pine"));
	const TSharedPtr<FJsonObject> Result = ResultOf(Run(TEXT("recipes_apply"), "{\"targets\": [\"Pine\"]}"));
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("profile"))), "");
	// Nothing breaks without a profile, so no breakable is chosen.
	const TArray<TSharedPtr<FJsonObject>> Entries = ObjectsOf(Result, TEXT("actors"));
	ASSERT_EQ(Entries.Num(), 1);
	EXPECT_EQ(StringsOf(Entries[0], TEXT("added")), (TArray<FString>{TEXT("collision_sound"), TEXT("buoyancy")}));
	// The order matters: warnings about single actors come first, and the one about the profile
	// closes the list.
	EXPECT_EQ(StringsOf(Result, TEXT("warnings")),
		(TArray<FString>{TEXT("Pine has no Tesku density: buoyancy uses its Chaos mass."), FString(NoProfileWarning)}));
}

TEST_F(FRecipesApplyTest, AnExplicitProfileGoesOnNewAndExistingComponents)
{
	// Wood gets a speed of 0 here, so the breakable added below is one this profile does not
	// break, and the call gives a single warning.
	UTeskuImpactProfile* Mine = NewProfile(TEXT("/Game/Recipes/DA_Mine"), {{FName(TEXT("wood")), 0.0f}});
	UTeskuImpactProfile* Earlier = NewProfile(TEXT("/Game/Recipes/DA_Earlier"), {});
	AStaticMeshActor* Oak = PlaceOakBlock(TEXT("Oak Block"));
	bool bCreated = false;
	UTeskuBuoyancyComponent* Existing = Cast<UTeskuBuoyancyComponent>(TeskuRecipes::FindOrAddComponent(Oak, UTeskuBuoyancyComponent::StaticClass(), bCreated));
	// The buoyancy starts with another profile, so the call has to replace a value and not just
	// fill an empty one.
	Existing->Profile = Earlier;

	const TSharedPtr<FJsonObject> Result = ResultOf(Run(TEXT("recipes_apply"),
		"{\"targets\": [\"Oak Block\"], \"components\": [\"collision_sound\", \"buoyancy\", \"breakable\"], \"profile\": \"/Game/Recipes/DA_Mine\"}"));
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("profile"))), Utf8(Mine->GetPathName()));
	EXPECT_EQ(Oak->FindComponentByClass<UTeskuCollisionSoundComponent>()->Profile, Mine);
	EXPECT_EQ(Existing->Profile, Mine);
	EXPECT_EQ(Oak->FindComponentByClass<UTeskuBreakableComponent>()->Profile, Mine);
	// Wood does not break in this profile, so the breakable is warned about.
	EXPECT_EQ(StringsOf(Result, TEXT("warnings")).Num(), 1);

	// Without a profile parameter the components keep theirs.
	ResultOf(Run(TEXT("recipes_apply"), "{\"targets\": [\"Oak Block\"], \"components\": [\"buoyancy\"]}"));
	EXPECT_EQ(Existing->Profile, Mine);
}

// Unlike targets, component names are not merged when they repeat: the first spelling adds the
// component, the second finds it present, and each is reported as it was written.
TEST_F(FRecipesApplyTest, NamesAreAppliedWithoutCaseAndReportedAsGiven)
{
	AStaticMeshActor* Oak = PlaceOakBlock(TEXT("Oak Block"));
	const TSharedPtr<FJsonObject> Entry =
		OnlyEntry(Run(TEXT("recipes_apply"), "{\"targets\": [\"Oak Block\"], \"components\": [\"Buoyancy\", \"BUOYANCY\"]}"));
	EXPECT_EQ(StringsOf(Entry, TEXT("added")), TArray<FString>{TEXT("Buoyancy")});
	EXPECT_EQ(StringsOf(Entry, TEXT("already_present")), TArray<FString>{TEXT("BUOYANCY")});
	EXPECT_EQ(CountOf<UTeskuBuoyancyComponent>(Oak), 1);
	EXPECT_TRUE(Oak->GetStaticMeshComponent()->IsSimulatingPhysics());
}

// Before the call the oak has a breakable and a sound with another profile and no collection, and
// the character has nothing. The call then adds, edits and moves things on both actors, and a
// single undo must restore each of these.
TEST_F(FRecipesApplyTest, OneUndoTakesTheWholeCallBack)
{
	InstallDefaultProfile();
	UTeskuImpactProfile* Mine = NewProfile(TEXT("/Game/Recipes/DA_Mine"), {{FName(TEXT("wood")), 500.0f}});
	UTeskuImpactProfile* Earlier = NewProfile(TEXT("/Game/Recipes/DA_Earlier"), {});
	AStaticMeshActor* Oak = PlaceOakBlock(TEXT("Oak Block"));
	ACharacter* Walker = PlaceCharacter(TEXT("Walker"));
	bool bCreated = false;
	UTeskuBreakableComponent* Breakable = TeskuRecipes::FindOrAddBreakable(Oak, bCreated);
	Breakable->Profile = Earlier;
	UTeskuCollisionSoundComponent* Sound =
		Cast<UTeskuCollisionSoundComponent>(TeskuRecipes::FindOrAddComponent(Oak, UTeskuCollisionSoundComponent::StaticClass(), bCreated));
	Sound->Profile = Earlier;
	UStaticMeshComponent* Root = Oak->GetStaticMeshComponent();
	// The call puts the root on another collision profile, so the name has to be read beforehand
	// to compare with after the undo.
	const FName ProfileBefore = Root->GetCollisionProfileName();

	ResultOf(Run(TEXT("recipes_apply"), "{\"targets\": [\"Oak Block\", \"Walker\"], \"profile\": \"/Game/Recipes/DA_Mine\"}"));
	// Two components existed and buoyancy is new, which makes 3. These asserts prove that the call
	// did its work; without them the checks after the undo could pass because nothing had
	// happened.
	ASSERT_EQ(RecipeCount(Oak), 3);
	ASSERT_EQ(CountOf<UTeskuFootstepComponent>(Walker), 1);
	ASSERT_EQ(Breakable->Profile, Mine);

	ASSERT_TRUE(GEditor->UndoTransaction());
	// The sound and the breakable were there before the call, so the undo must keep them and only
	// give them back their earlier profile.
	EXPECT_EQ(CountOf<UTeskuCollisionSoundComponent>(Oak), 1);
	EXPECT_EQ(Sound->Profile, Earlier);
	EXPECT_EQ(CountOf<UTeskuBuoyancyComponent>(Oak), 0);
	EXPECT_EQ(CountOf<UTeskuFootstepComponent>(Walker), 0);
	EXPECT_EQ(CountOf<UTeskuBreakableComponent>(Oak), 1);
	EXPECT_EQ(Breakable->Profile, Earlier);
	// The breakable was created without a collection and the call filled it in, so undoing has to
	// empty the reference again.
	EXPECT_TRUE(Breakable->GeometryCollection.IsNull());
	EXPECT_FALSE(Root->IsSimulatingPhysics());
	EXPECT_FALSE(Root->IsMovable());
	EXPECT_EQ(Root->GetCollisionProfileName(), ProfileBefore);
	EXPECT_NE(OakCollection->GetOutermost(), nullptr);
}

TEST_F(FRecipesApplyTest, ApplyRecipesAnswersAnEntryForAnyActor)
{
	// recipes_demo hands its own actors and options in directly.
	AStaticMeshActor* Oak = PlaceOakBlock(TEXT("Oak Block"));
	FTeskuRecipeApplyOptions Options;
	Options.Components = {TEXT("buoyancy"), TEXT("collision_sound")};
	Options.bAutoChoose = false;
	// The list starts with an entry to show that ApplyRecipes leaves earlier warnings in place. No
	// profile is installed, yet nothing is added, so the warning about that does not come from
	// this function.
	TArray<FString> Warnings = {TEXT("earlier")};
	const TSharedRef<FJsonObject> Entry = TeskuRecipes::ApplyRecipes(Oak, Options, Warnings);
	EXPECT_EQ(StringsOf(Entry, TEXT("added")), (TArray<FString>{TEXT("buoyancy"), TEXT("collision_sound")}));
	EXPECT_EQ(Warnings, TArray<FString>{TEXT("earlier")});

	TArray<FString> None;
	// A null actor is answered with an entry holding the same six fields a character gets, so a
	// caller can read it without a special case.
	const TSharedRef<FJsonObject> Null = TeskuRecipes::ApplyRecipes(nullptr, Options, None);
	EXPECT_EQ(Utf8(KeysOf(Null)), "actor, material_class, substrate, added, already_present, skipped");
}

// No collection is saved for the vase, so the command has to cut one. It is named after the mesh
// with GC_ in place of SM_ and put in the same folder.
TEST_F(FRecipesApplyTest, ABreakableWithoutACollectionGetsOneCutWithTheAskedPieces)
{
	UStaticMesh* Vase = NewBoxMesh(TEXT("/Game/Props/SM_Vase"));
	AddRecord(Vase, TEXT("ceramic"), TEXT("porcelain"), 2400.0f);
	Place(Vase, TEXT("Vase"));
	const TSharedPtr<FJsonObject> Entry =
		OnlyEntry(Run(TEXT("recipes_apply"), "{\"targets\": [\"Vase\"], \"components\": [\"breakable\"], \"pieces\": 5}"));
	EXPECT_EQ(Utf8(Entry->GetStringField(TEXT("geometry_collection"))), "/Game/Props/GC_Vase.GC_Vase");
	// FindObject only looks among objects already in memory and loads nothing, so the call itself
	// must have created the collection.
	UGeometryCollection* Collection = FindObject<UGeometryCollection>(nullptr, TEXT("/Game/Props/GC_Vase.GC_Vase"));
	ASSERT_NE(Collection, nullptr);
	// The transform group holds one element for each of the 5 pieces and one for the root above
	// them, 6 in all.
	EXPECT_EQ(Collection->NumElements(FGeometryCollection::TransformGroup), 6);
}
