// Test seam: the effects spawned, with the flags they were spawned with; the compiles asked for;
// template systems of the tests' own; and the building blocks the built-in templates use.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"
#include "UObject/WeakObjectPtrTemplates.h"

class UNiagaraComponent;
class UNiagaraEmitter;
class UNiagaraRendererProperties;
class UNiagaraStatelessEmitter;
class UNiagaraStatelessModule;
class UNiagaraSystem;
class UClass;
class UWorld;
enum class ENCPoolMethod : uint8;

struct NIAGARA_API FNiagaraTesting
{
	struct FSpawn
	{
		TWeakObjectPtr<UNiagaraComponent> Component;
		TWeakObjectPtr<UWorld> World;
		UNiagaraSystem* System = nullptr;
		FVector Location = FVector::ZeroVector;
		FRotator Rotation = FRotator::ZeroRotator;
		FVector Scale = FVector::OneVector;
		bool bAutoDestroy = false;
		bool bAutoActivate = false;
		ENCPoolMethod Pooling;
		bool bPreCullCheck = false;
	};

	/** One compile request or wait of a system. */
	struct FCompile
	{
		TWeakObjectPtr<UNiagaraSystem> System;
		/** The system's path name when it was asked. */
		FString SystemPath;
		bool bWait = false;
		bool bForce = false;
		bool bIncludingGPUShaders = false;
		bool bShowProgress = false;
	};

	/** Every spawn since the last Reset, oldest first. */
	static const TArray<FSpawn>& GetSpawns();
	/** Every compile request and wait since the last Reset, oldest first. */
	static const TArray<FCompile>& GetCompiles();
	static void Reset();

	/** "/Niagara/DefaultAssets/Templates/Systems/<Name>.<Name>". */
	static FString TemplatePath(const FString& Name);
	/** Adds (or replaces) a read-only template system: Build fills the new system when its package is first loaded. */
	static void AddTemplate(const FString& Name, TFunction<void(UNiagaraSystem& System)> Build);

	/** A lightweight emitter inside the system, with one burst of Amount, listed in its handles. */
	static UNiagaraStatelessEmitter* AddStatelessEmitter(UNiagaraSystem& System, const TCHAR* Name, int32 Amount = 10);
	/** A fully simulated emitter inside the system, listed in its handles. */
	static UNiagaraEmitter* AddStandardEmitter(UNiagaraSystem& System, const TCHAR* Name);
	/** A module of the class inside the emitter, appended to its modules. */
	static UNiagaraStatelessModule* AddModule(UNiagaraStatelessEmitter& Emitter, UClass* ModuleClass, bool bEnabled = true);
	template <class TModule>
	static TModule* AddModule(UNiagaraStatelessEmitter& Emitter, bool bEnabled = true)
	{
		return static_cast<TModule*>(AddModule(Emitter, TModule::StaticClass(), bEnabled));
	}
	/** A sprite renderer inside the emitter, appended to its renderers. */
	static UNiagaraRendererProperties* AddSpriteRenderer(UNiagaraStatelessEmitter& Emitter);
};
