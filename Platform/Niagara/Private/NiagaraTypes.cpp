/*
 * Describes parameter types by name, looks up their byte sizes, and keeps a system's user
 * parameters under names that carry the "User." prefix. A type is valid only if its name is in the
 * size table, and a variable needs a valid type before the store accepts it. Adding, removing and
 * finding all pass the name through MakeUserName first, so callers may leave the prefix out. The
 * property tables at the top list the members of each struct for reflection.
 */
#include "NiagaraTypes.h"

#include "NiagaraUserRedirectionParameterStore.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_STRUCT(FNiagaraTypeDefinition, TEXT("/Script/Niagara"),
	Struct.Property(TEXT("Name"), &ThisStruct::Name);
)
IMPLEMENT_STRUCT(FNiagaraVariableBase, TEXT("/Script/Niagara"),
	Struct.Property(TEXT("Name"), &ThisStruct::Name);
	Struct.Property(TEXT("TypeDef"), &ThisStruct::TypeDef);
)
IMPLEMENT_STRUCT(FNiagaraVariable, TEXT("/Script/Niagara"),
	Struct.Property(TEXT("Name"), &ThisStruct::Name);
	Struct.Property(TEXT("TypeDef"), &ThisStruct::TypeDef);
	Struct.Property(TEXT("VarData"), &ThisStruct::VarData);
)
IMPLEMENT_STRUCT(FNiagaraUserRedirectionParameterStore, TEXT("/Script/Niagara"),
	Struct.Property(TEXT("Parameters"), &ThisStruct::Parameters);
)

namespace
{
	// One row of the size table, pairing a type's name with the bytes one value takes.
	struct FTypeSize
	{
		const TCHAR* Name;
		int32 Size;
	};

	// The value types a parameter or a distribution's binding may have, with their sizes.
	const FTypeSize TypeSizes[] = {
		{TEXT("LinearColor"), (int32)sizeof(FLinearColor)},
		{TEXT("float"), (int32)sizeof(float)},
		{TEXT("int32"), (int32)sizeof(int32)},
		{TEXT("Vector2f"), (int32)sizeof(FVector2f)},
		{TEXT("Vector3f"), (int32)sizeof(FVector3f)},
	};

	const TCHAR* const UserNamespace = TEXT("User.");
}

// The names in these five getters must match rows of TypeSizes. A name without a row would get
// size 0, making the type invalid and its parameters refused by AddParameter.
const FNiagaraTypeDefinition& FNiagaraTypeDefinition::GetColorDef()
{
	static const FNiagaraTypeDefinition Def(FName(TEXT("LinearColor")));
	return Def;
}

const FNiagaraTypeDefinition& FNiagaraTypeDefinition::GetFloatDef()
{
	static const FNiagaraTypeDefinition Def(FName(TEXT("float")));
	return Def;
}

const FNiagaraTypeDefinition& FNiagaraTypeDefinition::GetIntDef()
{
	static const FNiagaraTypeDefinition Def(FName(TEXT("int32")));
	return Def;
}

const FNiagaraTypeDefinition& FNiagaraTypeDefinition::GetVec2Def()
{
	static const FNiagaraTypeDefinition Def(FName(TEXT("Vector2f")));
	return Def;
}

const FNiagaraTypeDefinition& FNiagaraTypeDefinition::GetVec3Def()
{
	static const FNiagaraTypeDefinition Def(FName(TEXT("Vector3f")));
	return Def;
}

// A linear search by name; "Vector3f" gives three floats, 12 bytes. An unknown or empty name falls
// through to 0, which IsValid reads as no type.
int32 FNiagaraTypeDefinition::GetSize() const
{
	for (const FTypeSize& Type : TypeSizes)
	{
		if (Name == FName(Type.Name)) { return Type.Size; }
	}
	return 0;
}

FName FNiagaraUserRedirectionParameterStore::MakeUserName(FName Name)
{
	const FString Text = Name.ToString();
	// "SurfaceColour" becomes "User.SurfaceColour", while "User.SurfaceColour" is returned
	// unchanged, so applying this twice is harmless. StartsWith ignores case by default, so
	// "user.SurfaceColour" is not prefixed again.
	return Text.StartsWith(UserNamespace) ? Name : FName(*(FString(UserNamespace) + Text));
}

bool FNiagaraUserRedirectionParameterStore::AddParameter(const FNiagaraVariable& Param, bool bInitialize, bool bTriggerRebind)
{
	if (!Param.IsValid()) { return false; }
	const FName UserName = MakeUserName(Param.GetName());
	// Duplicates are judged by name alone: with a float "User.Size" present, a Vector2f "Size" is
	// refused too.
	if (Parameters.ContainsByPredicate([&](const FNiagaraVariable& Existing) { return Existing.GetName() == UserName; })) { return false; }
	FNiagaraVariable& Added = Parameters.Add_GetRef(Param);
	Added.SetName(UserName);
	// Even without bInitialize, a value whose byte count does not fit the type is replaced by
	// zeros, so a stored parameter starts with a full value.
	if (bInitialize || !Added.IsDataAllocated()) { Added.AllocateData(); }
	return true;
}

// Name and type must both match; the right name with another type removes nothing and returns
// false. The value held plays no part.
bool FNiagaraUserRedirectionParameterStore::RemoveParameter(const FNiagaraVariableBase& Param)
{
	const FNiagaraVariableBase Wanted(Param.GetType(), MakeUserName(Param.GetName()));
	return Parameters.RemoveAll([&](const FNiagaraVariable& Existing) { return Existing == Wanted; }) > 0;
}

// The pointer leads into the Parameters array, so adding or removing a parameter can invalidate
// it.
const FNiagaraVariable* FNiagaraUserRedirectionParameterStore::FindParameter(const FNiagaraVariableBase& Param) const
{
	const FNiagaraVariableBase Wanted(Param.GetType(), MakeUserName(Param.GetName()));
	return Parameters.FindByPredicate([&](const FNiagaraVariable& Existing) { return Existing == Wanted; });
}

FNiagaraVariable* FNiagaraUserRedirectionParameterStore::FindMutable(const FNiagaraVariableBase& Param)
{
	// Casting away const is sound because this method is itself non-const, so the array may be
	// modified.
	return const_cast<FNiagaraVariable*>(FindParameter(Param));
}
