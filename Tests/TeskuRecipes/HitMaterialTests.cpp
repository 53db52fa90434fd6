// What a hit landed on: surface only, the asset, the slot per part, the texel through a class mask,
// and the helpers beside it (density, sounding size, hit UVs, surface colour).
#include "Support/RecipesTestSupport.h"
#include "PhysicsEngine/BodySetup.h"
#include "TeskuImpactLibrary.h"
#include "TeskuLooks.h"
#include "TeskuRecipesSettings.h"
#include "TeskuTestHelpers.h"

using FHitMaterialTest = FRecipesTest;

// A simple trace reports the physical material of the body setup, so the mesh alone supplies the
// answer here. A surface type other than the default counts as a source, while the default one
// says nothing and gives None.
TEST_F(FHitMaterialTest, MeshesWithoutARecordAnswerWithTheSurfaceOnly)
{
	UWorld* World = NewGameWorld();
	UStaticMesh* Rock = NewBoxMesh(TEXT("SM_Rock"));
	Rock->GetBodySetup()->PhysMaterial = NewPhysicalMaterial(TEXT("PM_Gravel"), SurfaceType3);
	Place(World, Rock, FVector::ZeroVector);
	FCollisionQueryParams Simple;
	Simple.bReturnPhysicalMaterial = true;
	FHitResult Hit;
	ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, FVector(0, 0, 500), FVector(0, 0, -500), ECC_Visibility, Simple));
	FTeskuHitMaterial Material = UTeskuImpactLibrary::ResolveHitMaterial(Hit);
	EXPECT_TRUE(Material.MaterialClass.IsEmpty());
	EXPECT_EQ(Material.SurfaceType, SurfaceType3);
	EXPECT_EQ(Material.Source, ETeskuHitSource::Surface);
	EXPECT_EQ(Material.AssetData, nullptr);

	Rock->GetBodySetup()->PhysMaterial = nullptr;
	ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, FVector(0, 0, 500), FVector(0, 0, -500), ECC_Visibility, Simple));
	Material = UTeskuImpactLibrary::ResolveHitMaterial(Hit);
	EXPECT_EQ(Material.SurfaceType, SurfaceType_Default);
	EXPECT_EQ(Material.Source, ETeskuHitSource::None);

	// A record without materials for the look shown is no better than none.
	AddRecord(Rock, {});
	// The hit traced earlier serves again, because the record is read from the mesh when the hit
	// is resolved, not when it is traced.
	EXPECT_EQ(UTeskuImpactLibrary::ResolveHitMaterial(Hit).AssetData, nullptr);
	EXPECT_EQ(UTeskuImpactLibrary::ResolveHitMaterial(Hit).Source, ETeskuHitSource::None);
}

// The lamp's two parts lie apart along X, the base at 50 and the shade at 250, so the trace
// position selects the slot, and the slot's MaterialIndex then selects the entry in the record's
// materials.
TEST_F(FHitMaterialTest, EachPartOfATwoSlotLampAnswersItsSlotOnAComplexTrace)
{
	UWorld* World = NewGameWorld();
	UStaticMesh* Lamp = NewLampMesh(TEXT("SM_Lamp"));
	AddRecord(Lamp, {Material(TEXT("metal"), TEXT("metal_brass"), TEXT("polished")), Material(TEXT("glass"), TEXT("glass"))},
		{SlotEntry(TEXT("brass_base"), 0), SlotEntry(TEXT("glass_shade"), 1)});
	// Both looks keep the default physical material, so the face of the hit decides.
	Lamp->SetMaterial(0, NewMaterial(TEXT("MI_Brass")));
	Lamp->SetMaterial(1, NewMaterial(TEXT("MI_Glass")));
	Place(World, Lamp, FVector::ZeroVector);

	struct FCase
	{
		double X;
		const TCHAR* Slot;
		const TCHAR* Class;
		const TCHAR* Substrate;
	};
	const FCase Cases[] = {{50, TEXT("brass_base"), TEXT("metal"), TEXT("metal_brass")}, {250, TEXT("glass_shade"), TEXT("glass"), TEXT("glass")}};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Slot));
		const FHitResult Hit = Trace(World, FVector(Case.X, 50, 300), FVector(Case.X, 50, -300));
		const FTeskuHitMaterial Material = UTeskuImpactLibrary::ResolveHitMaterial(Hit);
		EXPECT_EQ(Material.SlotName, FName(Case.Slot));
		EXPECT_EQ(Material.MaterialClass, Case.Class);
		EXPECT_EQ(Material.Substrate, Case.Substrate);
		EXPECT_EQ(Material.Source, ETeskuHitSource::Slot);
		EXPECT_EQ(Material.AssetData, Lamp->GetAssetUserData<UTeskuAssetUserData>());
	}
	const FHitResult Base = Trace(World, FVector(50, 50, 300), FVector(50, 50, -300));
	EXPECT_EQ(UTeskuImpactLibrary::ResolveHitMaterial(Base).Finish, TEXT("polished"));

	// A slot entry whose index is out of range keeps the asset's class but names the slot.
	Lamp->GetAssetUserData<UTeskuAssetUserData>()->SlotMaterials[1].MaterialIndex = 7;
	// The record has two materials, so index 7 fits none and the class falls back to the first,
	// metal, with Asset as the source. The slot name does not depend on the index and survives.
	const FTeskuHitMaterial Shade = UTeskuImpactLibrary::ResolveHitMaterial(Trace(World, FVector(250, 50, 300), FVector(250, 50, -300)));
	EXPECT_EQ(Shade.SlotName, FName(TEXT("glass_shade")));
	EXPECT_EQ(Shade.MaterialClass, TEXT("metal"));
	EXPECT_EQ(Shade.Source, ETeskuHitSource::Asset);
}

