// The recipe content's Niagara systems: copies of the lightweight templates with the manifest's
// effect values set on their modules, debris meshes instead of sprites, and the warnings when a
// template, a copy, a mesh or anything to set is missing.
#include "Content/Effects/TeskuRecipeEffects.h"
#include "Content/TeskuRecipeBuild.h"
#include "Engine/StaticMesh.h"
#include "Misc/PackageName.h"
#include "NiagaraEmitter.h"
#include "NiagaraMeshRendererProperties.h"
#include "NiagaraSpriteRendererProperties.h"
#include "NiagaraSystem.h"
#include "RecipesEditorTest.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Stateless/Modules/NiagaraStatelessModule_AddVelocity.h"
#include "Stateless/Modules/NiagaraStatelessModule_Drag.h"
#include "Stateless/Modules/NiagaraStatelessModule_GravityForce.h"
#include "Stateless/Modules/NiagaraStatelessModule_InitialMeshOrientation.h"
#include "Stateless/Modules/NiagaraStatelessModule_InitializeParticle.h"
#include "Stateless/Modules/NiagaraStatelessModule_MeshRotationRate.h"
#include "Stateless/Modules/NiagaraStatelessModule_ScaleColor.h"
#include "Stateless/NiagaraStatelessEmitter.h"
#include "Templates/Casts.h"
#include "Testing/NiagaraTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PackageTesting.h"
#include "UObject/PropertyTable.h"
#include "UObject/Package.h"

using namespace TeskuRecipeContent;

/** A module the build knows by its class name that lacks the properties it sets. */
class UTeskuTestModule_InitializeParticle : public UNiagaraStatelessModule
{
	// The class ends in the same _InitializeParticle as the engine's module but registers no
	// properties. A lookup of colour, lifetime or size by name therefore finds nothing to set.
	DECLARE_CLASS(UTeskuTestModule_InitializeParticle, UNiagaraStatelessModule, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipesEditorTests"), )

public:
	UTeskuTestModule_InitializeParticle() = default;
	explicit UTeskuTestModule_InitializeParticle(const FObjectInitializer& ObjectInitializer) : UNiagaraStatelessModule(ObjectInitializer) {}
};
IMPLEMENT_CLASS(UTeskuTestModule_InitializeParticle)

/** A module whose gravity property is of another distribution type than the build sets. */
class UTeskuTestModule_GravityForce : public UNiagaraStatelessModule
{
	DECLARE_CLASS(UTeskuTestModule_GravityForce, UNiagaraStatelessModule, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipesEditorTests"), )

public:
	UTeskuTestModule_GravityForce() = default;
	explicit UTeskuTestModule_GravityForce(const FObjectInitializer& ObjectInitializer) : UNiagaraStatelessModule(ObjectInitializer) {}

	// A float range, where the engine's gravity module holds a vector range. The constant 3 is a
	// marker: the tests read it back to show that the build left the property alone.
	FNiagaraDistributionRangeFloat GravityDistribution = FNiagaraDistributionRangeFloat(3.0f);
};
// Registers the property for reflection under the name the engine's module uses, so that a lookup
// by name finds it and its type alone tells the two apart.
IMPLEMENT_CLASS(UTeskuTestModule_GravityForce,
	Class.Property(TEXT("GravityDistribution"), &ThisClass::GravityDistribution, CPF_Edit);
)

namespace
{
	// SetUp registers the template under this name, and the tests print it into the "template" key
	// of their JSON. Both must use the same constant.
	const TCHAR* const MeshTemplate = TEXT("MeshDebrisForTests");

	/** A lightweight template with the mesh modules only, two spawns and a sprite renderer. */
	void BuildMeshTemplate(UNiagaraSystem& System)
	{
		// The first spawn amount is 5 and the one added below is 7. They differ so that the count
		// test can tell a spawn that kept its own amount from one that was given another's.
		UNiagaraStatelessEmitter* Emitter = FNiagaraTesting::AddStatelessEmitter(System, TEXT("Debris"), 5);
		Emitter->SpawnInfos.AddDefaulted_GetRef().Amount.SetConstant(7);
		FNiagaraTesting::AddModule<UNiagaraStatelessModule_InitializeParticle>(*Emitter);
		// Added switched off and with 90 about Z as a marker. A test can then see both that the
		// build turned the module on and that it replaced the rate.
		auto* Rotation = FNiagaraTesting::AddModule<UNiagaraStatelessModule_MeshRotationRate>(*Emitter, false);
		Rotation->RotationRateDistribution.SetConstant(FVector3f(0, 0, 90));
		FNiagaraTesting::AddModule<UNiagaraStatelessModule_InitialMeshOrientation>(*Emitter, false);
		// The sprite renderer is the emitter's first, so tests find it at index 0 and a mesh
		// renderer added by the build at index 1.
		FNiagaraTesting::AddSpriteRenderer(*Emitter);
	}

	// Looks at the first emitter only and gives null for a null system or one without emitters.
	// The templates that the tests read through it hold their modules in that first emitter.
	UNiagaraStatelessEmitter* EmitterOf(const UNiagaraSystem* System)
	{
		return System && System->GetEmitterHandles().Num() > 0 ? System->GetEmitterHandles()[0].GetStatelessEmitter() : nullptr;
	}

