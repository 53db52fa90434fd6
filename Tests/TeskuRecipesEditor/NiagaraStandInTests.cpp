// The headless effects model: template systems under a read-only root, deep copies that save and
// load with their emitters, modules, renderers and distributions, typed user parameters and
// recorded compiles.
#include "Engine/StaticMesh.h"
#include "Misc/PackageName.h"
#include "NiagaraComponent.h"
#include "NiagaraEmitter.h"
#include "NiagaraMeshRendererProperties.h"
#include "NiagaraSpriteRendererProperties.h"
#include "NiagaraSystem.h"
#include "RecipesEditorTest.h"
#include "Stateless/Modules/NiagaraStatelessModule_AddVelocity.h"
#include "Stateless/Modules/NiagaraStatelessModule_GravityForce.h"
#include "Stateless/Modules/NiagaraStatelessModule_InitialMeshOrientation.h"
#include "Stateless/Modules/NiagaraStatelessModule_InitializeParticle.h"
#include "Stateless/Modules/NiagaraStatelessModule_ScaleColor.h"
#include "Stateless/NiagaraStatelessEmitter.h"
#include "Testing/NiagaraTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PackageTesting.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectHash.h"
#include "UObject/UnrealType.h"

namespace
{
	// The quiet load flags let a missing template come back as null without a logged warning.
	// Tests therefore check the pointer, and the ones that ask for a missing template expect null.
	UNiagaraSystem* LoadTemplate(const TCHAR* Name)
	{
		return LoadObject<UNiagaraSystem>(nullptr, *FNiagaraTesting::TemplatePath(Name), nullptr, LOAD_NoWarn | LOAD_Quiet);
	}

	// Gives null for a system without emitters instead of indexing an empty array. Only the first
	// handle is looked at, which is enough for templates with a single emitter.
	UNiagaraStatelessEmitter* FirstStatelessEmitter(const UNiagaraSystem& System)
	{
		return System.GetEmitterHandles().Num() > 0 ? System.GetEmitterHandles()[0].GetStatelessEmitter() : nullptr;
	}

	// Walks the modules in order and returns the first one the cast accepts, or null when none
	// fits. Some callers dereference the result at once, so they may only ask for a module type
	// the emitter is known to have.
	template <class TModule>
	TModule* FindModule(const UNiagaraStatelessEmitter& Emitter)
	{
		for (UNiagaraStatelessModule* Module : Emitter.GetModules())
		{
			if (TModule* Typed = Cast<TModule>(Module)) { return Typed; }
		}
		return nullptr;
	}

	// Saves the package that holds the asset and passes the outcome back as a bool, so a test can
	// expect a refusal as well as a success.
	bool SavePackageOf(UObject* Asset)
	{
		UPackage* Package = Asset->GetPackage();
		// An in-memory root has no file: the save goes by the package name.
		FString File = Package->GetName();
		FPackageName::TryConvertLongPackageNameToFilename(Package->GetName(), File, FPackageName::GetAssetPackageExtension());
		FSavePackageArgs Args;
		// Top-level objects are picked by these flags, which is why the tests put RF_Public and
		// RF_Standalone on a mesh or a copied system before saving it.
		Args.TopLevelFlags = RF_Public | RF_Standalone;
		Args.SaveFlags = SAVE_NoError;
		return UPackage::SavePackage(Package, Asset, *File, Args);
	}
}

class FNiagaraStandInTest : public FRecipesEditorTest
{
protected:
	// The recorded compiles outlive a single test. They are cleared after the base set-up so that
	// a test counting them starts from an empty list.
	void SetUp() override
	{
		FRecipesEditorTest::SetUp();
		FNiagaraTesting::Reset();
	}
};

