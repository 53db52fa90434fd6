// The recipe commands' lookups: level actors by label, name or path; content paths and object
// paths; the profile parameter; meshes by path or service asset id; the class, hit material and
// label of what a command acts on; the geometry collection of a mesh and the breakable of an actor.
#include "RecipeCommandsTest.h"

#include "Commands/TeskuEnvelope.h"
#include "Commands/TeskuRecipeLookups.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonValue.h"
#include "EditorLoadingAndSavingUtils.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Fracture/TeskuFracture.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "Misc/PackageName.h"
#include "TeskuAssetUserData.h"
#include "TeskuBreakableComponent.h"
#include "TeskuImpactProfile.h"
#include "TeskuTestHelpers.h"
#include "UObject/Package.h"

using namespace TeskuRecipes;

// Runs each lookup against content and actors made on the spot and checks both the object it
// returns and the words it gives the caller. A test first makes meshes, records or placed actors
// through the fixture's helpers, then calls the lookup, often row by row through a table of cases.
// A miss shows up as a null pointer with a message, as an error with a code, or as an empty
// string, depending on the lookup. The tests share no state of their own; a test that needs a
// world takes it from the fixture's World().
class FRecipeLookupsTest : public FRecipeCommandsTest
{
};

// The target is tried as a label first, ignoring case, and as an object name or path after that.
// Two actors sharing a label make the lookup refuse with a message instead of picking one, since
// acting on the wrong crate would be worse than asking again.
TEST_F(FRecipeLookupsTest, FindLevelActorPrefersOneLabelThenANameOrPathAndReportsTheRest)
{
	UStaticMesh* Mesh = NewBoxMesh(TEXT("/Game/Props/SM_Box"));
	AStaticMeshActor* CrateA = Place(Mesh, TEXT("Crate"));
	Place(Mesh, TEXT("crate"));
	AStaticMeshActor* Lamp = Place(Mesh, TEXT("lamp"));
	AStaticMeshActor* Named = Place(Mesh, TEXT("Shelf"));
	// This actor carries the other one's object name as its label: the label wins.
	AStaticMeshActor* Impostor = Place(Mesh, Named->GetName());

	struct FCase
	{
		FString Target;
		AActor* Expected;
		FString Message;
	};
	// 'CRATE' matches the labels 'Crate' and 'crate', so it is refused with a count of 2, yet
	// CrateA can still be reached by its object name or its path in upper case. 'Shel' is the
	// start of the label 'Shelf' and must still miss: part of a label is no match.
	const FCase Cases[] = {
		{TEXT("CRATE"), nullptr, TEXT("2 actors are labelled 'CRATE'; name one by its path.")},
		{TEXT("LAMP"), Lamp, FString()},
		{Named->GetName(), Impostor, FString()},
		{Named->GetName().ToLower(), Impostor, FString()},
		{CrateA->GetName(), CrateA, FString()},
		{CrateA->GetPathName(), CrateA, FString()},
		{CrateA->GetPathName().ToUpper(), CrateA, FString()},
		{TEXT("Shel"), nullptr, TEXT("No actor 'Shel' in the level.")},
		{TEXT("No Such Actor 123"), nullptr, TEXT("No actor 'No Such Actor 123' in the level.")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Target));
		// A fresh message for each row, so the empty text expected on a hit shows that a
		// successful lookup writes nothing into it.
		FString Message;
		EXPECT_EQ(FindLevelActor(World(), Case.Target, Message), Case.Expected);
		EXPECT_EQ(Utf8(Message), Utf8(Case.Message));
	}

	FString Message;
	// A null world is answered like an empty level: the message is the ordinary one, although an
	// actor labelled 'lamp' does stand in the fixture's world.
	EXPECT_EQ(FindLevelActor(nullptr, TEXT("lamp"), Message), nullptr);
	EXPECT_EQ(Utf8(Message), "No actor 'lamp' in the level.");
}