// Two rules can name a slot: a physical material that exactly one slot carries, and the face of a
// traced hit. The test takes them in turn, then leaves a hit with neither.
TEST_F(FHitMaterialTest, ThePhysicalMaterialNamesTheSlotOnlyWhenOneSlotCarriesIt)
{
	UWorld* World = NewGameWorld();
	UStaticMesh* Lamp = NewLampMesh(TEXT("SM_Lamp"));
	AddRecord(Lamp, {Material(TEXT("metal")), Material(TEXT("glass"))}, {SlotEntry(TEXT("brass_base"), 0), SlotEntry(TEXT("glass_shade"), 1)});
	UPhysicalMaterial* Shared = NewPhysicalMaterial(TEXT("PM_Shared"), SurfaceType2);
	Lamp->SetMaterial(0, NewMaterial(TEXT("MI_Base"), {}, Shared));
	Lamp->SetMaterial(1, NewMaterial(TEXT("MI_Shade"), {}, NewPhysicalMaterial(TEXT("PM_Glass"), SurfaceType4)));
	AStaticMeshActor* Actor = Place(World, Lamp, FVector::ZeroVector);

	// A hand-built hit without a face: its physical material alone finds the shade.
	FHitResult Hit;
	Hit.Component = Actor->GetStaticMeshComponent();
	Hit.ImpactPoint = FVector(250, 50, 0);
	Hit.PhysMaterial = Lamp->GetMaterial(1)->GetPhysicalMaterial();
	EXPECT_EQ(UTeskuImpactLibrary::ResolveHitMaterial(Hit).SlotName, FName(TEXT("glass_shade")));

	// Two slots sharing it: the face of the complex hit decides.
	Lamp->SetMaterial(1, NewMaterial(TEXT("MI_Shade2"), {}, Shared));
	const FTeskuHitMaterial Material = UTeskuImpactLibrary::ResolveHitMaterial(Trace(World, FVector(250, 50, 300), FVector(250, 50, -300)));
	EXPECT_EQ(Material.SlotName, FName(TEXT("glass_shade")));
	EXPECT_EQ(Material.SurfaceType, SurfaceType2);
	// This hit still has no face, and the shared material now fits both slots, so the name stays
	// empty instead of defaulting to the first slot.
	Hit.PhysMaterial = Shared;
	EXPECT_TRUE(UTeskuImpactLibrary::ResolveHitMaterial(Hit).SlotName.IsNone()) << "neither rule names a slot of two";
}

