// Looks on components: which look a component shows, switching one component's look (materials,
// physical material, mass), and the per-component answers of what it is made of.
#include "Support/RuntimeTestSupport.h"
#include "TeskuLooks.h"
#include "TeskuTestHelpers.h"
#include "Testing/ObjectTesting.h"
#include "UObject/Package.h"

namespace
{
	// Makes a soft reference from a live object. The test of unloaded materials builds its
	// reference from a path instead, since it has no object to start from.
	TSoftObjectPtr<UMaterialInterface> LooksSoft(UMaterialInterface* Material) { return TSoftObjectPtr<UMaterialInterface>(Material); }
}

// One mesh with a single slot, "Body", and a record with three looks that differ in what they
// carry. Each material has one role, so a check can tell where the shown material came from: Own
// is in the mesh's slot, Orig is the material the record keeps, Rust and Oak belong to looks, and
// Stray is both the leftover override and the material of Bare.
class FTeskuLooksTest : public FTeskuRuntimeTest
{
protected:
	void SetUp() override
	{
		FTeskuRuntimeTest::SetUp();
		Own = NewMaterial(TEXT("/Game/L/M_Own"));
		Orig = NewMaterial(TEXT("/Game/L/M_Orig"));
		Rust = NewMaterial(TEXT("/Game/L/M_Rust"));
		Oak = NewMaterial(TEXT("/Game/L/M_Oak"));
		Stray = NewMaterial(TEXT("/Game/L/M_Stray"));
		OrigPhysical = NewPhysicalMaterial(TEXT("/Game/L/PM_Orig"));
		OakPhysical = NewPhysicalMaterial(TEXT("/Game/L/PM_Oak"));
		StartPhysical = NewPhysicalMaterial(TEXT("/Game/L/PM_Start"));
		Mesh = NewMesh(TEXT("/Game/L/SM_Kettle"), {TEXT("Body")}, {Own});
		Record = AddRecord(Mesh);
		FTeskuLook RustyLook;
		RustyLook.Name = TEXT("Rusty");
		// The key is "body" while the slot is "Body", so every use of this look also tests that
		// slot names are compared without case.
		RustyLook.MaterialsBySlot = {{TEXT("body"), LooksSoft(Rust)}};
		FTeskuLook OakLook;
		OakLook.Name = TEXT("Oak");
		// No slot has this name. The mesh's single slot takes the material through the "default"
		// key.
		OakLook.MaterialsBySlot = {{TEXT("default"), LooksSoft(Oak)}};
		OakLook.bHasData = true;
		OakLook.Data.MassKg = 5.0f;
		OakLook.Data.PhysicalMaterial = TSoftObjectPtr<UPhysicalMaterial>(OakPhysical);
		OakLook.Data.Physics.DensityKgM3 = 700.0f;
		OakLook.Data.Materials.AddDefaulted();
		OakLook.Data.Materials[0].MaterialClass.Value = TEXT("wood");
		// Marked as having data, yet none of the data is filled in. It shows which answers come
		// from the look itself and which fall back to the record.
		FTeskuLook BareLook;
		BareLook.Name = TEXT("Bare");
		BareLook.MaterialsBySlot = {{TEXT("Body"), LooksSoft(Stray)}};
		BareLook.bHasData = true;
		// The tests refer to these by index: 0 is Rusty, 1 is Oak and 2 is Bare. Changing the
		// order breaks them.
		Record->Looks = {RustyLook, OakLook, BareLook};
		Record->OriginalMaterials = {LooksSoft(Orig)};
		Record->OriginalPhysicalMaterial = TSoftObjectPtr<UPhysicalMaterial>(OrigPhysical);
		Record->Physics.DensityKgM3 = 7800.0f;
		FTeskuMaterialInfo Metal;
		Metal.MaterialClass.Value = TEXT("metal");
		Record->Materials = {Metal};
	}