	template <class TModule>
	TModule* ModuleOf(const UNiagaraSystem* System)
	{
		// Gives the first module that casts to the type, whether it is enabled or not, and null if
		// there is none. Tests that use the result unchecked rely on the template having that
		// module; the mesh template, for one, has no drag, velocity or gravity module.
		const UNiagaraStatelessEmitter* Emitter = EmitterOf(System);
		if (!Emitter) { return nullptr; }
		for (UNiagaraStatelessModule* Module : Emitter->GetModules())
		{
			if (TModule* Typed = Cast<TModule>(Module)) { return Typed; }
		}
		return nullptr;
	}

	// Checks the mode as well as the ends, so a constant or per-channel distribution with the same
	// numbers still fails. The checks are not fatal, and the calling test goes on after a failure.
	void ExpectRange(const FNiagaraDistributionRangeFloat& Range, float Min, float Max)
	{
		EXPECT_EQ(Range.Mode, ENiagaraDistributionMode::UniformRange);
		EXPECT_FLOAT_EQ(Range.Min, Min);
		EXPECT_FLOAT_EQ(Range.Max, Max);
	}
}

class FRecipeEffectsTest : public FRecipesEditorTest
{
protected:
	void SetUp() override
	{
		FRecipesEditorTest::SetUp();
		// The reset comes before the template is added, so each test starts with the mesh template
		// registered and can count compiles from none.
		FNiagaraTesting::Reset();
		FNiagaraTesting::AddTemplate(MeshTemplate, &BuildMeshTemplate);
		Build.SourceDir = Project.Path() / TEXT("Source");
	}

	// Text that does not parse fails the test but still yields an empty object, so callers can
	// dereference the result without a check.
	static TSharedPtr<FJsonObject> Json(const FString& Text)
	{
		TSharedPtr<FJsonObject> Object;
		EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Object)) << TCHAR_TO_UTF8(*Text);
		return Object.IsValid() ? Object : MakeShared<FJsonObject>();
	}

	// Runs the build for one effect against the fixture's shared Build. Warnings and assets from
	// several calls in one test add up there, which is why the loops that compare them reset them
	// first.
	UNiagaraSystem* Make(const FString& Name, const FString& EffectJson)
	{
		return MakeEffectSystem(Name, *Json(EffectJson), Build);
	}

	// Makes an empty mesh asset in the recipes' mesh folder and registers it under the short name,
	// without the SM_Tesku_ prefix. That short name is what an effect's "mesh" key refers to.
	UStaticMesh* AddDebrisMesh(const TCHAR* Name)
	{
		const FString AssetName = FString(TEXT("SM_Tesku_")) + Name;
		UStaticMesh* Mesh = NewObject<UStaticMesh>(PrepareRecipePackage(RecipeFolder(TEXT("Meshes")), AssetName), FName(*AssetName), RF_Public | RF_Standalone);
		Build.DebrisMeshes.Add(Name, Mesh);
		return Mesh;
	}

	// Googletest makes a new fixture for each test, so nothing recorded here carries over from one
	// test to the next.
	FTeskuRecipeBuild Build;
};