TEST_F(FHitMaterialTest, AClassMaskAnswersPerTexelOnTracedHitsAndTheSlotOnHandBuiltOnes)
{
	UWorld* World = NewGameWorld();
	UStaticMesh* Panel = NewPanelMesh(TEXT("SM_Panel"));
	// Index 2, plastic, is the slot's own answer and does not occur in the mask, so each class
	// below shows which path gave it: metal or wood from the mask, plastic from the slot.
	FTeskuSlotMaterial Slot = SlotEntry(TEXT("panel"), 2);
	Slot.ClassMaskSize = 2;
	// The rows run from the top: at V 0.25 the row is 0.25 x 2 = 0.5, cut to 0, and reads metal;
	// at V 0.75 it is 1.5, cut to 1, and reads wood. Both columns of a row agree, so U at 0.5, on
	// the border between them, cannot change the result.
	Slot.ClassMask = {0, 0, 1, 1};
	AddRecord(Panel, {Material(TEXT("metal")), Material(TEXT("wood")), Material(TEXT("plastic"))}, {Slot});
	AStaticMeshActor* Actor = Place(World, Panel, FVector::ZeroVector);

	const FHitResult Upper = Trace(World, FVector(50, -100, 75), FVector(50, 100, 75));
	const FHitResult Lower = Trace(World, FVector(50, -100, 25), FVector(50, 100, 25));
	FVector2D UpperUV, LowerUV;
	ASSERT_TRUE(UTeskuImpactLibrary::HitUV(Upper, UpperUV));
	ASSERT_TRUE(UTeskuImpactLibrary::HitUV(Lower, LowerUV));
	EXPECT_NEAR(UpperUV.X, 0.5, 1e-4);
	EXPECT_NEAR(UpperUV.Y, 0.25, 1e-4) << "V runs down the wall";
	EXPECT_NEAR(LowerUV.Y, 0.75, 1e-4);
	const FTeskuHitMaterial UpperMaterial = UTeskuImpactLibrary::ResolveHitMaterial(Upper);
	const FTeskuHitMaterial LowerMaterial = UTeskuImpactLibrary::ResolveHitMaterial(Lower);
	EXPECT_EQ(UpperMaterial.MaterialClass, TEXT("metal"));
	EXPECT_EQ(UpperMaterial.Source, ETeskuHitSource::Texel);
	EXPECT_EQ(LowerMaterial.MaterialClass, TEXT("wood"));
	EXPECT_EQ(LowerMaterial.Source, ETeskuHitSource::Texel);

	FHitResult ByHand;
	ByHand.Component = Actor->GetStaticMeshComponent();
	ByHand.ImpactPoint = Upper.ImpactPoint;
	// The face is copied, but bBlockingHit keeps its default of false, and that is enough for the
	// texel to be left out.
	ByHand.FaceIndex = Upper.FaceIndex;
	const FTeskuHitMaterial HandMaterial = UTeskuImpactLibrary::ResolveHitMaterial(ByHand);
	EXPECT_EQ(HandMaterial.SlotName, FName(TEXT("panel")));
	EXPECT_EQ(HandMaterial.MaterialClass, TEXT("plastic"));
	EXPECT_EQ(HandMaterial.Source, ETeskuHitSource::Slot) << "not blocking: no face, no texel";
}

TEST_F(FHitMaterialTest, HitUVFailsForFacesOutsideTheBuffersAndWithoutUVData)
{
	UWorld* World = NewGameWorld();
	UStaticMesh* Panel = NewPanelMesh(TEXT("SM_Panel"));
	AStaticMeshActor* Actor = Place(World, Panel, FVector::ZeroVector);
	const FHitResult Good = Trace(World, FVector(50, -100, 75), FVector(50, 100, 75));
	const FVector2D Untouched(-7, -7);
	struct FCase
	{
		const char* Name;
		int32 FaceIndex;
	};
	// 3 x 715827883 + 2 wraps to a small number in 32 bits.
	const FCase Cases[] = {{"no face", INDEX_NONE}, {"negative", -5}, {"past the end", 2}, {"wrapping", 715827883}, {"largest", MAX_int32}};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Starting from a good hit and changing only the face makes the index the sole reason for
		// the failure. The panel has two triangles, so 2 is the first face past the end.
		FHitResult Hit = Good;
		Hit.FaceIndex = Case.FaceIndex;
		FVector2D UV = Untouched;
		EXPECT_FALSE(UTeskuImpactLibrary::HitUV(Hit, UV));
		EXPECT_EQ(UV, Untouched);
	}
	FBodySetupUVInfo& Info = Panel->GetBodySetup()->UVInfo;
	// Each face has three indices, so face x 3 + 1 is its second corner. The old value goes back
	// before the UVs are cleared, so that the next check fails for the missing UVs and not for the
	// bad index.
	const int32 Kept = Info.IndexBuffer[Good.FaceIndex * 3 + 1];
	Info.IndexBuffer[Good.FaceIndex * 3 + 1] = -1;
	FVector2D UV = Untouched;
	EXPECT_FALSE(UTeskuImpactLibrary::HitUV(Good, UV)) << "a negative vertex index";
	Info.IndexBuffer[Good.FaceIndex * 3 + 1] = Kept;
	Info.VertUVs.Reset();
	EXPECT_FALSE(UTeskuImpactLibrary::HitUV(Good, UV)) << "collision without UVs";
	FHitResult Bare;
	EXPECT_FALSE(UTeskuImpactLibrary::HitUV(Bare, UV)) << "no component";
	(void)Actor;
}

