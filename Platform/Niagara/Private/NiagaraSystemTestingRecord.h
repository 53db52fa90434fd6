// The records behind the test seam, kept by the module.
#pragma once

#include "CoreMinimal.h"
#include "Testing/NiagaraTesting.h"

class UNiagaraSystem;

namespace UE::Niagara::Private
{
	/** A new record of a compile request or wait of the system, appended to the seam's list. */
	FNiagaraTesting::FCompile& RecordCompile(UNiagaraSystem& System);
	void ResetCompiles();
}
