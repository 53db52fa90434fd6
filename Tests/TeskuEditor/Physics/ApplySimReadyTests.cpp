// apply_sim_ready through the registry and its undo hook: each aspect with and without replace,
// the surface mapping's class-and-substrate rule winning, a user's physical material kept, a mesh
// of two targets changed once, Nanite and collision policies, simulation on actors, the refusals
// that come before any change, and one undo step for the whole call.
#include "SimReadyToolTest.h"

#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "Editor/TransBuffer.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Misc/PackageName.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "PhysicsEngine/BodySetup.h"
#include "TeskuAssetUserData.h"
#include "TeskuSurfaceMappingAsset.h"
#include "UObject/Package.h"

// Runs apply_sim_ready on an imported oak stool and compares the JSON answer with what is left in
// the mesh, its body setup, its record and the undo buffer. SetUp lets the command itself make the
// stool's material and keeps it in Own, so a test can tell by pointer whether that object was
// updated in place, swapped out or found again. Tests then place actors, add mappings or change
// project settings before they call the command. SetUp empties the undo buffer last, so the steps
// a test counts are its own.
class FApplySimReadyTest : public FSimReadyToolTest
{
protected:
	static constexpr const TCHAR* StoolPath = TEXT("/Game/Tesku/Kitchen/Stool/SM_Stool");

	/** An imported oak stool: its record, its own PM_Stool (made as imports make it, so default surface and 0.7 g/cm3) on its body, no simple shapes. */
	void SetUp() override
	{
		FSimReadyToolTest::SetUp();
		Mesh = NewMesh(StoolPath, FLooksShape::Box(FVector3f(40, 40, 45)));
		Record = AddRecord(Mesh);
		Record->AssetId = TEXT("stool-1");
		Record->DisplayName = TEXT("Oak Stool");
		Record->bMinted = true;
		Record->SimReadyLevel = ETeskuSimReadyLevel::SimReady;
		Record->Materials = {{}};
		// Class and substrate are both filled, so a rule for wood alone and a rule for wood with
		// oak both fit this stool.
		Record->Materials[0].MaterialClass.Value = TEXT("wood");
		Record->Materials[0].MaterialClass.Token = TEXT("wood");
		Record->Materials[0].Substrate.Value = TEXT("oak");
		Record->Materials[0].Substrate.Token = TEXT("oak");
		Record->Category.Value = TEXT("furniture");
		Record->Category.Token = TEXT("furniture");
		// 700 kg/m3 divided by 1000 is the 0.7 g/cm3 that the material's density is checked
		// against below.
		Record->Physics.DensityKgM3 = 700.0f;
		Record->Physics.StaticFriction = 0.6f;
		// This is why the collision test looks for its rebuilt shapes among the convex elements.
		Record->Physics.Approximations = {ETeskuColliderApproximation::ConvexHull};
		// With no material on the body there is nothing to keep, so the call below has to make the
		// stool's own one.
		Mesh->GetBodySetup()->PhysMaterial = nullptr;
		// Only this aspect is asked for, so the surface type stays at its default, and collision
		// and mass stay unset for the tests that need them missing.
		const TSharedPtr<FJsonObject> Made = Result(TEXT("apply_sim_ready"), R"({"asset_path": "/Game/Tesku/Kitchen/Stool/SM_Stool", "what": ["physical_material"]})");
		Own = Mesh->GetBodySetup()->PhysMaterial;
		ASSERT_NE(Own, nullptr) << JsonText(Made);
		ASSERT_EQ(Utf8(Own->GetPathName()), "/Game/Tesku/Kitchen/Stool/PM_Stool.PM_Stool");
		ASSERT_EQ(Own->SurfaceType, SurfaceType_Default);
		ASSERT_NEAR(Own->Density, 0.7f, 1e-4f);
		// Drops the step that the call above recorded; otherwise the first test would not find
		// exactly one undo step.
		GEditor->Trans->Reset(FText::FromString(TEXT("fresh")));
	}

