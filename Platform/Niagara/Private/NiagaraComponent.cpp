/*
 * Registers the Niagara module and two of its classes, stores colour overrides on components, and
 * spawns components into a world. Each successful spawn also appends its arguments to one
 * process-wide list, which tests read through FNiagaraTesting and clear with Reset. The list keeps
 * growing across worlds until then.
 */
#include "NiagaraComponent.h"

#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "Modules/ModuleManager.h"
#include "NiagaraFunctionLibrary.h"
#include "NiagaraSystem.h"
#include "NiagaraSystemTestingRecord.h"
#include "NiagaraTypes.h"
#include "Testing/NiagaraTesting.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, Niagara)

IMPLEMENT_CLASS(UNiagaraComponent)
IMPLEMENT_CLASS(UNiagaraFunctionLibrary)

namespace
{
	TArray<FNiagaraTesting::FSpawn>& NiagaraSpawns()
	{
		// Built on first use, so it does not depend on the initialisation order of other statics.
		static TArray<FNiagaraTesting::FSpawn> Spawns;
		return Spawns;
	}
}

const TArray<FNiagaraTesting::FSpawn>& FNiagaraTesting::GetSpawns()
{
	// This is the live list, not a snapshot: later spawns and Reset change it, and growth can move
	// its elements.
	return NiagaraSpawns();
}

void FNiagaraTesting::Reset()
{
	NiagaraSpawns().Reset();
	UE::Niagara::Private::ResetCompiles();
}

void UNiagaraComponent::SetVariableLinearColor(FName InVariableName, const FLinearColor& InValue)
{
	const FNiagaraVariableBase Wanted(FNiagaraTypeDefinition::GetColorDef(), InVariableName);
	// The asset must already be set and expose a colour parameter of this name; otherwise the
	// value is dropped silently.
	if (Asset && Asset->GetExposedParameters().FindParameter(Wanted)) { ColourParameters.Add(InVariableName, InValue); }
}

bool UNiagaraComponent::GetVariableLinearColor(FName InVariableName, FLinearColor& OutValue) const
{
	const FLinearColor* Found = ColourParameters.Find(InVariableName);
	// On failure OutValue keeps what the caller put there.
	if (!Found) { return false; }
	OutValue = *Found;
	return true;
}

UNiagaraComponent* UNiagaraFunctionLibrary::SpawnSystemAtLocation(const UObject* WorldContextObject, UNiagaraSystem* SystemTemplate, FVector Location,
	FRotator Rotation, FVector Scale, bool bAutoDestroy, bool bAutoActivate, ENCPoolMethod PoolingMethod, bool bPreCullCheck)
{
	UWorld* World = WorldContextObject ? WorldContextObject->GetWorld() : nullptr;
	AWorldSettings* Settings = World ? World->GetWorldSettings() : nullptr;
	// Without a template, or a world that has settings, nothing is created and nothing is
	// recorded.
	if (!SystemTemplate || !Settings) { return nullptr; }
	// The world settings actor is the outer, and RF_Transient keeps the component out of saved
	// packages.
	UNiagaraComponent* Component = NewObject<UNiagaraComponent>(Settings, NAME_None, RF_Transient);
	Component->SetAsset(SystemTemplate);
	Component->SetAutoDestroy(bAutoDestroy);
	Component->bAutoActivate = bAutoActivate;
	Component->SetWorldLocationAndRotation(Location, Rotation);
	Component->SetWorldScale3D(Scale);
	// Registration comes last so that the component enters the world with its asset, activation
	// flag and transform already in place.
	Component->RegisterComponentWithWorld(World);

	// The reference points into the array, so no other spawn may be added while it is being filled
	// in.
	FNiagaraTesting::FSpawn& Spawn = NiagaraSpawns().AddDefaulted_GetRef();
	Spawn.Component = Component;
	Spawn.World = World;
	Spawn.System = SystemTemplate;
	Spawn.Location = Location;
	Spawn.Rotation = Rotation;
	Spawn.Scale = Scale;
	Spawn.bAutoDestroy = bAutoDestroy;
	Spawn.bAutoActivate = bAutoActivate;
	// Pooling and pre-culling are only recorded here; neither affects how the component is
	// created.
	Spawn.Pooling = PoolingMethod;
	Spawn.bPreCullCheck = bPreCullCheck;
	return Component;
}