TEST_F(FRecipeEffectsTest, AnEffectWithoutKeysGetsTheDefaultsOnTheDirectionalTemplate)
{
	UNiagaraSystem* System = Make(TEXT("sparks"), TEXT("{}"));
	ASSERT_NE(System, nullptr);
	EXPECT_EQ(System->GetPathName(), TEXT("/Tesku/Recipes/VFX/NS_Tesku_Sparks.NS_Tesku_Sparks"));
	// Public and standalone let the asset be referenced from other packages and kept without a
	// referencer; transactional lets edits to it be undone. The next check matters because a
	// transient object would not be saved.
	EXPECT_TRUE(System->HasAllFlags(RF_Public | RF_Standalone | RF_Transactional));
	EXPECT_FALSE(System->HasAnyFlags(RF_Transient));
	EXPECT_TRUE(System->GetPackage()->IsDirty());
	EXPECT_EQ(Build.Assets, TArray<UObject*>({System}));
	EXPECT_EQ(Build.Warnings, TArray<FString>());

	const auto* Init = ModuleOf<UNiagaraStatelessModule_InitializeParticle>(System);
	ASSERT_NE(Init, nullptr);
	EXPECT_EQ(Init->ColorDistribution.Mode, ENiagaraDistributionMode::NonUniformConstant);
	EXPECT_EQ(Init->ColorDistribution.Values, TArray<FLinearColor>({FLinearColor::White}));
	ExpectRange(Init->LifetimeDistribution, 0.5f, 1.0f);
	EXPECT_TRUE(Init->SpriteSizeDistribution.IsConstant());
	// The sprite size is the middle of the size range. The mesh test shows the default range to be
	// 2 to 4, so the constant here is (2 + 4) / 2 = 3 on both axes.
	EXPECT_EQ(Init->SpriteSizeDistribution.Min, FVector2f(3.0f, 3.0f));
	// Mesh scale is a mesh-only setting: as the template has it.
	EXPECT_TRUE(Init->MeshScaleDistribution.IsConstant());
	EXPECT_EQ(Init->MeshScaleDistribution.Min, FVector3f(1, 1, 1));
	const auto* Velocity = ModuleOf<UNiagaraStatelessModule_AddVelocity>(System);
	ExpectRange(Velocity->ConeVelocityDistribution, 200.0f, 400.0f);
	EXPECT_FLOAT_EQ(Velocity->ConeAngle, 40.0f);
	const auto* Gravity = ModuleOf<UNiagaraStatelessModule_GravityForce>(System);
	EXPECT_TRUE(Gravity->GravityDistribution.IsConstant());
	EXPECT_EQ(Gravity->GravityDistribution.Min, FVector3f(0, 0, -980));

	// Drag, colour scale, mesh rotation and spawn amount stay as in the template.
	const UNiagaraSystem* Template = LoadObject<UNiagaraSystem>(nullptr, *FNiagaraTesting::TemplatePath(TEXT("DirectionalBurstLightweight")));
	ASSERT_NE(Template, nullptr);
	EXPECT_FALSE(ModuleOf<UNiagaraStatelessModule_Drag>(System)->IsModuleEnabled());
	EXPECT_FALSE(ModuleOf<UNiagaraStatelessModule_ScaleColor>(System)->IsModuleEnabled());
	EXPECT_FALSE(ModuleOf<UNiagaraStatelessModule_MeshRotationRate>(System)->IsModuleEnabled());
	EXPECT_FALSE(ModuleOf<UNiagaraStatelessModule_InitialMeshOrientation>(System)->IsModuleEnabled());
	EXPECT_EQ(EmitterOf(System)->SpawnInfos[0].Amount.Min, EmitterOf(Template)->SpawnInfos[0].Amount.Min);
	ASSERT_EQ(EmitterOf(System)->GetRenderers().Num(), 1);
	EXPECT_TRUE(EmitterOf(System)->GetRenderers()[0]->GetIsEnabled());
	EXPECT_EQ(System->GetExposedParameters().Num(), 0);
	// The template is not edited.
	ExpectRange(ModuleOf<UNiagaraStatelessModule_InitializeParticle>(Template)->LifetimeDistribution, 1.0f, 1.5f);
	EXPECT_EQ(ModuleOf<UNiagaraStatelessModule_GravityForce>(Template)->GravityDistribution.Min, FVector3f(0, 0, -500));

	// One compile, not forced, waited for with progress and without GPU shaders.
	const TArray<FNiagaraTesting::FCompile>& Compiles = FNiagaraTesting::GetCompiles();
	// Two records stand for one compile: the request comes first, then the wait for it. Their
	// order is part of the check.
	ASSERT_EQ(Compiles.Num(), 2);
	EXPECT_EQ(Compiles[0].System.Get(), System);
	EXPECT_FALSE(Compiles[0].bWait);
	EXPECT_FALSE(Compiles[0].bForce);
	EXPECT_TRUE(Compiles[1].bWait);
	EXPECT_TRUE(Compiles[1].bShowProgress);
	EXPECT_FALSE(Compiles[1].bIncludingGPUShaders);
	EXPECT_FALSE(System->HasOutstandingCompilationRequests());
}

TEST_F(FRecipeEffectsTest, TheEffectsValuesReachTheirModules)
{
	// The size of 10 to 30 becomes a sprite size of (10 + 30) / 2 = 20. The colour's fourth
	// number, 0.9, is dropped in favour of an alpha of 1, and the unknown key "extra" brings no
	// warning.
	UNiagaraSystem* System = Make(TEXT("dust"), TEXT(R"({"colour":[0.5,0.4,0.3,0.9],"size":[10,30],"speed":[50,60],"lifetime":[2,3],)"
		R"("gravity":-100,"cone":15,"extra":true})"));
	ASSERT_NE(System, nullptr);
	const auto* Init = ModuleOf<UNiagaraStatelessModule_InitializeParticle>(System);
	EXPECT_EQ(Init->ColorDistribution.Values, TArray<FLinearColor>({FLinearColor(0.5f, 0.4f, 0.3f, 1.0f)}));
	EXPECT_EQ(Init->SpriteSizeDistribution.Min, FVector2f(20.0f, 20.0f));
	ExpectRange(Init->LifetimeDistribution, 2.0f, 3.0f);
	const auto* Velocity = ModuleOf<UNiagaraStatelessModule_AddVelocity>(System);
	ExpectRange(Velocity->ConeVelocityDistribution, 50.0f, 60.0f);
	EXPECT_FLOAT_EQ(Velocity->ConeAngle, 15.0f);
	EXPECT_EQ(ModuleOf<UNiagaraStatelessModule_GravityForce>(System)->GravityDistribution.Min, FVector3f(0, 0, -100));
	EXPECT_EQ(Build.Warnings.Num(), 0);
}

TEST_F(FRecipeEffectsTest, ValuesTooShortOrOfAnotherTypeKeepTheirDefaults)
{
	// A pair is taken whole or not at all: the lifetime's valid 1 is not combined with the default
	// maximum, and the single size of 10 is not used for both ends. No key here has a usable
	// value, so the results are those of an empty effect.
	UNiagaraSystem* System = Make(TEXT("splash"), TEXT(R"({"colour":[0.5,0.4],"size":[10],"speed":"fast","lifetime":[1,"x"],"cone":"wide"})"));
	ASSERT_NE(System, nullptr);
	const auto* Init = ModuleOf<UNiagaraStatelessModule_InitializeParticle>(System);
	EXPECT_EQ(Init->ColorDistribution.Values, TArray<FLinearColor>({FLinearColor::White}));
	EXPECT_EQ(Init->SpriteSizeDistribution.Min, FVector2f(3.0f, 3.0f));
	ExpectRange(Init->LifetimeDistribution, 0.5f, 1.0f);
	const auto* Velocity = ModuleOf<UNiagaraStatelessModule_AddVelocity>(System);
	ExpectRange(Velocity->ConeVelocityDistribution, 200.0f, 400.0f);
	EXPECT_FLOAT_EQ(Velocity->ConeAngle, 40.0f);
	// Calls the colour reader directly, without building a system. Three numbers are enough and
	// get an alpha of 1; two numbers or a missing key give white.
	EXPECT_EQ(EffectColour(*Json(TEXT(R"({"colour":[0.2,0.3,0.4]})"))), FLinearColor(0.2f, 0.3f, 0.4f, 1.0f));
	EXPECT_EQ(EffectColour(*Json(TEXT(R"({"colour":[0.2,0.3]})"))), FLinearColor::White);
	EXPECT_EQ(EffectColour(*Json(TEXT("{}"))), FLinearColor::White);
}

