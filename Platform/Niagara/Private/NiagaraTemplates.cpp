// The engine's template systems under /Niagara/DefaultAssets/Templates/Systems, a read-only
// in-memory root made by code when each package is first loaded, and the test seam's records.
#include "NiagaraEmitter.h"
#include "NiagaraEmitterHandle.h"
#include "NiagaraSpriteRendererProperties.h"
#include "NiagaraSystem.h"
#include "NiagaraSystemTestingRecord.h"
#include "Stateless/Modules/NiagaraStatelessModule_AddVelocity.h"
#include "Stateless/Modules/NiagaraStatelessModule_Drag.h"
#include "Stateless/Modules/NiagaraStatelessModule_GravityForce.h"
#include "Stateless/Modules/NiagaraStatelessModule_InitialMeshOrientation.h"
#include "Stateless/Modules/NiagaraStatelessModule_InitializeParticle.h"
#include "Stateless/Modules/NiagaraStatelessModule_MeshRotationRate.h"
#include "Stateless/Modules/NiagaraStatelessModule_ScaleColor.h"
#include "Stateless/NiagaraStatelessEmitter.h"
#include "Testing/NiagaraTesting.h"
#include "UObject/BuiltInPackages.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// Shared by registration and TemplatePath, so the folder a template is registered in and the
	// path handed out for it cannot drift apart.
	const TCHAR* const TemplateFolder = TEXT("/Niagara/DefaultAssets/Templates/Systems");

	// A function-local static, built on first use, so the list exists even if something asks for
	// it during static initialisation.
	TArray<FNiagaraTesting::FCompile>& Compiles()
	{
		static TArray<FNiagaraTesting::FCompile> Records;
		return Records;
	}

	// Only registers a callback; no system exists until the package is loaded. Name and Build are
	// captured by value because the callback outlives this call.
	void RegisterTemplate(const FString& Name, TFunction<void(UNiagaraSystem& System)> Build)
	{
		UE::CoreUObject::RegisterBuiltInPackage(FString(TemplateFolder) / Name, [Name, Build = MoveTemp(Build)](UPackage& Package) {
			// The system takes the package's own short name, which TemplatePath relies on when it
			// writes the name twice.
			UNiagaraSystem* System = NewObject<UNiagaraSystem>(&Package, FName(*Name), RF_Public | RF_Standalone);
			// An empty Build is allowed and leaves a system without emitters or parameters.
			if (Build) { Build(*System); }
		});
	}

	/** A directional burst of sprites: colour, lifetime and size at spawn, a cone of velocity and gravity; drag, colour over life and the mesh modules are there but off. */
	void BuildDirectionalBurst(UNiagaraSystem& System)
	{
		// The emitter and its handle are already on the system when this returns; the 20 is the
		// constant amount of its single spawn entry.
		UNiagaraStatelessEmitter* Emitter = FNiagaraTesting::AddStatelessEmitter(System, TEXT("DirectionalBurst"), 20);
		auto* Init = FNiagaraTesting::AddModule<UNiagaraStatelessModule_InitializeParticle>(*Emitter);
		Init->LifetimeDistribution.SetRange(1.0f, 1.5f);
		Init->SpriteSizeDistribution.SetConstant(FVector2f(8.0f, 8.0f));
		auto* Velocity = FNiagaraTesting::AddModule<UNiagaraStatelessModule_AddVelocity>(*Emitter);
		Velocity->ConeVelocityDistribution.SetRange(300.0f, 500.0f);
		Velocity->ConeAngle = 25.0f;
		// The false adds the module switched off, so it is on the emitter with its default values,
		// ready to be enabled.
		FNiagaraTesting::AddModule<UNiagaraStatelessModule_Drag>(*Emitter, false);
		FNiagaraTesting::AddModule<UNiagaraStatelessModule_ScaleColor>(*Emitter, false);
		FNiagaraTesting::AddModule<UNiagaraStatelessModule_MeshRotationRate>(*Emitter, false);
		FNiagaraTesting::AddModule<UNiagaraStatelessModule_InitialMeshOrientation>(*Emitter, false);
		auto* Gravity = FNiagaraTesting::AddModule<UNiagaraStatelessModule_GravityForce>(*Emitter);
		// Replaces the module's default of -980 on Z with a weaker pull of -500.
		Gravity->GravityDistribution.SetConstant(FVector3f(0.0f, 0.0f, -500.0f));
		FNiagaraTesting::AddSpriteRenderer(*Emitter);
	}

	/** A burst in every direction from a fully simulated emitter: nothing lightweight to edit. */
	void BuildOmnidirectionalBurst(UNiagaraSystem& System)
	{
		// This emitter is a UNiagaraEmitter, which AddSpriteRenderer does not accept, so the
		// renderer is created and added by hand below, with the emitter as its outer.
		UNiagaraEmitter* Emitter = FNiagaraTesting::AddStandardEmitter(System, TEXT("OmnidirectionalBurst"));
		Emitter->RendererProperties.Add(NewObject<UNiagaraSpriteRendererProperties>(Emitter, NAME_None, RF_Transactional));
	}

	// Its constructor does the registering, and the one constant instance below runs it during
	// static initialisation, with no explicit call needed.
	struct FRegistration
	{
		FRegistration()
		{
			// The root is registered before the packages whose paths lie under it.
			UE::CoreUObject::RegisterBuiltInRoot(TEXT("/Niagara/"));
			RegisterTemplate(TEXT("DirectionalBurstLightweight"), &BuildDirectionalBurst);
			RegisterTemplate(TEXT("OmnidirectionalBurst"), &BuildOmnidirectionalBurst);
		}
	};
	const FRegistration Registration;
}