// The record describes the wooden stool, and the look's data replace it as soon as the component
// shows the look's material in the Body slot. Class, substrate and density have to switch
// together, or a steel stool would keep the weight of wood.
TEST_F(FHitMaterialTest, TheLookShownDecidesTheTokensAndTheDensity)
{
	UWorld* World = NewGameWorld();
	UStaticMesh* Stool = NewBoxMesh(TEXT("SM_Stool"));
	UTeskuAssetUserData* Record = AddRecord(Stool, {Material(TEXT("wood"), TEXT("oak"))}, {SlotEntry(TEXT("Body"), 0)});
	Record->Physics.DensityKgM3 = 700.0f;
	UMaterialInstanceConstant* Steel = NewMaterial(TEXT("MI_Steel"));
	// This is a reference into the Looks array; adding another look could move the elements and
	// leave it dangling.
	FTeskuLook& Look = Record->Looks.AddDefaulted_GetRef();
	Look.Name = TEXT("Steel");
	Look.MaterialsBySlot.Add(FName(TEXT("Body")), TSoftObjectPtr<UMaterialInterface>(Steel));
	Look.bHasData = true;
	Look.Data.Materials = {Material(TEXT("metal"), TEXT("metal_steel"))};
	Look.Data.Physics.DensityKgM3 = 7850.0f;
	UStaticMeshComponent* Component = Place(World, Stool, FVector::ZeroVector)->GetStaticMeshComponent();
	const FVector Top(0, 0, 500), Bottom(0, 0, -500);

	EXPECT_EQ(UTeskuImpactLibrary::ResolveHitMaterial(Trace(World, Top, Bottom)).MaterialClass, TEXT("wood"));
	EXPECT_FLOAT_EQ(UTeskuImpactLibrary::TeskuDensity(Component), 700.0f);
	Component->SetMaterial(0, Steel);
	const FTeskuHitMaterial Metal = UTeskuImpactLibrary::ResolveHitMaterial(Trace(World, Top, Bottom));
	EXPECT_EQ(Metal.MaterialClass, TEXT("metal"));
	EXPECT_EQ(Metal.Substrate, TEXT("metal_steel"));
	EXPECT_FLOAT_EQ(UTeskuImpactLibrary::TeskuDensity(Component), 7850.0f);
	// Clearing the override shows the mesh's own material again, so the record's data return. The
	// hollow check below depends on this, as the steel look brings its own density.
	Component->SetMaterial(0, nullptr);
	EXPECT_EQ(UTeskuImpactLibrary::ResolveHitMaterial(Trace(World, Top, Bottom)).MaterialClass, TEXT("wood"));

	// Hollow assets at the settings' factor.
	Record->Physics.DensityKgM3 = 500.0f;
	Record->Physics.bHollow = true;
	// 500 x 0.1 = 50: a hollow asset counts with a tenth of its density.
	EXPECT_FLOAT_EQ(UTeskuImpactLibrary::TeskuDensity(Component), 50.0f);
}