TEST_F(FRecipeEffectsTest, ADebrisMeshReplacesTheSpritesAndSetsTheMeshModules)
{
	UStaticMesh* Shard = AddDebrisMesh(TEXT("Shard"));
	// The mesh was registered as "Shard" and is asked for as "shard". FString map keys compare
	// without regard to case, so the lookup still finds it.
	UNiagaraSystem* System = Make(TEXT("glass"), FString::Printf(TEXT(R"({"template":"%s","mesh":"shard","spin":[0,720]})"), MeshTemplate));
	ASSERT_NE(System, nullptr);
	EXPECT_EQ(Build.Warnings.Num(), 0);
	const UNiagaraStatelessEmitter* Emitter = EmitterOf(System);
	// The sprite renderer is switched off and kept, and the mesh renderer is added after it. Code
	// that looks renderers up by index must allow for both.
	ASSERT_EQ(Emitter->GetRenderers().Num(), 2);
	EXPECT_TRUE(Emitter->GetRenderers()[0]->IsA<UNiagaraSpriteRendererProperties>());
	EXPECT_FALSE(Emitter->GetRenderers()[0]->GetIsEnabled());
	const auto* MeshRenderer = Cast<UNiagaraMeshRendererProperties>(Emitter->GetRenderers()[1].Get());
	ASSERT_NE(MeshRenderer, nullptr);
	EXPECT_TRUE(MeshRenderer->GetIsEnabled());
	// The renderer has to belong to the copy's emitter, as an object is saved with the package its
	// outer chain leads to.
	EXPECT_EQ(MeshRenderer->GetOuter(), Emitter);
	EXPECT_TRUE(MeshRenderer->HasAnyFlags(RF_Transactional));
	ASSERT_EQ(MeshRenderer->Meshes.Num(), 1);
	EXPECT_EQ(MeshRenderer->Meshes[0].Mesh.Get(), Shard);

	const auto* Init = ModuleOf<UNiagaraStatelessModule_InitializeParticle>(System);
	EXPECT_EQ(Init->MeshScaleDistribution.Mode, ENiagaraDistributionMode::UniformRange);
	// With no size given, the default range of 2 to 4 is used in full as the mesh scale, where
	// sprites get its middle. A uniform range draws one factor for all three axes, so the mesh
	// keeps its proportions.
	EXPECT_EQ(Init->MeshScaleDistribution.Min, FVector3f(2, 2, 2));
	EXPECT_EQ(Init->MeshScaleDistribution.Max, FVector3f(4, 4, 4));
	const auto* Rotation = ModuleOf<UNiagaraStatelessModule_MeshRotationRate>(System);
	EXPECT_TRUE(Rotation->IsModuleEnabled());
	EXPECT_EQ(Rotation->RotationRateDistribution.Mode, ENiagaraDistributionMode::NonUniformRange);
	// The spin's second number is the limit in both directions: [0,720] gives -720 to 720 on each
	// axis. The non-uniform mode lets the axes differ, so the pieces do not all turn about one
	// diagonal.
	EXPECT_EQ(Rotation->RotationRateDistribution.Min, FVector3f(-720, -720, -720));
	EXPECT_EQ(Rotation->RotationRateDistribution.Max, FVector3f(720, 720, 720));
	const auto* Orientation = ModuleOf<UNiagaraStatelessModule_InitialMeshOrientation>(System);
	EXPECT_TRUE(Orientation->IsModuleEnabled());
	EXPECT_EQ((int32)Orientation->MeshOrientationMode, 1);
}

TEST_F(FRecipeEffectsTest, ASpinWhoseSecondNumberIsNotPositiveLeavesTheRotationRate)
{
	AddDebrisMesh(TEXT("Shard"));
	// The cases are a second number of zero, a negative one and a missing one. The first shows
	// that a large first number, 720, does not make up for a zero in second place.
	for (const TCHAR* Spin : {TEXT("[720,0]"), TEXT("[0,-5]"), TEXT("[1]")})
	{
		UNiagaraSystem* System = Make(TEXT("glass"), FString::Printf(TEXT(R"({"template":"%s","mesh":"Shard","spin":%s})"), MeshTemplate, Spin));
		ASSERT_NE(System, nullptr) << TCHAR_TO_UTF8(Spin);
		const auto* Rotation = ModuleOf<UNiagaraStatelessModule_MeshRotationRate>(System);
		EXPECT_FALSE(Rotation->IsModuleEnabled()) << TCHAR_TO_UTF8(Spin);
		EXPECT_TRUE(Rotation->RotationRateDistribution.IsConstant()) << TCHAR_TO_UTF8(Spin);
		// The 90 about Z comes from BuildMeshTemplate and shows that the rate was left alone, not
		// just that the module stayed off.
		EXPECT_EQ(Rotation->RotationRateDistribution.Min, FVector3f(0, 0, 90)) << TCHAR_TO_UTF8(Spin);
		// The starting orientation depends on there being a mesh and not on the spin, so it is
		// turned on even here.
		EXPECT_TRUE(ModuleOf<UNiagaraStatelessModule_InitialMeshOrientation>(System)->IsModuleEnabled()) << TCHAR_TO_UTF8(Spin);
	}
}