// Pins down the template that the copy and save tests build on: its seven modules, one sprite
// renderer, one constant spawn and no user parameters. If this fails, failures in those tests
// probably follow from it.
TEST_F(FNiagaraStandInTest, TheDirectionalBurstTemplateHasTheLightweightModulesWithTheOptionalOnesOff)
{
	UNiagaraSystem* Template = LoadTemplate(TEXT("DirectionalBurstLightweight"));
	ASSERT_NE(Template, nullptr);
	EXPECT_EQ(Template->GetPathName(), TEXT("/Niagara/DefaultAssets/Templates/Systems/DirectionalBurstLightweight.DirectionalBurstLightweight"));
	ASSERT_EQ(Template->GetEmitterHandles().Num(), 1);
	EXPECT_EQ(Template->GetEmitterHandles()[0].GetEmitterMode(), ENiagaraEmitterMode::Stateless);
	const UNiagaraStatelessEmitter* Emitter = FirstStatelessEmitter(*Template);
	ASSERT_NE(Emitter, nullptr);
	EXPECT_EQ(Emitter->GetOuter(), Template);

	struct FExpected
	{
		const TCHAR* ClassName;
		bool bEnabled;
	};
	// The order counts, because the loop below compares the module at each index with the row at
	// the same index. Three modules start enabled and four start disabled.
	const FExpected Expected[] = {
		{TEXT("NiagaraStatelessModule_InitializeParticle"), true},
		{TEXT("NiagaraStatelessModule_AddVelocity"), true},
		{TEXT("NiagaraStatelessModule_Drag"), false},
		{TEXT("NiagaraStatelessModule_ScaleColor"), false},
		{TEXT("NiagaraStatelessModule_MeshRotationRate"), false},
		{TEXT("NiagaraStatelessModule_InitialMeshOrientation"), false},
		{TEXT("NiagaraStatelessModule_GravityForce"), true},
	};
	// This has to be fatal: the loop runs to the number of modules and would read past the end of
	// the table if there were more modules than rows.
	ASSERT_EQ(Emitter->GetModules().Num(), (int32)UE_ARRAY_COUNT(Expected));
	for (int32 Index = 0; Index < Emitter->GetModules().Num(); ++Index)
	{
		const UNiagaraStatelessModule* Module = Emitter->GetModules()[Index];
		ASSERT_NE(Module, nullptr);
		EXPECT_EQ(Module->GetClass()->GetName(), Expected[Index].ClassName);
		EXPECT_EQ(Module->IsModuleEnabled(), Expected[Index].bEnabled) << TCHAR_TO_UTF8(Expected[Index].ClassName);
		// Each module must be owned by its emitter, since ownership decides what a deep copy or a
		// save takes along.
		EXPECT_EQ(Module->GetOuter(), Emitter);
	}
	ASSERT_EQ(Emitter->GetRenderers().Num(), 1);
	EXPECT_TRUE(Emitter->GetRenderers()[0]->IsA<UNiagaraSpriteRendererProperties>());
	EXPECT_TRUE(Emitter->GetRenderers()[0]->GetIsEnabled());
	ASSERT_EQ(Emitter->SpawnInfos.Num(), 1);
	// A constant amount is read through Min, so the value check on the next line is only
	// meaningful once the mode is known to be constant.
	EXPECT_TRUE(Emitter->SpawnInfos[0].Amount.IsConstant());
	EXPECT_GT(Emitter->SpawnInfos[0].Amount.Min, 0);
	// With no parameters to begin with, whatever a copy exposes later was added by the test
	// itself.
	EXPECT_EQ(Template->GetExposedParameters().Num(), 0);
}