	// Builds a mapping in memory from tuples of class, substrate and surface number; an empty
	// substrate makes a rule for the whole class.
	static UTeskuSurfaceMappingAsset* Mapping(const TCHAR* PackageName, const TArray<TTuple<const TCHAR*, const TCHAR*, int32>>& Rules)
	{
		UPackage* Package = CreatePackage(PackageName);
		// The object takes the last part of the package name, so /Game/Maps/DA_Wood holds
		// DA_Wood.DA_Wood and can be named by the package path alone.
		UTeskuSurfaceMappingAsset* Asset = NewObject<UTeskuSurfaceMappingAsset>(Package, FName(*FPackageName::GetShortName(PackageName)),
			RF_Public | RF_Standalone | RF_Transactional);
		for (const TTuple<const TCHAR*, const TCHAR*, int32>& Rule : Rules)
		{
			FTeskuSurfaceRule& Added = Asset->Rules.AddDefaulted_GetRef();
			Added.MaterialClass = FName(Rule.Get<0>());
			Added.Substrate = Rule.Get<1>()[0] ? FName(Rule.Get<1>()) : FName();
			// The number is the enum's own value: 2 becomes SurfaceType2, and 0 would be the
			// default surface.
			Added.SurfaceType = (EPhysicalSurface)Rule.Get<2>();
		}
		return Asset;
	}

	// Gives a field as JSON text, so one comparison covers an array's content, length and order.
	static std::string Strings(const TSharedPtr<FJsonObject>& Entry, const TCHAR* Key) { return JsonText(Entry->TryGetField(Key)); }

	// Needs at least one applied target; a call whose targets were all skipped has no entry 0 to
	// read.
	static TSharedPtr<FJsonObject> First(const TSharedPtr<FJsonObject>& Out) { return Out->GetArrayField(TEXT("applied"))[0]->AsObject(); }

	UStaticMesh* Mesh = nullptr;
	UTeskuAssetUserData* Record = nullptr;
	UPhysicalMaterial* Own = nullptr;
};

TEST_F(FApplySimReadyTest, TheClassAndSubstrateRuleWinsAndOneUndoRestoresIt)
{
	// The rule for wood alone stands first and gives 1. A plain first match would stop there, so
	// the 2 expected below shows that the more specific rule wins whatever the order.
	Mapping(TEXT("/Game/Maps/DA_Wood"), {MakeTuple(TEXT("wood"), TEXT(""), 1), MakeTuple(TEXT("wood"), TEXT("oak"), 2)});
	const TSharedPtr<FJsonObject> Out = Result(TEXT("apply_sim_ready"),
		R"({"asset_paths": ["/Game/Tesku/Kitchen/Stool/SM_Stool"], "what": ["surface_type", "PHYSICAL_MATERIAL"], "surface_mapping": "/Game/Maps/DA_Wood"})");
	EXPECT_EQ(Out->GetIntegerField(TEXT("count")), 1);
	EXPECT_EQ(JsonText(Out->TryGetField(TEXT("what"))), R"(["surface_type","PHYSICAL_MATERIAL"])") << "as the caller sent it";
	const TSharedPtr<FJsonObject> Entry = First(Out);
	EXPECT_EQ(Strings(Entry, TEXT("changed")), R"(["physical_material","surface_type"])") << "applied in the fixed order";
	EXPECT_EQ(Strings(Entry, TEXT("warnings")), "[]");
	EXPECT_EQ(Mesh->GetBodySetup()->PhysMaterial, Own) << "the same PM_ object, updated in place";
	EXPECT_EQ(Own->SurfaceType, SurfaceType2);
	// Writing the surface leaves the density from the record as it was.
	EXPECT_NEAR(Own->Density, 0.7f, 1e-4f);
	EXPECT_EQ(Utf8(Entry->GetStringField(TEXT("surface_type"))), "SurfaceType2");
	EXPECT_EQ(Utf8(Entry->GetStringField(TEXT("physical_material"))), "/Game/Tesku/Kitchen/Stool/PM_Stool.PM_Stool");
	EXPECT_EQ(Utf8(Out->GetStringField(TEXT("message"))), "Applied sim-ready data to 1 object(s).");

	// Two aspects were changed, yet the call leaves a single step, so one undo takes back both.
	ASSERT_EQ(UndoSteps(), 1);
	EXPECT_EQ(Utf8(LastUndoTitle()), "Tesku: apply_sim_ready");
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Own->SurfaceType, SurfaceType_Default);
	// Redo puts SurfaceType2 back, so the project mapping's SurfaceType1 below is a visible
	// change.
	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_EQ(Own->SurfaceType, SurfaceType2);

	// The project's mapping serves when none is named.
	GetMutableDefault<UTeskuProjectSettings>()->SurfaceMapping =
		TSoftObjectPtr<UTeskuSurfaceMappingAsset>(Mapping(TEXT("/Game/Maps/DA_Project"), {MakeTuple(TEXT("wood"), TEXT(""), 1)}));
	// The request names no surface_mapping, and the project's mapping has only the class rule, so
	// oak now gets 1 instead of 2.
	const TSharedPtr<FJsonObject> Project = First(Result(TEXT("apply_sim_ready"), R"({"asset_path": "/Game/Tesku/Kitchen/Stool/SM_Stool", "what": ["surface_type"]})"));
	EXPECT_EQ(Strings(Project, TEXT("changed")), R"(["surface_type"])");
	EXPECT_EQ(Own->SurfaceType, SurfaceType1);

	// No mapping at all: nothing written, and the warning says where to set one.
	GetMutableDefault<UTeskuProjectSettings>()->SurfaceMapping.Reset();
	const TSharedPtr<FJsonObject> Unmapped = First(Result(TEXT("apply_sim_ready"), R"({"asset_path": "/Game/Tesku/Kitchen/Stool/SM_Stool", "what": ["surface_type"]})"));
	EXPECT_EQ(Strings(Unmapped, TEXT("changed")), "[]");
	EXPECT_EQ(Strings(Unmapped, TEXT("warnings")),
		R"(["No surface mapping: set Project Settings > Plugins > Tesku > Surface mapping (suggest_surface_mapping writes one)."])");
	// Without a mapping the surface keeps the value of the previous call; it is not put back to
	// the default.
	EXPECT_EQ(Own->SurfaceType, SurfaceType1);
}