TEST_F(FRecipeEffectsTest, DragTurnsTheDragModuleOnOnlyWhenPositive)
{
	struct FCase
	{
		const TCHAR* Json;
		bool bEnabled;
		float Min;
		float Max;
	};
	// A positive drag is spread by a fifth either way: 2 gives 2 * 0.8 = 1.6 to 2 * 1.2 = 2.4. The
	// other cases keep the template's own constant of 1 with the module off.
	const FCase Cases[] = {
		{TEXT(R"({"drag":2})"), true, 1.6f, 2.4f},
		{TEXT(R"({"drag":0})"), false, 1.0f, 1.0f},
		{TEXT(R"({"drag":-3})"), false, 1.0f, 1.0f},
		{TEXT("{}"), false, 1.0f, 1.0f},
	};
	for (const FCase& Case : Cases)
	{
		UNiagaraSystem* System = Make(TEXT("smoke"), Case.Json);
		ASSERT_NE(System, nullptr) << TCHAR_TO_UTF8(Case.Json);
		const auto* Drag = ModuleOf<UNiagaraStatelessModule_Drag>(System);
		EXPECT_EQ(Drag->IsModuleEnabled(), Case.bEnabled) << TCHAR_TO_UTF8(Case.Json);
		EXPECT_FLOAT_EQ(Drag->DragDistribution.Min, Case.Min) << TCHAR_TO_UTF8(Case.Json);
		EXPECT_FLOAT_EQ(Drag->DragDistribution.Max, Case.Max) << TCHAR_TO_UTF8(Case.Json);
	}
}

TEST_F(FRecipeEffectsTest, AGradientOfTwoOrMoreColoursBecomesTheColourScale)
{
	struct FCase
	{
		const TCHAR* Json;
		TArray<FLinearColor> Expected;
	};
	// An empty list means that the module should stay as the template has it. A gradient needs two
	// usable colours: in the third case one of three elements is left, so it is ignored, while the
	// fourth still has two. The alpha of 0.5 in the second case becomes 1.
	const FCase Cases[] = {
		{TEXT(R"({"gradient":[[1,0,0]]})"), {}},
		{TEXT(R"({"gradient":[[1,0,0],[0,1,0],[0,0,1,0.5]]})"), {FLinearColor(1, 0, 0, 1), FLinearColor(0, 1, 0, 1), FLinearColor(0, 0, 1, 1)}},
		// Elements with fewer than three numbers are skipped before counting.
		{TEXT(R"({"gradient":[[1,0,0],[0,1],"red"]})"), {}},
		{TEXT(R"({"gradient":[[1,1,1],[0,1],[0.5,0.5,0.5]]})"), {FLinearColor(1, 1, 1, 1), FLinearColor(0.5f, 0.5f, 0.5f, 1)}},
	};
	for (const FCase& Case : Cases)
	{
		UNiagaraSystem* System = Make(TEXT("embers"), Case.Json);
		ASSERT_NE(System, nullptr) << TCHAR_TO_UTF8(Case.Json);
		const auto* Scale = ModuleOf<UNiagaraStatelessModule_ScaleColor>(System);
		if (Case.Expected.Num() == 0)
		{
			EXPECT_FALSE(Scale->IsModuleEnabled()) << TCHAR_TO_UTF8(Case.Json);
			EXPECT_TRUE(Scale->ScaleDistribution.IsConstant()) << TCHAR_TO_UTF8(Case.Json);
			// A scale that was left alone has no gradient values to compare, so the checks below
			// do not apply to it.
			continue;
		}
		EXPECT_TRUE(Scale->IsModuleEnabled()) << TCHAR_TO_UTF8(Case.Json);
		EXPECT_EQ(Scale->ScaleDistribution.Mode, ENiagaraDistributionMode::Array) << TCHAR_TO_UTF8(Case.Json);
		EXPECT_EQ(Scale->ScaleDistribution.Values, Case.Expected) << TCHAR_TO_UTF8(Case.Json);
		// The colours are spread over the whole range from 0 to 1, however many there are.
		EXPECT_EQ(Scale->ScaleDistribution.ValuesTimeRange, FVector2f(0.0f, 1.0f)) << TCHAR_TO_UTF8(Case.Json);
	}
}

TEST_F(FRecipeEffectsTest, ACountSetsEverySpawnAmount)
{
	struct FCase
	{
		const TCHAR* Count;
		int32 First;
		int32 Second;
	};
	// 12 replaces both amounts. Zero and negative counts are ignored, which leaves the 5 and 7
	// that BuildMeshTemplate gave the spawns.
	const FCase Cases[] = {{TEXT("12"), 12, 12}, {TEXT("0"), 5, 7}, {TEXT("-4"), 5, 7}};
	for (const FCase& Case : Cases)
	{
		UNiagaraSystem* System = Make(TEXT("chips"), FString::Printf(TEXT(R"({"template":"%s","count":%s})"), MeshTemplate, Case.Count));
		ASSERT_NE(System, nullptr) << TCHAR_TO_UTF8(Case.Count);
		const TArray<FNiagaraStatelessSpawnInfo>& Spawns = EmitterOf(System)->SpawnInfos;
		// Fatal, because the checks below index both spawns.
		ASSERT_EQ(Spawns.Num(), 2);
		EXPECT_TRUE(Spawns[0].Amount.IsConstant());
		EXPECT_EQ(Spawns[0].Amount.Min, Case.First) << TCHAR_TO_UTF8(Case.Count);
		EXPECT_EQ(Spawns[1].Amount.Min, Case.Second) << TCHAR_TO_UTF8(Case.Count);
		EXPECT_EQ(Spawns[1].Amount.Max, Case.Second) << TCHAR_TO_UTF8(Case.Count);
	}
}