// Covers both halves of the read-only rule: the path is reported as read-only, and an actual save
// attempt through SavePackageOf fails.
TEST_F(FNiagaraStandInTest, TemplatesLieUnderAReadOnlyRootThatCannotBeSavedTo)
{
	UNiagaraSystem* Template = LoadTemplate(TEXT("DirectionalBurstLightweight"));
	ASSERT_NE(Template, nullptr);
	EXPECT_TRUE(FPackageName::IsReadOnlyPath(Template->GetPackage()->GetName()));
	// Asks about a template this test never loads, so the answer has to come from the package path
	// rather than from an object the test has in hand.
	EXPECT_TRUE(FPackageName::DoesPackageExist(TEXT("/Niagara/DefaultAssets/Templates/Systems/OmnidirectionalBurst")));
	EXPECT_FALSE(SavePackageOf(Template));
	EXPECT_FALSE(FPackageName::DoesPackageExist(TEXT("/Niagara/DefaultAssets/Templates/Systems/NoSuchTemplate")));
}

// The counterpart to the lightweight template: its emitter runs in standard mode and has an
// instance. Code that expects stateless modules finds none here.
TEST_F(FNiagaraStandInTest, TheStandardTemplateHasNoLightweightModules)
{
	UNiagaraSystem* Template = LoadTemplate(TEXT("OmnidirectionalBurst"));
	ASSERT_NE(Template, nullptr);
	ASSERT_EQ(Template->GetEmitterHandles().Num(), 1);
	EXPECT_EQ(Template->GetEmitterHandles()[0].GetEmitterMode(), ENiagaraEmitterMode::Standard);
	EXPECT_NE(Template->GetEmitterHandles()[0].GetInstance(), nullptr);
	TArray<UObject*> Inside;
	// The last argument includes nested objects, so a stateless object would be found at any depth
	// below the system and not only directly under it.
	GetObjectsWithOuter(Template, Inside, true);
	for (const UObject* Object : Inside) { EXPECT_FALSE(Object->GetClass()->GetName().StartsWith(TEXT("NiagaraStateless"))) << TCHAR_TO_UTF8(*Object->GetName()); }
}

// Checks that a template registered by a test loads by path just as a built-in one does, and that
// an unknown or hidden one gives null.
TEST_F(FNiagaraStandInTest, TestsAddTemplatesAndAMissingOneLoadsAsNothing)
{
	// The callback fills in the system that later loads under this name. The 3 passed to
	// AddStatelessEmitter is the spawn amount and comes back below as Amount.Min.
	FNiagaraTesting::AddTemplate(TEXT("GravityOnlyForTests"), [](UNiagaraSystem& System) {
		UNiagaraStatelessEmitter* Emitter = FNiagaraTesting::AddStatelessEmitter(System, TEXT("Falling"), 3);
		FNiagaraTesting::AddModule<UNiagaraStatelessModule_GravityForce>(*Emitter);
	});
	UNiagaraSystem* Added = LoadTemplate(TEXT("GravityOnlyForTests"));
	ASSERT_NE(Added, nullptr);
	const UNiagaraStatelessEmitter* Emitter = FirstStatelessEmitter(*Added);
	ASSERT_NE(Emitter, nullptr);
	// Exactly one module means AddStatelessEmitter brings none of its own; the emitter holds just
	// what the callback added.
	EXPECT_EQ(Emitter->GetModules().Num(), 1);
	EXPECT_EQ(Emitter->SpawnInfos[0].Amount.Min, 3);

	EXPECT_EQ(LoadTemplate(TEXT("NoSuchTemplate")), nullptr);
	// Hides a built-in package until the switch is set back. The check in between is an EXPECT,
	// not an ASSERT, so the restoring call is reached even when that check fails.
	UE::Testing::SetBuiltInPackageMissing(TEXT("/Niagara/DefaultAssets/Templates/Systems/OmnidirectionalBurst"), true);
	EXPECT_EQ(LoadTemplate(TEXT("OmnidirectionalBurst")), nullptr);
	UE::Testing::SetBuiltInPackageMissing(TEXT("/Niagara/DefaultAssets/Templates/Systems/OmnidirectionalBurst"), false);
	// Loading again proves that hiding the package did not destroy the template and that the
	// earlier failure was not remembered.
	EXPECT_NE(LoadTemplate(TEXT("OmnidirectionalBurst")), nullptr);
}

