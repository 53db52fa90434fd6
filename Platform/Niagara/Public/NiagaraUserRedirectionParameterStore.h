// FNiagaraUserRedirectionParameterStore: the user parameters a system exposes to the components
// that play it. A name without the "User." namespace finds the parameter with it.
#pragma once

#include "CoreMinimal.h"
#include "NiagaraTypes.h"

USTRUCT()
struct NIAGARA_API FNiagaraUserRedirectionParameterStore
{
	GENERATED_BODY()
	DECLARE_STRUCT(FNiagaraUserRedirectionParameterStore)

	/** Adds the parameter (its value zeroed when bInitialize, else the one it carries); false when one of that name is there already. */
	bool AddParameter(const FNiagaraVariable& Param, bool bInitialize = true, bool bTriggerRebind = true);
	bool RemoveParameter(const FNiagaraVariableBase& Param);
	/** The parameter of that name and type ("SurfaceColour" finds "User.SurfaceColour"); null when there is none. */
	const FNiagaraVariable* FindParameter(const FNiagaraVariableBase& Param) const;
	int32 Num() const { return Parameters.Num(); }
	void GetUserParameters(TArray<FNiagaraVariable>& OutParameters) const { OutParameters = Parameters; }

	/** Sets the value of an exposed parameter (added first when bAdd); false when it is not there or T does not fit its type. */
	template <typename T>
	bool SetParameterValue(const T& InValue, const FNiagaraVariableBase& Param, bool bAdd = false)
	{
		FNiagaraVariable* Found = FindMutable(Param);
		if (!Found && bAdd && AddParameter(FNiagaraVariable(Param.GetType(), Param.GetName()))) { Found = FindMutable(Param); }
		return Found && Found->SetValue(InValue);
	}

	template <typename T>
	bool GetParameterValue(T& OutValue, const FNiagaraVariableBase& Param) const
	{
		const FNiagaraVariable* Found = FindParameter(Param);
		return Found && Found->GetValue(OutValue);
	}

	/** The name a parameter is kept under: with the "User." namespace. */
	static FName MakeUserName(FName Name);

	UPROPERTY()
	TArray<FNiagaraVariable> Parameters;

private:
	FNiagaraVariable* FindMutable(const FNiagaraVariableBase& Param);
};
