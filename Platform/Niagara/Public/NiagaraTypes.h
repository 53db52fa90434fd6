// The value types of effect parameters, and the named, typed variables built on them.
#pragma once

#include <cstring>
#include "CoreMinimal.h"
#include "UObject/Class.h"

/** The type of a parameter: colour, float, integer, 2D or 3D vector (an empty name is no type). */
USTRUCT()
struct NIAGARA_API FNiagaraTypeDefinition
{
	GENERATED_BODY()
	DECLARE_STRUCT(FNiagaraTypeDefinition)

	FNiagaraTypeDefinition() = default;
	explicit FNiagaraTypeDefinition(FName InName) : Name(InName) {}

	static const FNiagaraTypeDefinition& GetColorDef();
	static const FNiagaraTypeDefinition& GetFloatDef();
	static const FNiagaraTypeDefinition& GetIntDef();
	static const FNiagaraTypeDefinition& GetVec2Def();
	static const FNiagaraTypeDefinition& GetVec3Def();

	FName GetFName() const { return Name; }
	bool IsValid() const { return GetSize() > 0; }
	/** Bytes of one value; 0 for no known type. */
	int32 GetSize() const;
	bool operator==(const FNiagaraTypeDefinition& Other) const { return Name == Other.Name; }
	bool operator!=(const FNiagaraTypeDefinition& Other) const { return !(*this == Other); }

	UPROPERTY()
	FName Name;
};

/** A parameter's name ("User.SurfaceColour") and type. */
USTRUCT()
struct NIAGARA_API FNiagaraVariableBase
{
	GENERATED_BODY()
	DECLARE_STRUCT(FNiagaraVariableBase)

	FNiagaraVariableBase() = default;
	FNiagaraVariableBase(const FNiagaraTypeDefinition& InType, FName InName) : Name(InName), TypeDef(InType) {}

	FName GetName() const { return Name; }
	void SetName(FName InName) { Name = InName; }
	const FNiagaraTypeDefinition& GetType() const { return TypeDef; }
	bool IsValid() const { return !Name.IsNone() && TypeDef.IsValid(); }
	/** Same name (without regard to case) and same type. */
	bool operator==(const FNiagaraVariableBase& Other) const { return Name == Other.Name && TypeDef == Other.TypeDef; }
	bool operator!=(const FNiagaraVariableBase& Other) const { return !(*this == Other); }

	UPROPERTY()
	FName Name;
	UPROPERTY()
	FNiagaraTypeDefinition TypeDef;
};

/** A variable with a value: as many bytes as its type holds once allocated. */
USTRUCT()
struct NIAGARA_API FNiagaraVariable : public FNiagaraVariableBase
{
	GENERATED_BODY()
	DECLARE_STRUCT(FNiagaraVariable)

	FNiagaraVariable() = default;
	FNiagaraVariable(const FNiagaraTypeDefinition& InType, FName InName) : FNiagaraVariableBase(InType, InName) {}

	bool IsDataAllocated() const { return VarData.Num() > 0 && VarData.Num() == TypeDef.GetSize(); }
	/** Zeroed value bytes of the type. */
	void AllocateData() { VarData.Init(0, TypeDef.GetSize()); }

	/** False, leaving the value, when T is not of the type's size. */
	template <typename T>
	bool SetValue(const T& InValue)
	{
		if ((int32)sizeof(T) != TypeDef.GetSize()) { return false; }
		VarData.SetNumUninitialized((int32)sizeof(T));
		std::memcpy(VarData.GetData(), &InValue, sizeof(T));
		return true;
	}

	/** False when no value of T's size is held. */
	template <typename T>
	bool GetValue(T& OutValue) const
	{
		if ((int32)sizeof(T) != TypeDef.GetSize() || VarData.Num() != (int32)sizeof(T)) { return false; }
		std::memcpy(&OutValue, VarData.GetData(), sizeof(T));
		return true;
	}

	UPROPERTY()
	TArray<uint8> VarData;
};