	UTeskuRuntimeTestMaterial* Own = nullptr;
	UTeskuRuntimeTestMaterial* Orig = nullptr;
	UTeskuRuntimeTestMaterial* Rust = nullptr;
	UTeskuRuntimeTestMaterial* Oak = nullptr;
	UTeskuRuntimeTestMaterial* Stray = nullptr;
	UPhysicalMaterial* OrigPhysical = nullptr;
	UPhysicalMaterial* OakPhysical = nullptr;
	UPhysicalMaterial* StartPhysical = nullptr;
	UStaticMesh* Mesh = nullptr;
	UTeskuAssetUserData* Record = nullptr;
};

// Each case applies a look to a new component that starts with a stray material, a starting
// physical material and a mass of 100, then checks all three.
TEST_F(FTeskuLooksTest, ApplyLookTable)
{
	struct FCase
	{
		const char* What;
		const TCHAR* ActiveLook;
		const TCHAR* Look; // null: the mesh's own look
		bool bOverrideMass;
		UMaterialInterface* Shown; // null: no override left on the component
		UPhysicalMaterial* Physical; // null: the override is cleared
		// When this is true the Physical column is ignored and the starting physical material is
		// expected to remain.
		bool bPhysicalUnchanged;
		float Mass;
	};
	// The outcome depends on the look the asset shows by default. Asking for that look clears the
	// overrides; asking for another sets them. With Rusty as the asset's look, Original has to be
	// put back from the kept materials, because the mesh itself no longer shows it. The mass
	// becomes Oak's 5 only if the component already overrides its mass; otherwise 100 stays and
	// density decides.
	const FCase Cases[] = {
		{"Original while the asset shows its own look clears overrides", TEXT(""), nullptr, true, nullptr, nullptr, false, 100.0f},
		{"the asset's default look clears overrides", TEXT("Rusty"), TEXT("Rusty"), true, nullptr, nullptr, false, 100.0f},
		{"an active look that is no look counts as the own look", TEXT("Gone"), nullptr, false, nullptr, nullptr, false, 100.0f},
		{"Original after a switch sets the kept materials and physical material", TEXT("Rusty"), nullptr, true,
			Orig, OrigPhysical, false, 100.0f},
		{"a look without data changes materials only", TEXT(""), TEXT("Rusty"), true, Rust, nullptr, true, 100.0f},
		{"a look with data by its default key; mass left to density", TEXT(""), TEXT("Oak"), false, Oak,
			OakPhysical, false, 100.0f},
		{"a look with data on a component that overrides its mass", TEXT(""), TEXT("Oak"), true, Oak,
			OakPhysical, false, 5.0f},
		{"a look with data and no physical material clears the override", TEXT("Rusty"), TEXT("Bare"), true,
			Stray, nullptr, false, 100.0f},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		Record->ActiveLook = Case.ActiveLook;
		// New for each case, so nothing that an earlier look set can carry over.
		UStaticMeshComponent* Component = NewComponent(Mesh);
		Component->SetMaterial(0, Stray);
		Component->SetPhysMaterialOverride(StartPhysical);
		Component->BodyInstance.bOverrideMass = Case.bOverrideMass;
		Component->BodyInstance.MassInKgOverride = 100.0f;
		// Null is not an error here. It is how the caller asks ApplyLook for the mesh's own look.
		const FTeskuLook* Look = Case.Look ? Record->FindLook(Case.Look) : nullptr;
		EXPECT_TRUE(UTeskuLooksLibrary::ApplyLook(Component, *Record, Look));
		if (Case.Shown) { EXPECT_EQ(Component->GetMaterial(0), Case.Shown); }
		else
		{
			EXPECT_TRUE(Component->OverrideMaterials.IsEmpty());
			EXPECT_EQ(Component->GetMaterial(0), Own) << "the mesh's own material shows";
		}
		UPhysicalMaterial* Expected = Case.bPhysicalUnchanged ? StartPhysical : Case.Physical;
		EXPECT_EQ(Component->BodyInstance.PhysMaterialOverride, Expected);
		EXPECT_EQ(Component->BodyInstance.MassInKgOverride, Case.Mass);
		EXPECT_EQ(Mesh->GetMaterial(0), Own) << "the mesh asset is never changed";
	}
}