TEST_F(FRecipeLookupsTest, AnActorPendingDestructionIsNotFound)
{
	AStaticMeshActor* Gone = Place(NewBoxMesh(TEXT("/Game/Props/SM_Box")), TEXT("Gone"));
	// Destroying marks the actor, but the object stays in memory with its label until garbage
	// collection, so a lookup that compared labels alone could still return it.
	World()->DestroyActor(Gone);
	FString Message;
	EXPECT_EQ(FindLevelActor(World(), TEXT("Gone"), Message), nullptr);
	EXPECT_EQ(Utf8(Message), "No actor 'Gone' in the level.");
}

TEST_F(FRecipeLookupsTest, ContentPathsStartAtARootHoldNoEscapesAndAreAtMost250Long)
{
	// The slash counts towards the limit: 1 + 249 characters make 250 and pass, 1 + 250 make 251
	// and fail. Two dots are refused even inside a name such as A..B, and so are colons and
	// backslashes, which shuts out drive paths and URLs.
	const TPair<FString, bool> Cases[] = {
		{TEXT("/Game/A/SM_A"), true},
		{TEXT("/Game/A/SM_A.SM_A"), true},
		{TEXT("/"), true},
		{TEXT("/") + FString::ChrN(249, TEXT('a')), true},
		{TEXT("/") + FString::ChrN(250, TEXT('a')), false},
		{FString(), false},
		{TEXT("Game/A"), false},
		{TEXT("/A/../B"), false},
		{TEXT("/Game/A..B"), false},
		{TEXT("/Game/A:B"), false},
		{TEXT("/Game\\A"), false},
		{TEXT("C:/Users/x/DA_Y"), false},
		{TEXT("file:///Game/A"), false},
	};
	for (const TPair<FString, bool>& Case : Cases)
	{
		EXPECT_EQ(IsContentPath(Case.Key), Case.Value) << Utf8(Case.Key);
	}
}

TEST_F(FRecipeLookupsTest, ToObjectPathRepeatsTheShortNameOfAPackagePath)
{
	// A path whose last part already has a dot comes back unchanged, even when the object name
	// differs from the package name, as in SM_A.Other. Without a dot the last part is repeated:
	// /SM_A becomes /SM_A.SM_A.
	const TPair<const TCHAR*, const TCHAR*> Cases[] = {
		{TEXT("/Game/A/SM_A"), TEXT("/Game/A/SM_A.SM_A")},
		{TEXT("/Game/A/SM_A.SM_A"), TEXT("/Game/A/SM_A.SM_A")},
		{TEXT("/Game/A/SM_A.Other"), TEXT("/Game/A/SM_A.Other")},
		{TEXT("/SM_A"), TEXT("/SM_A.SM_A")},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(Utf8(ToObjectPath(Case.Key)), Utf8(Case.Value)) << Utf8(Case.Key);
	}
}