// Code that sets module values through reflection depends on these names and types. Renaming a
// property or changing its struct in the model breaks such code at run time, not at compile time,
// so the table keeps them fixed.
TEST_F(FNiagaraStandInTest, ModulePropertiesAreFoundByNameAndStructTypeInTheTables)
{
	struct FCase
	{
		UClass* Class;
		const TCHAR* Property;
		// Null means that only the presence of the property is checked, as for SpawnInfos, which
		// is an array and not a struct property.
		UScriptStruct* Struct;
	};
	const FCase Cases[] = {
		{UNiagaraStatelessModule_InitializeParticle::StaticClass(), TEXT("ColorDistribution"), FNiagaraDistributionColor::StaticStruct()},
		{UNiagaraStatelessModule_InitializeParticle::StaticClass(), TEXT("LifetimeDistribution"), FNiagaraDistributionRangeFloat::StaticStruct()},
		{UNiagaraStatelessModule_InitializeParticle::StaticClass(), TEXT("SpriteSizeDistribution"), FNiagaraDistributionRangeVector2::StaticStruct()},
		{UNiagaraStatelessModule_InitializeParticle::StaticClass(), TEXT("MeshScaleDistribution"), FNiagaraDistributionRangeVector3::StaticStruct()},
		{UNiagaraStatelessModule_AddVelocity::StaticClass(), TEXT("ConeVelocityDistribution"), FNiagaraDistributionRangeFloat::StaticStruct()},
		{UNiagaraStatelessModule_ScaleColor::StaticClass(), TEXT("ScaleDistribution"), FNiagaraDistributionColor::StaticStruct()},
		{UNiagaraStatelessModule_GravityForce::StaticClass(), TEXT("GravityDistribution"), FNiagaraDistributionRangeVector3::StaticStruct()},
		{UNiagaraStatelessEmitter::StaticClass(), TEXT("SpawnInfos"), nullptr},
	};
	for (const FCase& Case : Cases)
	{
		const FProperty* Property = Case.Class->FindPropertyByName(FName(Case.Property));
		ASSERT_NE(Property, nullptr) << TCHAR_TO_UTF8(Case.Property);
		if (Case.Struct)
		{
			// The cast gives null for any other kind of property, so the assertion after it checks
			// the kind before GetStruct is called.
			const FStructProperty* Struct = dynamic_cast<const FStructProperty*>(Property);
			ASSERT_NE(Struct, nullptr) << TCHAR_TO_UTF8(Case.Property);
			EXPECT_EQ(Struct->GetStruct(), Case.Struct) << TCHAR_TO_UTF8(Case.Property);
		}
	}
	// Inherited from the module base, the flag every module has.
	EXPECT_NE(dynamic_cast<const FBoolProperty*>(UNiagaraStatelessModule_AddVelocity::StaticClass()->FindPropertyByName(TEXT("bModuleEnabled"))), nullptr);
	EXPECT_NE(dynamic_cast<const FFloatProperty*>(UNiagaraStatelessModule_AddVelocity::StaticClass()->FindPropertyByName(TEXT("ConeAngle"))), nullptr);
	// The property must be an enum property; a mode exposed as a plain byte would fail this cast.
	EXPECT_NE(dynamic_cast<const FEnumProperty*>(UNiagaraStatelessModule_InitialMeshOrientation::StaticClass()->FindPropertyByName(TEXT("MeshOrientationMode"))), nullptr);
}