TEST_F(FRecipeEffectsTest, SurfaceColourExposesTheParameterAndBindsTheColourToIt)
{
	UNiagaraSystem* System = Make(TEXT("dust"), TEXT(R"({"colour":[0.6,0.5,0.4],"surface_colour":true})"));
	ASSERT_NE(System, nullptr);
	// A parameter is looked up by its type and its full name, including the User. prefix, so a
	// change to either one breaks the lookup below.
	const FNiagaraVariableBase Parameter(FNiagaraTypeDefinition::GetColorDef(), TEXT("User.SurfaceColour"));
	FLinearColor Value;
	// Fatal, because FLinearColor's default constructor leaves Value unset and it would hold
	// nothing meaningful if the lookup failed.
	ASSERT_TRUE(System->GetExposedParameters().GetParameterValue(Value, Parameter));
	EXPECT_EQ(Value, FLinearColor(0.6f, 0.5f, 0.4f, 1.0f));
	const auto* Init = ModuleOf<UNiagaraStatelessModule_InitializeParticle>(System);
	EXPECT_TRUE(Init->ColorDistribution.IsBinding());
	EXPECT_EQ(Init->ColorDistribution.ParameterBinding, Parameter);
	// The colour stays in the distribution's own values next to the binding, and it equals the
	// parameter's starting value.
	EXPECT_EQ(Init->ColorDistribution.Values, TArray<FLinearColor>({FLinearColor(0.6f, 0.5f, 0.4f, 1.0f)}));
}

TEST_F(FRecipeEffectsTest, AMissingDebrisMeshLeavesASpriteEffectWithAWarning)
{
	// A known name whose mesh is null. Together with the unknown name Pebble below it shows that a
	// null entry and an absent one are treated alike.
	Build.DebrisMeshes.Add(TEXT("Chunk"), nullptr);
	struct FCase
	{
		const TCHAR* Mesh;
		const TCHAR* Warning;
	};
	// An empty mesh name means that no mesh was asked for, so it gives a sprite effect without a
	// warning.
	const FCase Cases[] = {
		{TEXT("Chunk"), TEXT("rubble: debris mesh Chunk missing; it stays a sprite effect.")},
		{TEXT("Pebble"), TEXT("rubble: debris mesh Pebble missing; it stays a sprite effect.")},
		{TEXT(""), nullptr},
	};
	for (const FCase& Case : Cases)
	{
		Build.Warnings.Reset();
		UNiagaraSystem* System = Make(TEXT("rubble"), FString::Printf(TEXT(R"({"template":"%s","mesh":"%s","spin":[0,90]})"), MeshTemplate, Case.Mesh));
		ASSERT_NE(System, nullptr) << TCHAR_TO_UTF8(Case.Mesh);
		EXPECT_EQ(Build.Warnings, Case.Warning ? TArray<FString>({Case.Warning}) : TArray<FString>()) << TCHAR_TO_UTF8(Case.Mesh);
		ASSERT_EQ(EmitterOf(System)->GetRenderers().Num(), 1) << TCHAR_TO_UTF8(Case.Mesh);
		EXPECT_TRUE(EmitterOf(System)->GetRenderers()[0]->GetIsEnabled()) << TCHAR_TO_UTF8(Case.Mesh);
		EXPECT_TRUE(ModuleOf<UNiagaraStatelessModule_InitializeParticle>(System)->MeshScaleDistribution.IsConstant()) << TCHAR_TO_UTF8(Case.Mesh);
		// The JSON asks for a spin of 90, which is positive, yet the rotation stays off: without a
		// mesh the spin has no effect.
		EXPECT_FALSE(ModuleOf<UNiagaraStatelessModule_MeshRotationRate>(System)->IsModuleEnabled()) << TCHAR_TO_UTF8(Case.Mesh);
		EXPECT_FALSE(ModuleOf<UNiagaraStatelessModule_InitialMeshOrientation>(System)->IsModuleEnabled()) << TCHAR_TO_UTF8(Case.Mesh);
	}
}

