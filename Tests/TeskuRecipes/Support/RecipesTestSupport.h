// The fixture of the recipes suite: a project of its own, an engine, seeded draws, empty
// recorders, fresh settings, and small assets: sounds, effects, decal materials, profiles and
// meshes with their records, placed in a ticking game world.
#pragma once

#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/OutputDeviceRedirector.h"
#include "UObject/Package.h"
#include "NiagaraSystem.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "Sound/SoundConcurrency.h"
#include "Sound/SoundWave.h"
#include "TempFolder.h"
#include "TeskuAssetUserData.h"
#include "TeskuImpactListener.h"
#include "TeskuImpactProfile.h"
#include "TeskuImpactTypes.h"

namespace RecipesTestSupport
{
	/** A new public asset of the class in its own package under the folder. */
	template <class T>
	T* NewAsset(const FString& Folder, const TCHAR* Name)
	{
		return NewObject<T>(CreatePackage(*(Folder / Name)), FName(Name), RF_Public | RF_Standalone);
	}
}

/** The recipes' log lines (category LogTeskuRecipes) written while it lives, with their verbosity. */
class FRecipesLogCapture : public FOutputDevice
{
public:
	FRecipesLogCapture() { GLog->AddOutputDevice(this); }
	~FRecipesLogCapture() override { GLog->RemoveOutputDevice(this); }
	void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override
	{
		if (Category == FName(TEXT("LogTeskuRecipes"))) { Lines.Add(TPair<ELogVerbosity::Type, FString>(Verbosity, FString(V))); }
	}
	/** The lines of the verbosity, in order. */
	TArray<FString> Of(ELogVerbosity::Type Verbosity) const
	{
		TArray<FString> Found;
		for (const TPair<ELogVerbosity::Type, FString>& Line : Lines)
		{
			if (Line.Key == Verbosity) { Found.Add(Line.Value); }
		}
		return Found;
	}

	TArray<TPair<ELogVerbosity::Type, FString>> Lines;
};

/** The order listeners heard an event in, shared by the test's listeners. */
TArray<FString>& RecipesHeard();

/** A placed mesh that listens to the impacts it takes part in. */
UCLASS()
class ARecipesListenerActor : public AStaticMeshActor, public ITeskuImpactListener
{
	GENERATED_BODY()
	DECLARE_CLASS(ARecipesListenerActor, AStaticMeshActor, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipesTests"), )

public:
	explicit ARecipesListenerActor(const FObjectInitializer& Initializer) : AStaticMeshActor(Initializer) {}
	void OnTeskuImpact_Implementation(const FTeskuImpactEvent& Event) override { RecipesHeard().Add(GetName()); }
};

/** A Blueprint-like object bound to a subsystem's OnImpact. */
UCLASS()
class URecipesBlueprintListener : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(URecipesBlueprintListener, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipesTests"), )

public:
	explicit URecipesBlueprintListener(const FObjectInitializer& Initializer) : UObject(Initializer) {}
	void Heard(const FTeskuImpactEvent& Event) { RecipesHeard().Add(TEXT("blueprint")); }
};

class FRecipesTest : public testing::Test
{
protected:
	void SetUp() override;
	void TearDown() override;

	/** A ticking game world with play begun; destroyed after the test. */
	UWorld* NewGameWorld();
	/** Ticks the world in steps of at most 1/60 s for the seconds given. */
	static void Advance(UWorld* World, double Seconds);

	static USoundWave* NewSound(const TCHAR* Name, float Duration = 0.5f, bool bLooping = false);
	static USoundConcurrency* NewConcurrency(const TCHAR* Name);
	/** An effect exposing "SurfaceColour" unless told otherwise. */
	static UNiagaraSystem* NewEffect(const TCHAR* Name, bool bSurfaceColour = true);
	/** A material instance with the vector parameters given (and the physical material, when one is). */
	static UMaterialInstanceConstant* NewMaterial(const TCHAR* Name, const TArray<TPair<FName, FLinearColor>>& Colours = {}, UPhysicalMaterial* Physical = nullptr);
	static UPhysicalMaterial* NewPhysicalMaterial(const TCHAR* Name, EPhysicalSurface Surface);
	static UTeskuImpactProfile* NewProfile(const TCHAR* Name, const TArray<FTeskuImpactEffect>& Rows, const FTeskuImpactEffect& Default = FTeskuImpactEffect());
	static FTeskuImpactEffect Row(const TCHAR* Name, const TArray<FName>& Classes, const TArray<EPhysicalSurface>& Surfaces = {});
	static FTeskuMaterialInfo Material(const TCHAR* Class, const TCHAR* Substrate = TEXT(""), const TCHAR* Finish = TEXT(""));
	static FTeskuSlotMaterial SlotEntry(const TCHAR* Slot, int32 MaterialIndex);

	/** A 100 cm box mesh with one slot and simple box collision. */
	static UStaticMesh* NewBoxMesh(const TCHAR* Name);
	/** Two floor quads side by side at z 0, x 0..100 in "brass_base" and x 200..300 in "glass_shade". */
	static UStaticMesh* NewLampMesh(const TCHAR* Name);
	/** A wall quad at y 0 facing -Y over x and z 0..100, one slot "panel", V 0 at the top; keeps UVs for hits. */
	static UStaticMesh* NewPanelMesh(const TCHAR* Name);
	static UTeskuAssetUserData* AddRecord(UStaticMesh* Mesh, const TArray<FTeskuMaterialInfo>& Materials, const TArray<FTeskuSlotMaterial>& Slots = {});
	/** The mesh placed in the world at the location; movable when asked. */
	static AStaticMeshActor* Place(UWorld* World, UStaticMesh* Mesh, const FVector& Location, bool bMovable = false);
	static ARecipesListenerActor* PlaceListener(UWorld* World, UStaticMesh* Mesh, const FVector& Location, bool bMovable = false);
	/** A component of the class added to the actor as an instance component and registered (begun when the actor plays). */
	template <class T>
	static T* AddComponent(AActor* Actor)
	{
		T* Component = NewObject<T>(Actor);
		Actor->AddInstanceComponent(Component);
		Component->RegisterComponent();
		return Component;
	}
	/** A 20 m square floor whose top is at z 0 (a scaled box mesh with the record given). */
	static AStaticMeshActor* PlaceFloor(UWorld* World, const TCHAR* Name, const TArray<FTeskuMaterialInfo>& Materials);
	/** A complex trace made with MakeTraceParams; fails the test when nothing is hit. */
	static FHitResult Trace(UWorld* World, const FVector& Start, const FVector& End);

	FTempFolder Project;
	TArray<UWorld*> Worlds;
	/** Where /Tesku was mounted before the test (the plug-in's content, which may hold built recipes), restored after it. */
	FString PluginContent;
};

/** FVector2D and FLinearColor checks within a tolerance. */
inline testing::AssertionResult NearColour(const FLinearColor& Actual, const FLinearColor& Expected, float Tolerance = 1e-4f)
{
	if (Actual.Equals(Expected, Tolerance)) { return testing::AssertionSuccess(); }
	return testing::AssertionFailure() << "(" << Actual.R << ", " << Actual.G << ", " << Actual.B << ", " << Actual.A << ") vs (" << Expected.R << ", " << Expected.G
									   << ", " << Expected.B << ", " << Expected.A << ")";
}
