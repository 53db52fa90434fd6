// Test seam: the effects worlds spawned, with the flags they were spawned with.
#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtrTemplates.h"

class UNiagaraComponent;
class UNiagaraSystem;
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

	/** Every spawn since the last Reset, oldest first. */
	static const TArray<FSpawn>& GetSpawns();
	static void Reset();
};