TEST_F(FHitMaterialTest, SoundingSizeVolumeAndTokensOfAComponent)
{
	UWorld* World = NewGameWorld();
	UStaticMesh* Box = NewBoxMesh(TEXT("SM_Crate"));
	UStaticMeshComponent* Plain = Place(World, Box, FVector::ZeroVector)->GetStaticMeshComponent();
	EXPECT_FLOAT_EQ(UTeskuImpactLibrary::SoundingSizeCm(Plain), 100.0f) << "twice the largest bounds extent";
	EXPECT_NEAR(UTeskuImpactLibrary::CollisionVolumeCm3(Plain), 1.0e6f, 1.0f);
	EXPECT_EQ(UTeskuImpactLibrary::SoundingSizeCm(nullptr), 0.0f);
	EXPECT_EQ(UTeskuImpactLibrary::CollisionVolumeCm3(nullptr), 0.0f);

	UStaticMesh* Vase = NewBoxMesh(TEXT("SM_Vase"));
	AddRecord(Vase, {Material(TEXT("ceramic"))})->DimensionsM = FVector(0.1, 0.3, 0.2);
	UStaticMeshComponent* Scaled = Place(World, Vase, FVector(500, 0, 0))->GetStaticMeshComponent();
	Scaled->SetWorldScale3D(FVector(2, 1, -3));
	// The recorded 0.3 m times 3, the Z scale without its sign, is 90 cm. The recorded size wins
	// over the bounds, which would give 100 x 3 = 300, and pairing the axes in the order written
	// would give only 0.2 x 3 = 0.6 m.
	EXPECT_NEAR(UTeskuImpactLibrary::SoundingSizeCm(Scaled), 90.0f, 1e-3f);

	FTeskuMaterialInfo Info;
	Info.MaterialClass.Value = TEXT("Metal");
	Info.Substrate.Value = TEXT("Brass");
	Info.Substrate.Token = TEXT("metal_brass");
	EXPECT_EQ(UTeskuImpactLibrary::ClassToken(Info), TEXT("metal"));
	// Comparing FStrings with == ignores case, so the line above would pass for "Metal" too; only
	// this check proves the lower case.
	EXPECT_TRUE(UTeskuImpactLibrary::ClassToken(Info).Equals(TEXT("metal"), ESearchCase::CaseSensitive));
	EXPECT_EQ(UTeskuImpactLibrary::SubstrateToken(Info), TEXT("metal_brass"));
}

TEST_F(FHitMaterialTest, SurfaceColourSkipsWhiteParametersAndSoftensTheColour)
{
	UWorld* World = NewGameWorld();
	UStaticMesh* Box = NewBoxMesh(TEXT("SM_Painted"));
	UStaticMeshComponent* Component = Place(World, Box, FVector::ZeroVector)->GetStaticMeshComponent();
	const FLinearColor Dust(0.45f, 0.43f, 0.40f, 1.0f);
	// Traced once and used throughout, because the colour is read from the component's current
	// material at each call.
	const FHitResult Hit = Trace(World, FVector(0, 0, 500), FVector(0, 0, -500));
	EXPECT_TRUE(NearColour(UTeskuImpactLibrary::SurfaceColour(Hit, Dust), Dust)) << "no material";

	const FLinearColor Red(0.8f, 0.1f, 0.1f, 1.0f);
	// The near-white Colour is passed over and Color is used instead, then drawn 35 % of the way
	// to mid grey in HSV, so the result is less vivid than the paint.
	Component->SetMaterial(0, NewMaterial(TEXT("MI_Red"), {{FName(TEXT("Colour")), FLinearColor(0.99f, 0.99f, 0.99f, 1.0f)}, {FName(TEXT("Color")), Red}}));
	EXPECT_TRUE(NearColour(UTeskuImpactLibrary::SurfaceColour(Hit, Dust), FLinearColor::LerpUsingHSV(Red, FLinearColor(0.5f, 0.5f, 0.5f, 1.0f), 0.35f)));
	// White is the only parameter here, so no usable colour is left and the fallback comes back
	// unsoftened.
	Component->SetMaterial(0, NewMaterial(TEXT("MI_White"), {{FName(TEXT("Tint")), FLinearColor::White}}));
	EXPECT_TRUE(NearColour(UTeskuImpactLibrary::SurfaceColour(Hit, Dust), Dust));
	FHitResult Bare;
	EXPECT_TRUE(NearColour(UTeskuImpactLibrary::SurfaceColour(Bare, Dust), Dust));
}