TEST_F(FApplySimReadyTest, AUsersPhysicalMaterialIsKeptUnlessReplaced)
{
	// The rule fits the stool, so a surface left at default below is due to the kept material and
	// not to a missing rule.
	Mapping(TEXT("/Game/Maps/DA_Wood"), {MakeTuple(TEXT("wood"), TEXT(""), 1)});
	// Another name in the mesh's folder, and Tesku's name outside it: both are the user's.
	for (const TCHAR* Path : {TEXT("/Game/Tesku/Kitchen/Stool/PM_Custom"), TEXT("/Game/Other/PM_Stool")})
	{
		UPhysicalMaterial* Users = NewPhysicalMaterial(Path);
		// Each round puts a different foreign material on the body, so the second round does not
		// depend on how the first one ended.
		Mesh->GetBodySetup()->PhysMaterial = Users;
		const TSharedPtr<FJsonObject> Entry = First(Result(TEXT("apply_sim_ready"),
			R"({"asset_paths": ["/Game/Tesku/Kitchen/Stool/SM_Stool"], "what": ["physical_material", "surface_type"], "surface_mapping": "/Game/Maps/DA_Wood"})"));
		EXPECT_EQ(Strings(Entry, TEXT("changed")), "[]") << Utf8(Path);
		EXPECT_EQ(Strings(Entry, TEXT("warnings")),
			"[\"Kept the physical material " + Utf8(Users->GetName()) + " (not Tesku's); pass replace=true to override it.\"]")
			<< Utf8(Path);
		EXPECT_EQ(Mesh->GetBodySetup()->PhysMaterial, Users);
		EXPECT_EQ(Users->SurfaceType, SurfaceType_Default) << "no surface type is written to the user's material";
	}

	// With replace the asset's own material is made (or found) and set, then given the surface.
	const TSharedPtr<FJsonObject> Replaced = First(Result(TEXT("apply_sim_ready"),
		R"({"asset_paths": ["/Game/Tesku/Kitchen/Stool/SM_Stool"], "what": ["physical_material", "surface_type"], "replace": true, "surface_mapping": "/Game/Maps/DA_Wood"})"));
	EXPECT_EQ(Strings(Replaced, TEXT("changed")), R"(["physical_material","surface_type"])");
	// SetUp's PM_Stool still exists in the mesh's folder, so it is found and set again; the body
	// does not get a second object of that name.
	EXPECT_EQ(Mesh->GetBodySetup()->PhysMaterial, Own);
	EXPECT_EQ(Own->SurfaceType, SurfaceType1);
}