namespace UE::Niagara::Private
{
	// Fills in what requests and waits have in common; the caller sets the rest through the
	// returned reference. That reference points into the array, so finish with it before the next
	// record is added, which may move the elements.
	FNiagaraTesting::FCompile& RecordCompile(UNiagaraSystem& System)
	{
		FNiagaraTesting::FCompile& Record = Compiles().AddDefaulted_GetRef();
		Record.System = &System;
		// The path is stored as text beside the pointer, so it can be read without touching the
		// system.
		Record.SystemPath = System.GetPathName();
		return Record;
	}

	void ResetCompiles()
	{
		// Empties the list that GetCompiles exposes, so references to earlier records must not be
		// used afterwards.
		Compiles().Reset();
	}
}

// Returns the live list, not a snapshot: later requests and waits show up in it, and ResetCompiles
// empties it.
const TArray<FNiagaraTesting::FCompile>& FNiagaraTesting::GetCompiles()
{
	return Compiles();
}

// Builds an object path, package then object: "OmnidirectionalBurst" gives
// "/Niagara/DefaultAssets/Templates/Systems/OmnidirectionalBurst.OmnidirectionalBurst".
FString FNiagaraTesting::TemplatePath(const FString& Name)
{
	return FString::Printf(TEXT("%s/%s.%s"), TemplateFolder, *Name, *Name);
}

// Takes the same route as the two built-in templates, so Build runs when the package is loaded,
// not here. Whatever it captures must still be valid then.
void FNiagaraTesting::AddTemplate(const FString& Name, TFunction<void(UNiagaraSystem& System)> Build)
{
	RegisterTemplate(Name, MoveTemp(Build));
}

// Creates the emitter inside the system and then a handle pointing to it; without the handle the
// system's emitter list would not show it.
UNiagaraStatelessEmitter* FNiagaraTesting::AddStatelessEmitter(UNiagaraSystem& System, const TCHAR* Name, int32 Amount)
{
	UNiagaraStatelessEmitter* Emitter = NewObject<UNiagaraStatelessEmitter>(&System, FName(Name), RF_Transactional);
	// A single spawn entry with a constant amount; its other settings keep their defaults.
	FNiagaraStatelessSpawnInfo& Spawn = Emitter->SpawnInfos.AddDefaulted_GetRef();
	Spawn.Amount.SetConstant(Amount);
	FNiagaraEmitterHandle& Handle = System.GetEmitterHandles().AddDefaulted_GetRef();
	Handle.Name = FName(Name);
	// A new handle starts as Standard, so the mode has to be set together with the stateless
	// pointer.
	Handle.EmitterMode = ENiagaraEmitterMode::Stateless;
	Handle.StatelessEmitter = Emitter;
	return Emitter;
}

// The counterpart of AddStatelessEmitter: it fills Instance instead of StatelessEmitter and adds
// no spawn entry or renderer.
UNiagaraEmitter* FNiagaraTesting::AddStandardEmitter(UNiagaraSystem& System, const TCHAR* Name)
{
	UNiagaraEmitter* Emitter = NewObject<UNiagaraEmitter>(&System, FName(Name), RF_Transactional);
	FNiagaraEmitterHandle& Handle = System.GetEmitterHandles().AddDefaulted_GetRef();
	Handle.Name = FName(Name);
	Handle.EmitterMode = ENiagaraEmitterMode::Standard;
	Handle.Instance = Emitter;
	return Emitter;
}

// The class is chosen at run time, and modules are kept in the order they were added. The enabled
// state is set before the module joins the list.
UNiagaraStatelessModule* FNiagaraTesting::AddModule(UNiagaraStatelessEmitter& Emitter, UClass* ModuleClass, bool bEnabled)
{
	UNiagaraStatelessModule* Module = NewObject<UNiagaraStatelessModule>(&Emitter, ModuleClass, NAME_None, RF_Transactional);
	// A failed creation leaves the emitter unchanged, so the list never gains a null entry here.
	if (!Module) { return nullptr; }
	Module->SetIsModuleEnabled(bEnabled);
	Emitter.Modules.Add(Module);
	return Module;
}

// The renderer has the emitter as its outer and is appended, so calling this twice gives the
// emitter two sprite renderers.
UNiagaraRendererProperties* FNiagaraTesting::AddSpriteRenderer(UNiagaraStatelessEmitter& Emitter)
{
	UNiagaraSpriteRendererProperties* Renderer = NewObject<UNiagaraSpriteRendererProperties>(&Emitter, NAME_None, RF_Transactional);
	Emitter.RendererProperties.Add(Renderer);
	return Renderer;
}