// Refusals and harmless misses. No component or no mesh gives false, but a look whose materials
// cannot be used still gives true and leaves the slot as it was.
TEST_F(FTeskuLooksTest, ApplyLookEdges)
{
	UStaticMeshComponent* Empty = NewObject<UStaticMeshComponent>(GetTransientPackage());
	EXPECT_FALSE(UTeskuLooksLibrary::ApplyLook(nullptr, *Record, nullptr));
	EXPECT_FALSE(UTeskuLooksLibrary::ApplyLook(Empty, *Record, &Record->Looks[0])) << "a component without a mesh";

	// Points to a package that does not exist, so the load fails and the slot has to keep Rust.
	FTeskuLook Gone;
	Gone.Name = TEXT("Gone");
	Gone.MaterialsBySlot = {{TEXT("Body"), TSoftObjectPtr<UMaterialInterface>(FSoftObjectPath(TEXT("/Game/Nowhere/M_Gone.M_Gone")))}};
	UStaticMeshComponent* Component = NewComponent(Mesh);
	Component->SetMaterial(0, Rust);
	EXPECT_TRUE(UTeskuLooksLibrary::ApplyLook(Component, *Record, &Gone)) << "a material that does not load is skipped";
	EXPECT_EQ(Component->GetMaterial(0), Rust);

	FTeskuLook Partial;
	Partial.Name = TEXT("Partial");
	// The mesh has no slot "Lid" and the look has no "default" entry, so there is nothing to set
	// on "Body".
	Partial.MaterialsBySlot = {{TEXT("Lid"), LooksSoft(Oak)}};
	EXPECT_TRUE(UTeskuLooksLibrary::ApplyLook(Component, *Record, &Partial));
	EXPECT_EQ(Component->GetMaterial(0), Rust) << "a slot the look does not list keeps its material";

	// A look material of another class counts as none.
	FTeskuLook Wrong;
	// The path leads to a physical material, so the object is there but is not a material. It must
	// be passed over just like one that fails to load.
	Wrong.MaterialsBySlot = {{TEXT("Body"), TSoftObjectPtr<UMaterialInterface>(FSoftObjectPath(OakPhysical))}};
	EXPECT_TRUE(UTeskuLooksLibrary::ApplyLook(Component, *Record, &Wrong));
	EXPECT_EQ(Component->GetMaterial(0), Rust);
}