TEST_F(FApplySimReadyTest, ASharedMaterialOfTheMappingIsSetAndLeftUnwritten)
{
	UPhysicalMaterial* Shared = NewPhysicalMaterial(TEXT("/Game/Physics/PM_SharedWood"));
	// The rule carries surface 4 as well as the shared material, so a write to that material would
	// show in the last check.
	UTeskuSurfaceMappingAsset* Map = Mapping(TEXT("/Game/Maps/DA_Shared"), {MakeTuple(TEXT("wood"), TEXT(""), 4)});
	Map->Rules[0].PhysicalMaterialOverride = TSoftObjectPtr<UPhysicalMaterial>(Shared);
	// The mapping is named by its full object path here and by its package path in the other
	// tests; both forms are accepted. No replace is needed, because the material on the body is
	// Tesku's own.
	const TSharedPtr<FJsonObject> Entry = First(Result(TEXT("apply_sim_ready"),
		R"({"asset_path": "/Game/Tesku/Kitchen/Stool/SM_Stool", "what": ["physical_material", "surface_type"], "surface_mapping": "/Game/Maps/DA_Shared.DA_Shared"})"));
	// The surface_type aspect was asked for but is not listed: the shared material may serve other
	// meshes, so it is only assigned.
	EXPECT_EQ(Strings(Entry, TEXT("changed")), R"(["physical_material"])");
	EXPECT_EQ(Mesh->GetBodySetup()->PhysMaterial, Shared);
	EXPECT_EQ(Shared->SurfaceType, SurfaceType_Default);
}

TEST_F(FApplySimReadyTest, CollisionIsRebuiltOnlyWhenMissingOrReplacedWhateverTheImportMode)
{
	// The import setting asks for no collision; the call below must build it all the same.
	GetMutableDefault<UTeskuProjectSettings>()->CollisionMode = ETeskuCollisionMode::None;
	const TSharedPtr<FJsonObject> Built = First(Result(TEXT("apply_sim_ready"),
		R"({"asset_paths": ["/Game/Tesku/Kitchen/Stool/SM_Stool"], "what": ["collision", "mass", "gameplay_tags"]})"));
	// The request puts mass before gameplay_tags, while the answer lists them in the command's own
	// order.
	EXPECT_EQ(Strings(Built, TEXT("changed")), R"(["collision","gameplay_tags","mass"])");
	EXPECT_GE(Built->GetIntegerField(TEXT("collision_elements")), 1);
	EXPECT_GE(Mesh->GetBodySetup()->AggGeom.ConvexElems.Num(), 1);
	EXPECT_GT(Built->GetNumberField(TEXT("estimated_mass_kg")), 0.0);
	// The estimate is also stored in the mesh's record, not only answered.
	EXPECT_GT(Record->Physics.EstimatedMassKg, 0.0f);
	EXPECT_GT(Built->GetArrayField(TEXT("gameplay_tags")).Num(), 0);
	EXPECT_TRUE(Mesh->GetPackage()->IsDirty());

	// Shapes of any kind count as existing collision.
	Mesh->GetBodySetup()->AggGeom.EmptyElements();
	// A level set is not one of the shapes that the command built above, so a check that looked at
	// convex elements alone would take the mesh for one without collision and rebuild it.
	Mesh->GetBodySetup()->AggGeom.LevelSetElems.AddDefaulted();
	const TSharedPtr<FJsonObject> Kept = First(Result(TEXT("apply_sim_ready"), R"({"asset_paths": ["/Game/Tesku/Kitchen/Stool/SM_Stool"], "what": ["collision"]})"));
	EXPECT_EQ(Strings(Kept, TEXT("changed")), "[]");
	EXPECT_EQ(Kept->GetIntegerField(TEXT("collision_elements")), 1);
	EXPECT_EQ(Mesh->GetBodySetup()->AggGeom.LevelSetElems.Num(), 1);

	const TSharedPtr<FJsonObject> Replaced = First(Result(TEXT("apply_sim_ready"),
		R"({"asset_paths": ["/Game/Tesku/Kitchen/Stool/SM_Stool"], "what": ["collision"], "replace": true})"));
	EXPECT_EQ(Strings(Replaced, TEXT("changed")), R"(["collision"])");
	// Replacing clears the old shapes first; the new hulls do not join the level set.
	EXPECT_EQ(Mesh->GetBodySetup()->AggGeom.LevelSetElems.Num(), 0);
	EXPECT_GE(Mesh->GetBodySetup()->AggGeom.ConvexElems.Num(), 1);
}

