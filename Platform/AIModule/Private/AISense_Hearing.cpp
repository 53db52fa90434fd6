/*
 * Keeps the noises reported to AI hearing in one process-wide list, oldest first, which tests read
 * back and clear. Reporting only appends to that list; no listener is told here.
 */
#include "Perception/AISense_Hearing.h"

#include "Engine/World.h"
#include "Modules/ModuleManager.h"
#include "Testing/AINoiseTesting.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, AIModule)

IMPLEMENT_CLASS(UAISense_Hearing)

namespace
{
	TArray<FAINoiseTesting::FNoise>& ReportedNoises()
	{
		static TArray<FAINoiseTesting::FNoise> Noises;
		return Noises;
	}
}

const TArray<FAINoiseTesting::FNoise>& FAINoiseTesting::GetNoises()
{
	// The live list, not a copy: later reports and Reset change what the caller sees.
	return ReportedNoises();
}

void FAINoiseTesting::Reset()
{
	ReportedNoises().Reset();
}

void UAISense_Hearing::ReportNoiseEvent(UObject* WorldContextObject, FVector NoiseLocation, float Loudness, AActor* Instigator, float MaxRange, FName Tag)
{
	UWorld* World = WorldContextObject ? WorldContextObject->GetWorld() : nullptr;
	// Without a world the noise is dropped unrecorded.
	if (!World) { return; }
	ReportedNoises().Add({World, NoiseLocation, Loudness, Instigator, MaxRange, Tag});
}