TEST_F(FRecipeEffectsTest, AMissingTemplateSkipsTheEffect)
{
	struct FCase
	{
		const TCHAR* Template;
		const TCHAR* Path;
	};
	// The warning names the full object path, with the template's name once for the package and
	// once more after the dot for the object. That is why the odd names appear twice in their
	// expected paths.
	const FCase Cases[] = {
		{TEXT("NoSuchTemplate"), TEXT("/Niagara/DefaultAssets/Templates/Systems/NoSuchTemplate.NoSuchTemplate")},
		// A name that would reach another folder is not loaded at all.
		{TEXT("../../../Tesku/Recipes/VFX/NS_Tesku_Other"),
			TEXT("/Niagara/DefaultAssets/Templates/Systems/../../../Tesku/Recipes/VFX/NS_Tesku_Other.../../../Tesku/Recipes/VFX/NS_Tesku_Other")},
		{TEXT("DirectionalBurstLightweight.DirectionalBurstLightweight"),
			TEXT("/Niagara/DefaultAssets/Templates/Systems/DirectionalBurstLightweight.DirectionalBurstLightweight.DirectionalBurstLightweight.DirectionalBurstLightweight")},
	};
	// An earlier effect that the hostile name points at.
	ASSERT_NE(Make(TEXT("other"), TEXT("{}")), nullptr);
	for (const FCase& Case : Cases)
	{
		Build.Warnings.Reset();
		// Clears the asset recorded for the earlier "other" effect, so that the count below covers
		// this call alone.
		Build.Assets.Reset();
		EXPECT_EQ(Make(TEXT("sparks"), FString::Printf(TEXT(R"({"template":"%s"})"), Case.Template)), nullptr) << TCHAR_TO_UTF8(Case.Template);
		EXPECT_EQ(Build.Warnings, TArray<FString>({FString::Printf(TEXT("Niagara template %s not found; sparks skipped."), Case.Path)}));
		EXPECT_EQ(Build.Assets.Num(), 0);
		// A skipped effect must leave no half-made system in memory under its asset path, where a
		// later lookup would find it.
		EXPECT_EQ(FindObject<UNiagaraSystem>(nullptr, TEXT("/Tesku/Recipes/VFX/NS_Tesku_Sparks.NS_Tesku_Sparks")), nullptr);
	}

	Build.Warnings.Reset();
	const FString Missing = TEXT("/Niagara/DefaultAssets/Templates/Systems/DirectionalBurstLightweight");
	// The template may still be in memory from the earlier effect, and loading would then find it
	// without going to the package. Unloading comes first so that marking the package as missing
	// takes effect.
	UE::Testing::UnloadPackages();
	UE::Testing::SetBuiltInPackageMissing(Missing, true);
	EXPECT_EQ(Make(TEXT("sparks"), TEXT("{}")), nullptr);
	// Restored before the warnings are compared, so the template is available again to later
	// tests. The check above is not fatal, so this line is reached even when that check fails.
	UE::Testing::SetBuiltInPackageMissing(Missing, false);
	EXPECT_EQ(Build.Warnings, TArray<FString>({TEXT("Niagara template ") + Missing + TEXT(".DirectionalBurstLightweight not found; sparks skipped.")}));
}

TEST_F(FRecipeEffectsTest, ATemplateWithNothingToSetIsKeptAsItIsWithAWarning)
{
	// Neither the count nor the surface colour is enough to make the template count as having
	// settings. The missing mesh is reported on its own, before the warning about the settings.
	UNiagaraSystem* System = Make(TEXT("smoke"), TEXT(R"({"template":"OmnidirectionalBurst","surface_colour":true,"count":9,"mesh":"Chunk"})"));
	ASSERT_NE(System, nullptr);
	EXPECT_EQ(System->GetPathName(), TEXT("/Tesku/Recipes/VFX/NS_Tesku_Smoke.NS_Tesku_Smoke"));
	EXPECT_EQ(Build.Warnings, TArray<FString>({TEXT("smoke: debris mesh Chunk missing; it stays a sprite effect."),
		TEXT("NS_Tesku_Smoke: no stateless module settings found in OmnidirectionalBurst; it plays as the template does.")}));
	// Saved all the same, unchanged but for its flags.
	EXPECT_EQ(Build.Assets, TArray<UObject*>({System}));
	EXPECT_TRUE(System->HasAllFlags(RF_Public | RF_Standalone | RF_Transactional));
	EXPECT_EQ(System->GetExposedParameters().Num(), 0);
	ASSERT_EQ(System->GetEmitterHandles().Num(), 1);
	const UNiagaraEmitter* Emitter = System->GetEmitterHandles()[0].GetInstance();
	ASSERT_NE(Emitter, nullptr);
	// The emitter belongs to the copy, so the duplicate does not share it with the template.
	EXPECT_EQ(Emitter->GetOuter(), System);
	// The copy is compiled even though nothing was set, with the same request and wait as any
	// other effect.
	EXPECT_EQ(FNiagaraTesting::GetCompiles().Num(), 2);
}