// The components share one mesh and one record. Which look each of them shows is worked out from
// its own materials, so the answers differ from one component to the next.
TEST_F(FTeskuLooksTest, ActiveLookAndWhatAComponentIsMadeOf)
{
	UStaticMeshComponent* Plain = NewComponent(Mesh);
	UStaticMeshComponent* Wooden = NewComponent(Mesh);
	UStaticMeshComponent* Rusty = NewComponent(Mesh);
	Wooden->SetMaterial(0, Oak);
	Rusty->SetMaterial(0, Rust);
	EXPECT_EQ(Record->ActiveLookOf(Plain), nullptr);
	EXPECT_EQ(Record->ActiveLookOf(Wooden), &Record->Looks[1]) << "the single slot matches the look's default entry";
	EXPECT_EQ(Record->ActiveLookOf(Rusty), &Record->Looks[0]);
	EXPECT_EQ(Record->ActiveLookOf(nullptr), nullptr);

	// A look with data answers for itself: Oak gives 700, while Plain matches no look and gets the
	// record's 7800.
	EXPECT_EQ(Record->PhysicsFor(Wooden).DensityKgM3, 700.0f);
	EXPECT_EQ(Record->PhysicsFor(Plain).DensityKgM3, 7800.0f);
	EXPECT_EQ(Utf8(Record->MaterialsFor(Wooden)[0].MaterialClass.Value), "wood");
	EXPECT_EQ(Utf8(Record->MaterialsFor(Rusty)[0].MaterialClass.Value), "metal") << "a look without data: the record's own";
	// Compares addresses to prove that the record's own list is returned and not an equal copy.
	EXPECT_EQ(&Record->SlotMaterialsFor(Wooden), &Record->SlotMaterials) << "the look's data has no slot materials";
	UStaticMeshComponent* Bare = NewComponent(Mesh);
	Bare->SetMaterial(0, Stray);
	// Physics and materials fall back differently. Once a look has data its physics is taken as it
	// is, zeros included, but an empty material list gives way to the record's.
	EXPECT_EQ(Record->PhysicsFor(Bare).DensityKgM3, 0.0f) << "a look with data answers its physics even when all zero";
	EXPECT_EQ(Utf8(Record->MaterialsFor(Bare)[0].MaterialClass.Value), "metal") << "its data has no materials";

	// A listed slot that shows nothing rejects the look.
	UStaticMesh* Bald = NewMesh(TEXT("/Game/L/SM_Bald"), {TEXT("Body")}, {nullptr});
	UTeskuAssetUserData* BaldRecord = AddRecord(Bald);
	BaldRecord->Looks = Record->Looks;
	EXPECT_EQ(BaldRecord->ActiveLookOf(NewComponent(Bald)), nullptr);

	EXPECT_EQ(Utf8(UTeskuLooksLibrary::GetActiveTeskuLook(Wooden)), "Oak");
	EXPECT_EQ(Utf8(UTeskuLooksLibrary::GetActiveTeskuLook(Plain)), "Original");
	UStaticMeshComponent* Odd = NewComponent(Mesh);
	// The kept material does not count as Original while the asset shows its own look; in that
	// state Original means the mesh's own material.
	Odd->SetMaterial(0, Orig);
	EXPECT_EQ(Utf8(UTeskuLooksLibrary::GetActiveTeskuLook(Odd)), "") << "materials of no look";
	EXPECT_EQ(Utf8(UTeskuLooksLibrary::GetActiveTeskuLook(nullptr)), "");
}

// Finding the active look compares paths, so it must not pull packages into memory. Only switching
// to a look may load its material.
TEST_F(FTeskuLooksTest, RecognisingALookLoadsNothing)
{
	UTeskuRuntimeTestMaterial* Saved = NewMaterial(TEXT("/Game/Unloaded/M_Far"));
	ASSERT_TRUE(SaveAsset(Saved));
	// Unloads just this one package and leaves the fixture's assets alive. The check that follows
	// makes sure it is really gone, as otherwise the later checks would prove nothing.
	UE::Testing::UnloadPackages({Saved->GetPackage()});
	ASSERT_EQ(FindPackage(nullptr, TEXT("/Game/Unloaded/M_Far")), nullptr);
	const TSoftObjectPtr<UMaterialInterface> Far(FSoftObjectPath(TEXT("/Game/Unloaded/M_Far.M_Far")));

	FTeskuLook FarLook;
	FarLook.Name = TEXT("Far");
	FarLook.MaterialsBySlot = {{TEXT("Body"), Far}};
	// Put first so that the search meets the unloaded look before any other. The fixture's looks
	// move up by one, which takes Bare from index 2 to 3.
	Record->Looks.Insert(FarLook, 0);
	// With another look active on the asset, Original is defined by the kept materials, and the
	// only one kept here is not in memory.
	Record->ActiveLook = TEXT("Rusty");
	Record->OriginalMaterials = {Far};
	UStaticMeshComponent* Component = NewComponent(Mesh);
	Component->SetMaterial(0, Stray);
	EXPECT_EQ(Record->ActiveLookOf(Component), &Record->Looks[3]) << "Bare, found by path past the unloaded look";
	Component->SetMaterial(0, Own);
	EXPECT_EQ(Utf8(UTeskuLooksLibrary::GetActiveTeskuLook(Component)), "Original") << "unloaded kept materials are not compared";
	// Has to stay ahead of the switch below, which does load the package.
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/Unloaded/M_Far")), nullptr) << "nothing was loaded";

	EXPECT_TRUE(UTeskuLooksLibrary::SetTeskuLook(Component, TEXT("far")));
	ASSERT_NE(Component->GetMaterial(0), nullptr);
	EXPECT_EQ(Component->GetMaterial(0)->GetPathName(), TEXT("/Game/Unloaded/M_Far.M_Far")) << "switching loads the look's material";
}