TEST_F(FApplySimReadyTest, NaniteFollowsTheThreshold)
{
	struct FCase
	{
		int32 Threshold;
		bool bBefore;
		bool bAfter;
		const char* Changed;
	};
	// The box has 12 triangles.
	const FCase Cases[] = {{0, true, false, R"(["nanite"])"}, {12, false, true, R"(["nanite"])"}, {13, true, false, R"(["nanite"])"}, {12, true, true, "[]"}};
	// Traced with 12 triangles: threshold 0 turns Nanite off, 12 turns it on because reaching the
	// limit is enough, and 13 turns it off. In the last case the setting is already right, so
	// nothing is listed as changed.
	for (const FCase& Case : Cases)
	{
		GetMutableDefault<UTeskuProjectSettings>()->NaniteTriangleThreshold = Case.Threshold;
		// The mesh is shared by the cases, so the starting state is set each time and not left
		// over from the case before.
		Mesh->NaniteSettings.bEnabled = Case.bBefore;
		const TSharedPtr<FJsonObject> Entry = First(Result(TEXT("apply_sim_ready"), R"({"asset_paths": ["/Game/Tesku/Kitchen/Stool/SM_Stool"], "what": ["nanite"]})"));
		EXPECT_EQ(Strings(Entry, TEXT("changed")), Case.Changed) << Case.Threshold;
		EXPECT_EQ(Mesh->IsNaniteEnabled(), Case.bAfter) << Case.Threshold;
		EXPECT_EQ(Entry->GetBoolField(TEXT("nanite")), Case.bAfter) << Case.Threshold;
	}
}

TEST_F(FApplySimReadyTest, TargetsOfOneMeshChangeItOnceAndOthersAreSkipped)
{
	AStaticMeshActor* Actor = Place(Mesh, TEXT("Stool"));
	Place(nullptr, TEXT("Empty"));
	const TSharedPtr<FJsonObject> Out = Result(TEXT("apply_sim_ready"),
		R"({"asset_paths": ["/Game/Tesku/Kitchen/Stool/SM_Stool", "/Engine/BasicShapes/Cube.Cube"], "actors": ["Stool", "Empty"], "what": []})");
	// Four targets are named: the stool mesh and the actor that shows it are applied, while the
	// engine's cube and the empty actor are skipped.
	EXPECT_EQ(Out->GetIntegerField(TEXT("count")), 2);
	// An empty list means every aspect, and the answer spells them out in the order in which they
	// are applied.
	EXPECT_EQ(JsonText(Out->TryGetField(TEXT("what"))), R"(["collision","physical_material","surface_type","gameplay_tags","nanite","mass"])");
	const TArray<TSharedPtr<FJsonValue>>& Applied = Out->GetArrayField(TEXT("applied"));
	ASSERT_EQ(Applied.Num(), 2);
	EXPECT_NE(Strings(Applied[0]->AsObject(), TEXT("changed")), "[]");
	// The actor shows the mesh that the first entry has already changed, so its own entry is there
	// but has nothing left to report.
	EXPECT_EQ(Strings(Applied[1]->AsObject(), TEXT("changed")), "[]");
	EXPECT_EQ(Strings(Applied[1]->AsObject(), TEXT("warnings")), "[]");
	EXPECT_EQ(Utf8(Applied[1]->AsObject()->GetObjectField(TEXT("target"))->GetStringField(TEXT("actor"))), "Stool");
	// The call did not pass simulate, so the entry leaves the field out, which is different from
	// answering false.
	EXPECT_FALSE(Applied[1]->AsObject()->HasField(TEXT("simulate")));
	TArray<FString> Keys;
	Applied[0]->AsObject()->Values.GetKeys(Keys);
	// Pins the order of the fields too: the values of the aspects come first, then the target and
	// the lists of changes and warnings.
	EXPECT_EQ(Utf8(FString::Join(Keys, TEXT(","))),
		"physical_material,surface_type,collision_elements,gameplay_tags,nanite,estimated_mass_kg,target,asset_path,changed,warnings");

	const TArray<TSharedPtr<FJsonValue>>& Skipped = Out->GetArrayField(TEXT("skipped"));
	ASSERT_EQ(Skipped.Num(), 2);
	// For an asset target the actor fields are present as null, so callers can read the same
	// fields for both kinds.
	EXPECT_EQ(JsonText(Skipped[0]->AsObject()),
		R"({"target":{"kind":"asset","actor":null,"actor_path":null,"asset_path":"/Engine/BasicShapes/Cube.Cube"},)"
		R"("reason":"Not a Tesku asset (no Tesku data on its Static Mesh)."})");
	EXPECT_EQ(Utf8(Skipped[1]->AsObject()->GetObjectField(TEXT("target"))->GetStringField(TEXT("actor"))), "Empty");
	EXPECT_EQ(Utf8(Skipped[1]->AsObject()->GetStringField(TEXT("reason"))), "The actor shows no Static Mesh.");
	EXPECT_EQ(Actor->GetStaticMeshComponent()->GetStaticMesh(), Mesh);
}