// Three outcomes have to stay apart: no profile asked for (a null value without an error), a
// profile found, and an error. A caller that took null for a failure would reject commands that
// simply leave the parameter out.
TEST_F(FRecipeLookupsTest, ReadProfileParamLoadsAProfileAtAContentPathOnly)
{
	UTeskuImpactProfile* Profile = NewProfile(TEXT("/Game/Recipes/DA_Mine"), {{FName(TEXT("wood")), 500.0f}});
	NewBoxMesh(TEXT("/Game/Recipes/SM_NotAProfile"));

	struct FCase
	{
		const char* Params;
		UTeskuImpactProfile* Expected;
		const char* Code;
		const char* Message;
	};
	// The path is checked before anything is loaded, so a malformed one gives invalid_params,
	// while a well-formed path with nothing there, or with a static mesh there, gives not_found.
	// Both messages repeat the path as the caller typed it.
	const FCase Cases[] = {
		{"{}", nullptr, "", ""},
		{"{\"profile\": \"\"}", nullptr, "", ""},
		{"{\"profile\": \"/Game/Recipes/DA_Mine\"}", Profile, "", ""},
		{"{\"profile\": \"/Game/Recipes/DA_Mine.DA_Mine\"}", Profile, "", ""},
		{"{\"profile\": \"C:/Users/x/DA_Y\"}", nullptr, "invalid_params",
			"profile must be a content path such as /Game/Recipes/DA_MyImpacts, got 'C:/Users/x/DA_Y'."},
		{"{\"profile\": \"/Game/../DA_Y\"}", nullptr, "invalid_params",
			"profile must be a content path such as /Game/Recipes/DA_MyImpacts, got '/Game/../DA_Y'."},
		{"{\"profile\": \"/Game/Nothing/DA_Y\"}", nullptr, "not_found", "No Tesku impact profile at /Game/Nothing/DA_Y."},
		{"{\"profile\": \"/Game/Recipes/SM_NotAProfile\"}", nullptr, "not_found", "No Tesku impact profile at /Game/Recipes/SM_NotAProfile."},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Params);
		const TValueOrError<UTeskuImpactProfile*, FTeskuError> Read = ReadProfileParam(Json(Case.Params));
		// An empty code marks the rows that must succeed; their expected profile may still be
		// null.
		if (*Case.Code == 0)
		{
			ASSERT_FALSE(Read.HasError());
			EXPECT_EQ(Read.GetValue(), Case.Expected);
			continue;
		}
		ASSERT_TRUE(Read.HasError());
		EXPECT_EQ(Utf8(Read.GetError().EnvelopeCode()), Case.Code);
		EXPECT_EQ(Utf8(Read.GetError().Message), Case.Message);
	}
	// A command sent without a parameter object counts as one that names no profile.
	EXPECT_TRUE(ReadProfileParam(nullptr).HasValue());
}

TEST_F(FRecipeLookupsTest, ResolveMeshListTakesPathsAndImportedIdsOnceInOrder)
{
	UStaticMesh* Box = NewBoxMesh(TEXT("/Game/Props/SM_Box"));
	UStaticMesh* Cup = NewImportedMesh(TEXT("/Game/Tesku/Props/SM_Cup"), TEXT("cup-1"), TEXT("ceramic"));

	TArray<UStaticMesh*> Meshes;
	// Four entries give two meshes. The id matches in another case than 'cup-1', and the last two
	// entries name the box and the cup again by other spellings, so duplicates are dropped by mesh
	// and not by text.
	ASSERT_FALSE(ResolveMeshList({TEXT("/Game/Props/SM_Box"), TEXT("CUP-1"), TEXT("/Game/Props/SM_Box.SM_Box"), TEXT("/Game/Tesku/Props/SM_Cup")}, Meshes).HasError());
	EXPECT_EQ(Meshes, (TArray<UStaticMesh*>{Box, Cup}));

	struct FCase
	{
		FString Entry;
		const char* Code;
		FString Message;
	};
	// The leading slash decides how an entry is read. C:/Users/x/SM_A has none, so it is taken for
	// an asset id and reported as not imported, whereas /Game/../SM_A is taken for a path and
	// refused as malformed.
	const FCase Cases[] = {
		{TEXT("lamp-9"), "not_found", TEXT("Tesku asset lamp-9 is not imported; run import_assets first.")},
		{TEXT("C:/Users/x/SM_A"), "not_found", TEXT("Tesku asset C:/Users/x/SM_A is not imported; run import_assets first.")},
		{TEXT("/Game/../SM_A"), "invalid_params", TEXT("'/Game/../SM_A' is not a content path.")},
		{TEXT("/Game/Props/SM_None"), "not_found", TEXT("No Static Mesh at /Game/Props/SM_None.")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Entry));
		TArray<UStaticMesh*> Found;
		const TValueOrError<void, FTeskuError> Resolved = ResolveMeshList({TEXT("/Game/Props/SM_Box"), Case.Entry, TEXT("cup-1")}, Found);
		ASSERT_TRUE(Resolved.HasError());
		EXPECT_EQ(Utf8(Resolved.GetError().EnvelopeCode()), Case.Code);
		EXPECT_EQ(Utf8(Resolved.GetError().Message), Utf8(Case.Message));
		// The walk ends at the failure; what was found before it stays.
		EXPECT_EQ(Found, (TArray<UStaticMesh*>{Box}));
	}
}