// Shows that duplication is deep. Ownership is checked first, then the copy is edited and the
// template is read again to see that nothing leaked back.
TEST_F(FNiagaraStandInTest, ADuplicateCopiesEveryNestedObjectAndTheTemplateStaysAsItWas)
{
	UNiagaraSystem* Template = LoadTemplate(TEXT("DirectionalBurstLightweight"));
	ASSERT_NE(Template, nullptr);
	UPackage* Package = CreatePackage(TEXT("/Tesku/Recipes/VFX/NS_Copy"));
	UNiagaraSystem* Copy = DuplicateObject<UNiagaraSystem>(Template, Package, TEXT("NS_Copy"));
	ASSERT_NE(Copy, nullptr);
	UNiagaraStatelessEmitter* Emitter = FirstStatelessEmitter(*Copy);
	ASSERT_NE(Emitter, nullptr);
	// A shallow copy would hand over the template's own emitter pointer, and any edit of the copy
	// would then change the template.
	EXPECT_NE(Emitter, FirstStatelessEmitter(*Template));
	EXPECT_EQ(Emitter->GetOuter(), Copy);
	// Modules and renderers must hang under the copied emitter. An outer that still pointed to the
	// template's emitter would show a reference that was not remapped.
	for (const UNiagaraStatelessModule* Module : Emitter->GetModules()) { EXPECT_EQ(Module->GetOuter(), Emitter); }
	for (const UNiagaraRendererProperties* Renderer : Emitter->GetRenderers()) { EXPECT_EQ(Renderer->GetOuter(), Emitter); }

	// Edits a module and a renderer, one of each nested kind. The new gravity of -1 differs from
	// the template's -500, so a shared module would be noticed below.
	FindModule<UNiagaraStatelessModule_GravityForce>(*Emitter)->GravityDistribution.SetConstant(FVector3f(0, 0, -1));
	Emitter->GetRenderers()[0]->SetIsEnabled(false);
	const UNiagaraStatelessEmitter* Original = FirstStatelessEmitter(*Template);
	EXPECT_FLOAT_EQ(FindModule<UNiagaraStatelessModule_GravityForce>(*Original)->GravityDistribution.Min.Z, -500.0f);
	EXPECT_TRUE(Original->GetRenderers()[0]->GetIsEnabled());
}