TEST_F(FRecipeEffectsTest, OnlyPropertiesOfTheNamedDistributionTypeCount)
{
	// Modules matched by their class names without the properties, or with another type, a drag
	// module that stays off and a spawn count: nothing counts, and nothing is changed.
	FNiagaraTesting::AddTemplate(TEXT("OddModulesForTests"), [](UNiagaraSystem& System) {
		UNiagaraStatelessEmitter* Emitter = FNiagaraTesting::AddStatelessEmitter(System, TEXT("Odd"), 4);
		FNiagaraTesting::AddModule<UTeskuTestModule_InitializeParticle>(*Emitter);
		FNiagaraTesting::AddModule<UTeskuTestModule_GravityForce>(*Emitter, false);
		FNiagaraTesting::AddModule<UNiagaraStatelessModule_Drag>(*Emitter, false);
	});
	UNiagaraSystem* System = Make(TEXT("haze"), TEXT(R"({"template":"OddModulesForTests","count":9,"surface_colour":true})"));
	ASSERT_NE(System, nullptr);
	EXPECT_EQ(Build.Warnings, TArray<FString>({TEXT("NS_Tesku_Haze: no stateless module settings found in OddModulesForTests; it plays as the template does.")}));
	// The amount of 4 from the template survives although the JSON asks for 9, because no module
	// setting was applied.
	EXPECT_EQ(EmitterOf(System)->SpawnInfos[0].Amount.Min, 4);
	EXPECT_EQ(System->GetExposedParameters().Num(), 0);
	const auto* Gravity = ModuleOf<UTeskuTestModule_GravityForce>(System);
	ASSERT_NE(Gravity, nullptr);
	EXPECT_FLOAT_EQ(Gravity->GravityDistribution.Min, 3.0f);
	EXPECT_FALSE(Gravity->IsModuleEnabled());

	// One setting that counts makes the rest apply too.
	Build.Warnings.Reset();
	// A drag of 1 gives 0.8 to 1.2 and is the one setting that counts. The same count of 9 that
	// was ignored above now replaces the 4, while the float gravity is still not touched.
	System = Make(TEXT("haze"), TEXT(R"({"template":"OddModulesForTests","drag":1,"count":9})"));
	EXPECT_EQ(Build.Warnings.Num(), 0);
	EXPECT_TRUE(ModuleOf<UNiagaraStatelessModule_Drag>(System)->IsModuleEnabled());
	ExpectRange(ModuleOf<UNiagaraStatelessModule_Drag>(System)->DragDistribution, 0.8f, 1.2f);
	EXPECT_EQ(EmitterOf(System)->SpawnInfos[0].Amount.Min, 9);
	EXPECT_FLOAT_EQ(ModuleOf<UTeskuTestModule_GravityForce>(System)->GravityDistribution.Min, 3.0f);
}

TEST_F(FRecipeEffectsTest, ACopyThatCannotBeMadeIsSkipped)
{
	// Without the plug-in's content mount no package can be made for the copy.
	FPackageName::UnRegisterMountPoint(TEXT("/Tesku/"), PluginContentDir());
	// Not a fatal check, so the mount point is registered again below even if this fails. Later
	// tests need it to make their packages.
	EXPECT_EQ(Make(TEXT("sparks"), TEXT("{}")), nullptr);
	FPackageName::RegisterMountPoint(TEXT("/Tesku/"), PluginContentDir());
	EXPECT_EQ(Build.Warnings, TArray<FString>({TEXT("Could not duplicate /Niagara/DefaultAssets/Templates/Systems/DirectionalBurstLightweight.DirectionalBurstLightweight for sparks.")}));
	EXPECT_EQ(Build.Assets.Num(), 0);
}

TEST_F(FRecipeEffectsTest, EffectNamesBecomeAssetNamesInsideTheEffectsFolder)
{
	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* Path;
	};
	// The first letter is made a capital and the rest keeps its case. Characters that do not fit
	// an asset name become underscores one for one: "../../" turns into six, which with the one
	// that ends NS_Tesku_ makes seven in a row, and the asset stays in the effects folder.
	const FCase Cases[] = {
		{TEXT("sparks"), TEXT("/Tesku/Recipes/VFX/NS_Tesku_Sparks.NS_Tesku_Sparks")},
		{TEXT("Metal_hit"), TEXT("/Tesku/Recipes/VFX/NS_Tesku_Metal_hit.NS_Tesku_Metal_hit")},
		{TEXT("../../Game/evil name"), TEXT("/Tesku/Recipes/VFX/NS_Tesku_______Game_evil_name.NS_Tesku_______Game_evil_name")},
	};
	for (const FCase& Case : Cases)
	{
		UNiagaraSystem* System = Make(Case.Name, TEXT("{}"));
		ASSERT_NE(System, nullptr) << TCHAR_TO_UTF8(Case.Name);
		EXPECT_EQ(System->GetPathName(), Case.Path);
	}
	EXPECT_EQ(Build.Warnings.Num(), 0);

	Build.Assets.Reset();
	// A name of nothing but spaces leaves no usable asset name, so the effect is skipped with one
	// warning and nothing is recorded for saving.
	EXPECT_EQ(Make(TEXT("  "), TEXT("{}")), nullptr);
	EXPECT_EQ(Build.Warnings.Num(), 1);
	EXPECT_EQ(Build.Assets.Num(), 0);
}

TEST_F(FRecipeEffectsTest, ASecondEffectOfTheSameNameReplacesTheFirst)
{
	// The names differ only in the case of the first letter and both become NS_Tesku_Sparks, so
	// the second call has to replace the asset that the first one made.
	UNiagaraSystem* First = Make(TEXT("sparks"), TEXT(R"({"cone":10})"));
	UNiagaraSystem* Second = Make(TEXT("Sparks"), TEXT(R"({"cone":20})"));
	ASSERT_NE(First, nullptr);
	ASSERT_NE(Second, nullptr);
	EXPECT_NE(First, Second);
	// IsValid is false for an object marked as garbage, which is how the replaced system ends up.
	// A pointer kept from an earlier build of the same name must therefore not be used as a live
	// asset.
	EXPECT_FALSE(IsValid(First));
	// The asset path has to lead to the new system, and the cone of 20 below shows that it carries
	// the second effect's values.
	EXPECT_EQ(LoadObject<UNiagaraSystem>(nullptr, TEXT("/Tesku/Recipes/VFX/NS_Tesku_Sparks.NS_Tesku_Sparks")), Second);
	EXPECT_FLOAT_EQ(ModuleOf<UNiagaraStatelessModule_AddVelocity>(Second)->ConeAngle, 20.0f);
}