TEST_F(FApplySimReadyTest, SimulateSwitchesPlacedActorsForADropTest)
{
	AStaticMeshActor* Actor = Place(Mesh, TEXT("Stool"));
	UStaticMeshComponent* Component = Actor->GetStaticMeshComponent();
	// Asking for mass alone keeps the asset side small, so the test is about what simulate does to
	// the actor.
	const TSharedPtr<FJsonObject> On = Result(TEXT("apply_sim_ready"), R"({"actors": ["Stool"], "what": ["mass"], "simulate": true})");
	EXPECT_TRUE(First(On)->GetBoolField(TEXT("simulate")));
	EXPECT_TRUE(Component->IsSimulatingPhysics());
	// A body can only be simulated on a movable component, so the command changes mobility and
	// collision profile together with the flag.
	EXPECT_EQ(Component->Mobility, EComponentMobility::Movable);
	EXPECT_EQ(Component->GetCollisionProfileName(), FName(TEXT("PhysicsActor")));
	EXPECT_EQ(Utf8(On->GetStringField(TEXT("message"))), "Applied sim-ready data to 1 object(s); actors simulate physics in Play/Simulate.");

	// Off clears the flag only.
	const TSharedPtr<FJsonObject> Off = Result(TEXT("apply_sim_ready"), R"({"actors": ["Stool"], "what": ["mass"], "simulate": false})");
	EXPECT_FALSE(First(Off)->GetBoolField(TEXT("simulate")));
	EXPECT_FALSE(Component->IsSimulatingPhysics());
	// Mobility stays as the first call left it; only undo brings the earlier state back.
	EXPECT_EQ(Component->Mobility, EComponentMobility::Movable);
	EXPECT_EQ(Utf8(Off->GetStringField(TEXT("message"))), "Applied sim-ready data to 1 object(s).");

	// Undo of the first call's step puts the component back as it was before it.
	ASSERT_TRUE(GEditor->UndoTransaction());
	// The undo above takes back the call that switched simulation off, and this one the call that
	// switched it on. After the first alone the component would be simulating again.
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_FALSE(Component->IsSimulatingPhysics());
	EXPECT_NE(Component->GetCollisionProfileName(), FName(TEXT("PhysicsActor")));
}

TEST_F(FApplySimReadyTest, RefusalsComeBeforeAnyChange)
{
	EXPECT_EQ(Failure(TEXT("apply_sim_ready"), "{}"),
		R"({"ok":false,"error":{"code":"no_targets","message":"Nothing to apply to: name asset_paths, actors or object_names, or select Tesku objects."}})");
	// Four ways to miss: no such package, text that is no package path, an unknown root, and an
	// existing object of another class, the stool mesh itself. All get the same not_found answer,
	// with the path as the caller sent it.
	for (const char* Path : {"/Game/Maps/DA_Missing", "../../etc/passwd", "/NoMount/DA_X.DA_X", "/Game/Tesku/Kitchen/Stool/SM_Stool"})
	{
		const std::string Params = std::string(R"({"asset_paths": ["/Game/Tesku/Kitchen/Stool/SM_Stool"], "surface_mapping": ")") + Path + "\"}";
		EXPECT_EQ(Failure(TEXT("apply_sim_ready"), Params),
			std::string(R"({"ok":false,"error":{"code":"not_found","message":"No Tesku Surface Mapping at )") + Path + R"(."}})");
	}
	// SetUp applied only the physical material, so a mass or a shape found here would come from
	// one of the refused calls.
	EXPECT_EQ(Record->Physics.EstimatedMassKg, 0.0f);
	EXPECT_EQ(Mesh->GetBodySetup()->AggGeom.GetElementCount(), 0);
	// Looking for the missing mapping must not leave an empty object behind under its name.
	EXPECT_FALSE(FindObject<UObject>(nullptr, TEXT("/Game/Maps/DA_Missing.DA_Missing")));
}