// Round trip through a save: copy the template, change one thing of each kind, save, unload, load
// and compare. The changed values differ from the template's, so defaults cannot pass for loaded
// data.
TEST_F(FNiagaraStandInTest, ASavedCopyLoadsWithItsModulesRenderersDistributionsAndParameters)
{
	UNiagaraSystem* Template = LoadTemplate(TEXT("DirectionalBurstLightweight"));
	ASSERT_NE(Template, nullptr);
	UPackage* Package = CreatePackage(TEXT("/Tesku/Recipes/VFX/NS_Saved"));
	UNiagaraSystem* Copy = DuplicateObject<UNiagaraSystem>(Template, Package, TEXT("NS_Saved"));
	// The flags are set by hand on the copy because SavePackageOf saves objects as top level by
	// them.
	Copy->SetFlags(RF_Public | RF_Standalone);
	UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(TEXT("/Tesku/Recipes/Meshes/SM_Piece")), TEXT("SM_Piece"), RF_Public | RF_Standalone);
	// The mesh lives in a package of its own, and the system stores a reference to it. It must be
	// saved too, or the reference would have nothing to load after the unload.
	ASSERT_TRUE(SavePackageOf(Mesh));

	UNiagaraStatelessEmitter* Emitter = FirstStatelessEmitter(*Copy);
	auto* Init = FindModule<UNiagaraStatelessModule_InitializeParticle>(*Emitter);
	// The distribution holds the name and type of a user parameter instead of a colour. The
	// parameter itself is added to the system further down.
	Init->ColorDistribution.SetBinding(FNiagaraVariableBase(FNiagaraTypeDefinition::GetColorDef(), TEXT("User.SurfaceColour")));
	Init->MeshScaleDistribution.SetRange(FVector3f(2, 2, 2), FVector3f(4, 4, 4), true);
	auto* Scale = FindModule<UNiagaraStatelessModule_ScaleColor>(*Emitter);
	Scale->ScaleDistribution.SetArray({FLinearColor::Red, FLinearColor::Blue});
	// This module is off in the template, so finding it enabled after the load proves that the
	// flag was saved.
	Scale->SetIsModuleEnabled(true);
	FindModule<UNiagaraStatelessModule_InitialMeshOrientation>(*Emitter)->MeshOrientationMode = ENiagaraStatelessMeshOrientation::Random;
	Emitter->SpawnInfos[0].Amount.SetConstant(12);
	// The emitter is the outer, so the renderer belongs to the same package as the copy and is
	// saved with it.
	UNiagaraMeshRendererProperties* MeshRenderer = NewObject<UNiagaraMeshRendererProperties>(Emitter, NAME_None, RF_Transactional);
	// A new mesh renderer already has one entry in Meshes, which is why index 0 can be written
	// without adding one. The loaded renderer must still have exactly one.
	MeshRenderer->Meshes[0].Mesh = Mesh;
	// Appended behind the template's sprite renderer, so it is expected at index 1 of two after
	// the load.
	Emitter->RendererProperties.Add(MeshRenderer);
	const FNiagaraVariable Colour(FNiagaraTypeDefinition::GetColorDef(), TEXT("User.SurfaceColour"));
	// The parameter must exist before its value is set, because setting an unknown one fails
	// unless adding is asked for.
	ASSERT_TRUE(Copy->GetExposedParameters().AddParameter(Colour));
	ASSERT_TRUE(Copy->GetExposedParameters().SetParameterValue(FLinearColor(0.25f, 0.5f, 0.75f, 1.0f), Colour));
	ASSERT_TRUE(SavePackageOf(Copy));
	// From here on, what is read has to come from the saved packages. The object pointers taken
	// above are not used again; only the value Colour is.
	UE::Testing::UnloadPackages();

	UNiagaraSystem* Loaded = LoadObject<UNiagaraSystem>(nullptr, TEXT("/Tesku/Recipes/VFX/NS_Saved.NS_Saved"));
	ASSERT_NE(Loaded, nullptr);
	UNiagaraStatelessEmitter* Read = FirstStatelessEmitter(*Loaded);
	ASSERT_NE(Read, nullptr);
	EXPECT_EQ(Read->GetOuter(), Loaded);
	// Disabled modules are saved as well, so the count is the template's full seven.
	ASSERT_EQ(Read->GetModules().Num(), 7);
	const auto* ReadInit = FindModule<UNiagaraStatelessModule_InitializeParticle>(*Read);
	ASSERT_NE(ReadInit, nullptr);
	EXPECT_TRUE(ReadInit->ColorDistribution.IsBinding());
	EXPECT_EQ(ReadInit->ColorDistribution.ParameterBinding.GetName(), FName(TEXT("User.SurfaceColour")));
	EXPECT_EQ(ReadInit->ColorDistribution.ParameterBinding.GetType(), FNiagaraTypeDefinition::GetColorDef());
	EXPECT_EQ(ReadInit->MeshScaleDistribution.Mode, ENiagaraDistributionMode::UniformRange);
	// The range ran from 2 to 4 on each axis, so reading Max shows that the upper end was kept
	// apart from the lower one.
	EXPECT_FLOAT_EQ(ReadInit->MeshScaleDistribution.Max.Y, 4.0f);
	const auto* ReadScale = FindModule<UNiagaraStatelessModule_ScaleColor>(*Read);
	EXPECT_TRUE(ReadScale->IsModuleEnabled());
	EXPECT_EQ(ReadScale->ScaleDistribution.Mode, ENiagaraDistributionMode::Array);
	ASSERT_EQ(ReadScale->ScaleDistribution.Values.Num(), 2);
	// Blue went in second, so finding it at index 1 checks the order of the array along with its
	// contents.
	EXPECT_EQ(ReadScale->ScaleDistribution.Values[1], FLinearColor::Blue);
	EXPECT_EQ(FindModule<UNiagaraStatelessModule_InitialMeshOrientation>(*Read)->MeshOrientationMode, ENiagaraStatelessMeshOrientation::Random);
	EXPECT_EQ(Read->SpawnInfos[0].Amount.Min, 12);
	ASSERT_EQ(Read->GetRenderers().Num(), 2);
	const auto* ReadMesh = Cast<UNiagaraMeshRendererProperties>(Read->GetRenderers()[1].Get());
	ASSERT_NE(ReadMesh, nullptr);
	ASSERT_EQ(ReadMesh->Meshes.Num(), 1);
	// Compared by path, since the mesh object is loaded anew and the pointer from before the
	// unload says nothing about it.
	EXPECT_EQ(ReadMesh->Meshes[0].Mesh.Get()->GetPathName(), TEXT("/Tesku/Recipes/Meshes/SM_Piece.SM_Piece"));
	FLinearColor Value;
	ASSERT_TRUE(Loaded->GetExposedParameters().GetParameterValue(Value, Colour));
	// Exact comparison is fine here: 0.25, 0.5, 0.75 and 1 have exact binary forms, so a faithful
	// round trip loses nothing.
	EXPECT_EQ(Value, FLinearColor(0.25f, 0.5f, 0.75f, 1.0f));
}