TEST_F(FRecipeLookupsTest, FindImportedMeshesListsTaggedMeshesUnderGameOnly)
{
	UStaticMesh* Cup = NewImportedMesh(TEXT("/Game/Tesku/Props/SM_Cup"), TEXT("cup-1"), TEXT("ceramic"));
	UStaticMesh* Untagged = NewBoxMesh(TEXT("/Game/Props/SM_Untagged"));
	// The false saves the package whether or not it is dirty. The untagged mesh is therefore on
	// disk, and its absence from the result must come from its missing record.
	EXPECT_TRUE(UEditorLoadingAndSavingUtils::SavePackages({Untagged->GetOutermost()}, false));
	// Tagged like the cup but stored in the /Tesku root, so the plugin's own recipe meshes are not
	// listed as the project's imports.
	NewImportedMesh(TEXT("/Tesku/Recipes/Meshes/SM_Tesku_Oak"), TEXT("oak-1"), TEXT("wood"));

	EXPECT_EQ(FindImportedMeshes(), (TArray<UStaticMesh*>{Cup}));
}

TEST_F(FRecipeLookupsTest, MeshClassTokenIsTheFirstMaterialsClass)
{
	UStaticMesh* Tokened = NewBoxMesh(TEXT("/Game/Props/SM_Tokened"));
	AddRecord(Tokened, TEXT("wood"), TEXT("oak"), 700.0f);
	UStaticMesh* Valued = NewBoxMesh(TEXT("/Game/Props/SM_Valued"));
	// With an empty token the class falls back to the value, put in lower case: 'Glass' is read as
	// 'glass'.
	AddRecord(Valued, TEXT(""), TEXT(""), 0.0f)->Materials[0].MaterialClass.Value = TEXT("Glass");
	UStaticMesh* Empty = NewBoxMesh(TEXT("/Game/Props/SM_Empty"));
	// A record can exist with no materials at all, so the lookup must check the array before it
	// reads the first entry.
	AddRecord(Empty, TEXT("metal"), TEXT(""), 0.0f)->Materials.Reset();

	EXPECT_EQ(Utf8(MeshClassToken(Tokened)), "wood");
	EXPECT_EQ(Utf8(MeshClassToken(Valued)), "glass");
	EXPECT_EQ(Utf8(MeshClassToken(Empty)), "");
	EXPECT_EQ(Utf8(MeshClassToken(NewBoxMesh(TEXT("/Game/Props/SM_NoRecord")))), "");
	EXPECT_EQ(Utf8(MeshClassToken(nullptr)), "");
}