// Covers a mesh without a record, a record without looks, and switching by name. Nothing is
// changed on a component whose mesh has no record.
TEST_F(FTeskuLooksTest, LookNamesAndSwitchingByName)
{
	UStaticMesh* Foreign = NewMesh(TEXT("/Game/L/SM_Foreign"), {TEXT("Body")}, {Own});
	UStaticMeshComponent* ForeignComponent = NewComponent(Foreign);
	ForeignComponent->SetMaterial(0, Rust);
	EXPECT_FALSE(UTeskuLooksLibrary::SetTeskuLook(ForeignComponent, TEXT("Rusty")));
	EXPECT_EQ(ForeignComponent->GetMaterial(0), Rust) << "a mesh without a record is left alone";
	EXPECT_TRUE(UTeskuLooksLibrary::GetTeskuLooks(ForeignComponent).IsEmpty());
	EXPECT_EQ(Utf8(UTeskuLooksLibrary::GetActiveTeskuLook(ForeignComponent)), "");

	UStaticMesh* NoLooks = NewMesh(TEXT("/Game/L/SM_NoLooks"), {TEXT("Body")}, {Own});
	AddRecord(NoLooks);
	UStaticMeshComponent* Fresh = NewComponent(NoLooks);
	// "Original" is offered even when the record holds no looks, so a mesh with a record never
	// gives an empty list.
	EXPECT_EQ(UTeskuLooksLibrary::GetTeskuLooks(Fresh), TArray<FString>{TEXT("Original")});
	EXPECT_EQ(Utf8(UTeskuLooksLibrary::GetActiveTeskuLook(Fresh)), "Original");

	Record->Looks.Add(Record->Looks[0]);
	EXPECT_EQ(UTeskuLooksLibrary::GetTeskuLooks(NewComponent(Mesh)),
		(TArray<FString>{TEXT("Original"), TEXT("Rusty"), TEXT("Oak"), TEXT("Bare"), TEXT("Rusty")})) << "in the order added, duplicates kept";

	UStaticMeshComponent* Component = NewComponent(Mesh);
	// Names ignore case, for stored looks and for "Original" alike.
	EXPECT_TRUE(UTeskuLooksLibrary::SetTeskuLook(Component, TEXT("RUSTY")));
	EXPECT_EQ(Component->GetMaterial(0), Rust);
	EXPECT_TRUE(UTeskuLooksLibrary::SetTeskuLook(Component, TEXT("oRIGINAL")));
	// The record has no active look, so going back to Original clears the override and the mesh's
	// own material shows again, not the kept Orig.
	EXPECT_EQ(Component->GetMaterial(0), Own);
	EXPECT_FALSE(UTeskuLooksLibrary::SetTeskuLook(Component, TEXT(""))) << "no look has an empty name";
	// An unknown name is refused. It is not treated as a request for the original look.
	EXPECT_FALSE(UTeskuLooksLibrary::SetTeskuLook(Component, TEXT("Chrome")));
	EXPECT_FALSE(UTeskuLooksLibrary::SetTeskuLook(nullptr, TEXT("Rusty")));
}