// The store keeps names with the User prefix and accepts them with or without it. Type is part of
// the identity: a matching name with another type is not a match.
TEST_F(FNiagaraStandInTest, UserParametersAreTypedAndFoundWithOrWithoutTheUserNamespace)
{
	FNiagaraUserRedirectionParameterStore Store;
	const FNiagaraVariable Colour(FNiagaraTypeDefinition::GetColorDef(), TEXT("SurfaceColour"));
	ASSERT_TRUE(Store.AddParameter(Colour));
	// With the prefix this is the same parameter as the one just added, so it is refused as a
	// duplicate and the count stays at one.
	EXPECT_FALSE(Store.AddParameter(FNiagaraVariable(FNiagaraTypeDefinition::GetColorDef(), TEXT("User.SurfaceColour"))));
	// A default-constructed type definition names no type, and the store refuses a parameter it
	// cannot give a size or value to.
	EXPECT_FALSE(Store.AddParameter(FNiagaraVariable(FNiagaraTypeDefinition(), TEXT("Untyped"))));
	ASSERT_EQ(Store.Num(), 1);
	EXPECT_EQ(Store.Parameters[0].GetName(), FName(TEXT("User.SurfaceColour")));

	// Starts as red so that the zeros expected below can only have been written by the store. A
	// fresh colour is zero in all four channels, alpha included.
	FLinearColor Read = FLinearColor::Red;
	ASSERT_TRUE(Store.GetParameterValue(Read, Colour));
	EXPECT_EQ(Read, FLinearColor(0, 0, 0, 0));
	EXPECT_EQ(Store.FindParameter(FNiagaraVariableBase(FNiagaraTypeDefinition::GetFloatDef(), TEXT("User.SurfaceColour"))), nullptr);
	// The value's type must fit the parameter: a float is not accepted for a colour.
	EXPECT_FALSE(Store.SetParameterValue(1.0f, Colour));
	EXPECT_FALSE(Store.SetParameterValue(FLinearColor::Green, FNiagaraVariableBase(FNiagaraTypeDefinition::GetColorDef(), TEXT("User.Other"))));
	// The last argument adds the parameter when it is missing; without it, the call above for
	// User.Other fails. It is added as Rate and found as User.Rate.
	EXPECT_TRUE(Store.SetParameterValue(2.5f, FNiagaraVariableBase(FNiagaraTypeDefinition::GetFloatDef(), TEXT("Rate")), true));
	float Rate = 0;
	EXPECT_TRUE(Store.GetParameterValue(Rate, FNiagaraVariableBase(FNiagaraTypeDefinition::GetFloatDef(), TEXT("User.Rate"))));
	EXPECT_FLOAT_EQ(Rate, 2.5f);
	EXPECT_TRUE(Store.RemoveParameter(FNiagaraVariableBase(FNiagaraTypeDefinition::GetFloatDef(), TEXT("Rate"))));
	// Only the colour is left, so neither the refused calls nor the removed rate left an entry
	// behind.
	EXPECT_EQ(Store.Num(), 1);
}