TEST_F(FRecipeLookupsTest, HitMaterialOfReadsTheSingleSlotElseTheAssetMaterial)
{
	UStaticMesh* Mesh = NewBoxMesh(TEXT("/Game/Props/SM_Lamp"));
	UTeskuAssetUserData* Record = AddRecord(Mesh, TEXT("metal"), TEXT("brass"), 8500.0f);
	FTeskuMaterialInfo Glass;
	Glass.MaterialClass.Token = TEXT("glass");
	Glass.Substrate.Token = TEXT("soda_lime");
	Record->Materials.Add(Glass);
	FTeskuSlotMaterial Slot;
	Slot.SlotName = FName(TEXT("Body"));
	// Index 1 is the glass entry added above; index 0 is the metal one. The slot's own class and
	// substrate are left unset, so the glass answer has to come through this index.
	Slot.MaterialIndex = 1;
	Record->SlotMaterials = {Slot};
	UStaticMeshComponent* Component = Place(Mesh, TEXT("Lamp"))->GetStaticMeshComponent();

	FTeskuHitMaterial OneSlot = HitMaterialOf(Component);
	EXPECT_EQ(Utf8(OneSlot.MaterialClass), "glass");
	EXPECT_EQ(Utf8(OneSlot.Substrate), "soda_lime");
	EXPECT_EQ(OneSlot.Source, ETeskuHitSource::Slot);

	// With two slots the component alone cannot tell which one is meant, so the answer drops back
	// to the first material, metal and brass, even though both slots point at glass.
	Record->SlotMaterials.Add(Slot);
	FTeskuHitMaterial TwoSlots = HitMaterialOf(Component);
	EXPECT_EQ(Utf8(TwoSlots.MaterialClass), "metal");
	EXPECT_EQ(Utf8(TwoSlots.Substrate), "brass");

	UStaticMeshComponent* Bare = Place(NewBoxMesh(TEXT("/Game/Props/SM_Bare")), TEXT("Bare"))->GetStaticMeshComponent();
	EXPECT_EQ(Utf8(HitMaterialOf(Bare).MaterialClass), "");
}

TEST_F(FRecipeLookupsTest, ActorLabelOfIsTheOutlinerLabel)
{
	AStaticMeshActor* Actor = Place(NewBoxMesh(TEXT("/Game/Props/SM_Box")), TEXT("Oak Block"));
	EXPECT_EQ(Utf8(ActorLabelOf(Actor)), "Oak Block");
	EXPECT_EQ(Utf8(ActorLabelOf(nullptr)), "");
	AStaticMeshActor* Unlabelled = World()->SpawnActor<AStaticMeshActor>(FVector::ZeroVector, FRotator::ZeroRotator);
	// This actor was spawned without Place, so no label was chosen for it. ActorLabelOf is asked
	// before GetActorLabel to show that it gives a usable label by itself.
	EXPECT_FALSE(ActorLabelOf(Unlabelled).IsEmpty());
	EXPECT_EQ(ActorLabelOf(Unlabelled), Unlabelled->GetActorLabel());
}

TEST_F(FRecipeLookupsTest, TheCollectionOfAMeshIsNamedAfterItWithoutTheMeshPrefix)
{
	// One SM_ is taken off the front, in either case, before GC_ goes on: SM_SM_Rock gives
	// GC_SM_Rock and Rock gives GC_Rock.
	const TPair<const TCHAR*, const TCHAR*> Cases[] = {
		{TEXT("/Game/Rocks/SM_Rock"), TEXT("/Game/Rocks/GC_Rock")},
		{TEXT("/Game/Lower/sm_Rock"), TEXT("/Game/Lower/GC_Rock")},
		{TEXT("/Game/Bare/Rock"), TEXT("/Game/Bare/GC_Rock")},
		{TEXT("/Game/Twice/SM_SM_Rock"), TEXT("/Game/Twice/GC_SM_Rock")},
	};
	for (const auto& Case : Cases)
	{
		UStaticMesh* Mesh = NewBoxMesh(Case.Key);
		UGeometryCollection* Saved = SaveCollectionFor(Mesh);
		EXPECT_EQ(Utf8(Saved->GetOutermost()->GetName()), Utf8(Case.Value));
		FString Message;
		// With the rebuild flag false the saved collection itself must come back, not an equal
		// copy, and the message stays empty.
		EXPECT_EQ(EnsureGeometryCollection(Mesh, 12, 7, false, Message), Saved) << Utf8(Case.Key);
		EXPECT_TRUE(Message.IsEmpty());
	}
}

