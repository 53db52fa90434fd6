/*
 * Keeps one pending flag per system and notes each request and each wait as a testing record, so a
 * wait is simply what clears the flag.
 */
#include "NiagaraSystem.h"

#include "NiagaraSystemTestingRecord.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(UNiagaraSystem,
	Class.Property(TEXT("ExposedParameters"), &ThisClass::ExposedParameters, CPF_Edit);
	Class.Property(TEXT("EmitterHandles"), &ThisClass::EmitterHandles, CPF_Edit);
)

bool UNiagaraSystem::RequestCompile(bool bForce)
{
	// Read before the flag is set: a second unforced request answers false, yet still adds a
	// record.
	const bool bQueued = bForce || !bCompilePending;
	bCompilePending = true;
	FNiagaraTesting::FCompile& Record = UE::Niagara::Private::RecordCompile(*this);
	Record.bForce = bForce;
	return bQueued;
}

void UNiagaraSystem::WaitForCompilationComplete(bool bIncludingGPUShaders, bool bShowProgress)
{
	bCompilePending = false;
	FNiagaraTesting::FCompile& Record = UE::Niagara::Private::RecordCompile(*this);
	Record.bWait = true;
	Record.bIncludingGPUShaders = bIncludingGPUShaders;
	Record.bShowProgress = bShowProgress;
}