// The setters report nothing, so the effect is judged through the getter: a name that is unknown
// or has another type must be ignored and leave nothing to read.
TEST_F(FNiagaraStandInTest, AComponentTakesOnlyTheColourParametersItsSystemExposes)
{
	UNiagaraSystem* System = NewObject<UNiagaraSystem>(GetTransientPackage());
	System->GetExposedParameters().AddParameter(FNiagaraVariable(FNiagaraTypeDefinition::GetColorDef(), TEXT("User.SurfaceColour")));
	System->GetExposedParameters().AddParameter(FNiagaraVariable(FNiagaraTypeDefinition::GetFloatDef(), TEXT("User.Size")));
	UNiagaraComponent* Component = NewObject<UNiagaraComponent>(GetTransientPackage());
	Component->SetAsset(System);
	Component->SetVariableLinearColor(TEXT("SurfaceColour"), FLinearColor::Red);
	// Size is exposed as a float, so this colour must be dropped even though the name exists.
	Component->SetVariableLinearColor(TEXT("Size"), FLinearColor::Red);
	Component->SetVariableLinearColor(TEXT("Other"), FLinearColor::Red);
	FLinearColor Value;
	EXPECT_TRUE(Component->GetVariableLinearColor(TEXT("SurfaceColour"), Value));
	EXPECT_EQ(Value, FLinearColor::Red);
	EXPECT_FALSE(Component->GetVariableLinearColor(TEXT("Size"), Value));
	EXPECT_FALSE(Component->GetVariableLinearColor(TEXT("Other"), Value));
}

// Follows the state of one system from idle through pending to finished, then compares the
// recorded calls with what was asked.
TEST_F(FNiagaraStandInTest, CompileRequestsAndWaitsAreRecorded)
{
	UNiagaraSystem* System = NewObject<UNiagaraSystem>(GetTransientPackage(), TEXT("NS_Compiled"));
	EXPECT_FALSE(System->HasOutstandingCompilationRequests());
	EXPECT_TRUE(System->RequestCompile(false));
	EXPECT_TRUE(System->HasOutstandingCompilationRequests());
	// A request is still pending, so an unforced one is turned away, while the forced one after it
	// is accepted.
	EXPECT_FALSE(System->RequestCompile(false));
	EXPECT_TRUE(System->RequestCompile(true));
	// Waiting is what ends the pending state in this model; until then the request stays
	// outstanding.
	System->WaitForCompilationComplete(false, true);
	EXPECT_FALSE(System->HasOutstandingCompilationRequests());

	const TArray<FNiagaraTesting::FCompile>& Compiles = FNiagaraTesting::GetCompiles();
	// Three requests and one wait make four entries. The refused request is recorded too, at index
	// 1, which puts the forced one at index 2 and the wait at index 3.
	ASSERT_EQ(Compiles.Num(), 4);
	EXPECT_FALSE(Compiles[0].bWait);
	EXPECT_FALSE(Compiles[0].bForce);
	EXPECT_TRUE(Compiles[2].bForce);
	EXPECT_TRUE(Compiles[3].bWait);
	EXPECT_TRUE(Compiles[3].bShowProgress);
	EXPECT_FALSE(Compiles[3].bIncludingGPUShaders);
	EXPECT_EQ(Compiles[3].System.Get(), System);
	FNiagaraTesting::Reset();
	// The list is fetched anew after the reset instead of being read through the earlier
	// reference.
	EXPECT_EQ(FNiagaraTesting::GetCompiles().Num(), 0);
}