TEST_F(FRecipeLookupsTest, ARebuildCutsAgainAndPassesTheFractureMessageOut)
{
	// A mesh without a description cannot be cut: the rebuild must try and fail, not reuse.
	UStaticMesh* Hollow = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Rocks/SM_Hollow")), TEXT("SM_Hollow"), RF_Public | RF_Standalone);
	UGeometryCollection* Saved = SaveCollectionFor(Hollow);
	FString Message;
	// Reuse does not look at the mesh's geometry, so even a mesh that cannot be cut gets its saved
	// collection. The same call with true then has to fail, which shows that the saved one was not
	// handed out again.
	EXPECT_EQ(EnsureGeometryCollection(Hollow, 12, 7, false, Message), Saved);
	EXPECT_EQ(EnsureGeometryCollection(Hollow, 12, 7, true, Message), nullptr);
	EXPECT_FALSE(Message.IsEmpty());

	FString NullMessage;
	EXPECT_EQ(EnsureGeometryCollection(nullptr, 12, 7, false, NullMessage), nullptr);
	EXPECT_FALSE(NullMessage.IsEmpty());
}

TEST_F(FRecipeLookupsTest, FindOrAddBreakableAddsOneTransactionalInstanceComponentOnce)
{
	AStaticMeshActor* Actor = Place(NewBoxMesh(TEXT("/Game/Props/SM_Box")), TEXT("Vase"));
	// The flag starts at the opposite of the expected answer, here and as true for the second
	// call, so both calls are shown to write it.
	bool bCreated = false;
	UTeskuBreakableComponent* Added = FindOrAddBreakable(Actor, bCreated);
	ASSERT_NE(Added, nullptr);
	EXPECT_TRUE(bCreated);
	EXPECT_EQ(Added->GetOwner(), Actor);
	// Undo records changes to transactional objects, and a component listed among the actor's
	// instance components is kept when the level is saved. Losing either would make the added
	// breakable vanish or escape undo.
	EXPECT_TRUE(Added->HasAnyFlags(RF_Transactional));
	EXPECT_TRUE(Added->IsRegistered());
	EXPECT_TRUE(Actor->GetInstanceComponents().Contains(Added));

	bool bAgain = true;
	EXPECT_EQ(FindOrAddBreakable(Actor, bAgain), Added);
	EXPECT_FALSE(bAgain);
	TArray<UTeskuBreakableComponent*> Breakables;
	Actor->GetComponents(Breakables);
	EXPECT_EQ(Breakables.Num(), 1);
}

TEST_F(FRecipeLookupsTest, NotFoundErrorsAnswer422WithTheirCodeAndNoStatus)
{
	const FTeskuEnvelope Envelope = FTeskuEnvelope::Failure(NotFoundError(TEXT("No Static Mesh at /Game/X.")));
	EXPECT_EQ(Envelope.StatusCode, 422);
	EXPECT_EQ(Utf8(CodeOf(Envelope)), "not_found");
	EXPECT_EQ(Utf8(MessageOf(Envelope)), "No Static Mesh at /Game/X.");
	// The 422 belongs to the envelope. The error body must not carry a status_code field of its
	// own here, because no service answered with one.
	EXPECT_FALSE(Envelope.Body->GetObjectField(TEXT("error"))->HasField(TEXT("status_code")));
}

TEST_F(FRecipeLookupsTest, ToJsonStringsKeepsTheOrder)
{
	// The input is deliberately out of alphabetical order and ends with an empty string: nothing
	// may be sorted or dropped.
	const TArray<TSharedPtr<FJsonValue>> Values = ToJsonStrings({TEXT("b"), TEXT("a"), TEXT("")});
	ASSERT_EQ(Values.Num(), 3);
	EXPECT_EQ(Utf8(Values[0]->AsString()), "b");
	EXPECT_EQ(Utf8(Values[1]->AsString()), "a");
	EXPECT_EQ(Utf8(Values[2]->AsString()), "");
}
