/*
 * Edits the node graphs of materials and the parameter overrides of material instances. Linking
 * turns names into an output index and an input pointer through two private helpers, then connects
 * them; the parameter lists share one helper, and the override setters share another that builds
 * the parameter key. Missing objects give false, null, a default or no action instead of a crash.
 * The node and link functions do not call RecompileMaterial, so a caller does that after its last
 * graph edit. The only state kept here is the expression class that tests have refused.
 */
#include "MaterialEditingLibrary.h"

#include "Engine/Texture.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpression.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Templates/Casts.h"
#include "Testing/MaterialEditingTesting.h"
#include "UObject/PropertyTable.h"
#include "UObject/UObjectIterator.h"

DEFINE_LOG_CATEGORY_STATIC(LogMaterialEditingLibrary, Log, All);

IMPLEMENT_CLASS(UMaterialEditingLibrary)

namespace Tesku::Private::MaterialEditingLibrary
{
	/** The output of the name ("" or None for the first); INDEX_NONE when there is none. */
	int32 FindOutputIndex(const UMaterialExpression& Expression, const FString& OutputName)
	{
		const TArray<FExpressionOutput>& Outputs = Expression.GetOutputs();
		// An empty name means output 0 whatever that output is called; a node without outputs has
		// nothing to return.
		if (OutputName.IsEmpty()) { return Outputs.Num() > 0 ? 0 : INDEX_NONE; }
		for (int32 Index = 0; Index < Outputs.Num(); ++Index)
		{
			// An unnamed output reads as "None" here, so asking for "None" finds the first unnamed
			// output, which need not be output 0. With duplicate names the lowest index wins.
			if (Outputs[Index].OutputName.ToString() == OutputName) { return Index; }
		}
		return INDEX_NONE;
	}

	// Finds an input by name, or the first one for an empty name. The pointer leads to an input of
	// the node itself, so connecting through it changes the node; do not keep it longer than the
	// node lives.
	FExpressionInput* FindInput(UMaterialExpression& Expression, const FString& InputName)
	{
		TArray<FExpressionInput*> Inputs = Expression.GetInputs();
		if (InputName.IsEmpty()) { return Inputs.Num() > 0 ? Inputs[0] : nullptr; }
		for (int32 Index = 0; Index < Inputs.Num(); ++Index)
		{
			// Relies on GetInputName and GetInputs using the same order; otherwise the name of one
			// input would select another.
			if (Expression.GetInputName(Index).ToString() == InputName) { return Inputs[Index]; }
		}
		return nullptr;
	}

	// Common body of the four parameter listings, which differ only in the member function they
	// pass as List. The ids are collected because List demands them, and are then dropped.
	void ParameterNames(UMaterialInterface* Material, TArray<FName>& OutNames,
		void (UMaterialInterface::*List)(TArray<FMaterialParameterInfo>&, TArray<FGuid>&) const)
	{
		// Cleared before the null check, so a null material gives an empty list and not the
		// caller's old contents.
		OutNames.Reset();
		if (!Material) { return; }
		TArray<FMaterialParameterInfo> Infos;
		TArray<FGuid> Ids;
		(Material->*List)(Infos, Ids);
		for (const FMaterialParameterInfo& Info : Infos) { OutNames.Add(Info.Name); }
	}
}

namespace MaterialEditingLibraryPrivate = Tesku::Private::MaterialEditingLibrary;

namespace Tesku::Private::MaterialEditingLibrary
{
	// Null, the initial value, refuses nothing, since a null class is rejected before the
	// comparison. The match is exact: classes derived from the refused one can still be created.
	UClass* RefusedExpressionClass = nullptr;
}

// Holds one class at a time: each call replaces the previous one, and null lifts the refusal.
void UE::Testing::SetMaterialExpressionCreationRefused(UClass* ExpressionClass)
{
	Tesku::Private::MaterialEditingLibrary::RefusedExpressionClass = ExpressionClass;
}

UMaterialExpression* UMaterialEditingLibrary::CreateMaterialExpression(UMaterial* Material, TSubclassOf<UMaterialExpression> ExpressionClass, int32 NodePosX,
	int32 NodePosY)
{
	UClass* Class = ExpressionClass.Get();
	// The tests run left to right, so the class is known to be non-null before its flags are read.
	if (!Material || !Class || Class->HasAnyClassFlags(CLASS_Abstract) || Class == Tesku::Private::MaterialEditingLibrary::RefusedExpressionClass) { return nullptr; }
	// Records the material for undo before its graph changes.
	Material->Modify();
	// The material becomes the outer, NAME_None lets the engine choose a unique name, and
	// RF_Transactional lets the node take part in undo.
	UMaterialExpression* Expression = NewObject<UMaterialExpression>(Material, Class, NAME_None, RF_Transactional);
	if (!Expression) { return nullptr; }
	Expression->MaterialExpressionEditorX = NodePosX;
	Expression->MaterialExpressionEditorY = NodePosY;
	// Being the outer does not put the node into the material's expression list; this call does.
	Material->AddExpression(Expression);
	Material->MarkPackageDirty();
	return Expression;
}

bool UMaterialEditingLibrary::ConnectMaterialProperty(UMaterialExpression* FromExpression, FString FromOutputName, EMaterialProperty Property)
{
	// The material is taken from the node itself, so this function cannot link a node to another
	// material's inputs.
	UMaterial* Material = FromExpression ? FromExpression->Material : nullptr;
	FExpressionInput* Input = Material ? Material->GetExpressionInputForProperty(Property) : nullptr;
	const int32 OutputIndex = FromExpression ? MaterialEditingLibraryPrivate::FindOutputIndex(*FromExpression, FromOutputName) : INDEX_NONE;
	if (!Input || OutputIndex == INDEX_NONE)
	{
		UE_LOG(LogMaterialEditingLibrary, Warning, TEXT("Cannot connect output '%s' to the material input %d."), *FromOutputName, (int32)Property);
		return false;
	}
	Input->Connect(OutputIndex, FromExpression);
	// Material cannot be null here: Input was only looked up through it, and a null Input has
	// already returned.
	Material->MarkPackageDirty();
	return true;
}

bool UMaterialEditingLibrary::ConnectMaterialExpressions(UMaterialExpression* FromExpression, FString FromOutputName, UMaterialExpression* ToExpression,
	FString ToInputName)
{
	// Refuses a node linked to itself and nodes of different materials. These cases return without
	// a log line, while an unknown output or input name below writes a warning.
	if (!FromExpression || !ToExpression || FromExpression == ToExpression || FromExpression->Material != ToExpression->Material) { return false; }
	const int32 OutputIndex = MaterialEditingLibraryPrivate::FindOutputIndex(*FromExpression, FromOutputName);
	FExpressionInput* Input = MaterialEditingLibraryPrivate::FindInput(*ToExpression, ToInputName);
	if (!Input || OutputIndex == INDEX_NONE)
	{
		UE_LOG(LogMaterialEditingLibrary, Warning, TEXT("Cannot connect %s.%s to %s.%s."), *FromExpression->GetName(), *FromOutputName, *ToExpression->GetName(),
			*ToInputName);
		return false;
	}
	Input->Connect(OutputIndex, FromExpression);
	// Two nodes that both have no material pass the equality test above, hence this check.
	if (ToExpression->Material) { ToExpression->Material->MarkPackageDirty(); }
	return true;
}

void UMaterialEditingLibrary::DeleteMaterialExpression(UMaterial* Material, UMaterialExpression* Expression)
{
	// A node that belongs to another material is ignored silently, so no material loses a node
	// through a mismatched pair of arguments.
	if (!Material || !Expression || Expression->Material != Material) { return; }
	Material->Modify();
	Material->RemoveExpression(Expression);
	Material->MarkPackageDirty();
}

void UMaterialEditingLibrary::DeleteAllMaterialExpressions(UMaterial* Material)
{
	if (!Material) { return; }
	// As in the single delete, undo has to record the material before the nodes go.
	Material->Modify();
	Material->RemoveAllExpressions();
	Material->MarkPackageDirty();
}

int32 UMaterialEditingLibrary::GetNumMaterialExpressions(const UMaterial* Material)
{
	return Material ? Material->GetExpressions().Num() : 0;
}

// Null covers three cases that the caller cannot tell apart: no material, no such input, and an
// input with nothing linked.
UMaterialExpression* UMaterialEditingLibrary::GetMaterialPropertyInputNode(UMaterial* Material, EMaterialProperty Property)
{
	const FExpressionInput* Input = Material ? Material->GetExpressionInputForProperty(Property) : nullptr;
	return Input ? Input->Expression : nullptr;
}

void UMaterialEditingLibrary::RecompileMaterial(UMaterial* Material)
{
	if (!Material) { return; }
	Material->ForceRecompileForRendering();
	Material->MarkPackageDirty();
}

bool UMaterialEditingLibrary::SetMaterialUsage(UMaterial* Material, EMaterialUsage Usage, bool& bNeedsRecompile)
{
	// Set first so that the caller gets a defined value even when the material is null.
	bNeedsRecompile = false;
	if (!Material) { return false; }
	const bool bResult = Material->SetMaterialUsage(bNeedsRecompile, Usage);
	// When the caller sees true in bNeedsRecompile, the recompile has already been done here.
	if (bNeedsRecompile) { RecompileMaterial(Material); }
	return bResult;
}

bool UMaterialEditingLibrary::HasMaterialUsage(UMaterial* Material, EMaterialUsage Usage)
{
	return Material && Material->GetUsageByFlag(Usage);
}

void UMaterialEditingLibrary::GetScalarParameterNames(UMaterialInterface* Material, TArray<FName>& ParameterNames)
{
	MaterialEditingLibraryPrivate::ParameterNames(Material, ParameterNames, &UMaterialInterface::GetAllScalarParameterInfo);
}

void UMaterialEditingLibrary::GetVectorParameterNames(UMaterialInterface* Material, TArray<FName>& ParameterNames)
{
	MaterialEditingLibraryPrivate::ParameterNames(Material, ParameterNames, &UMaterialInterface::GetAllVectorParameterInfo);
}

void UMaterialEditingLibrary::GetTextureParameterNames(UMaterialInterface* Material, TArray<FName>& ParameterNames)
{
	MaterialEditingLibraryPrivate::ParameterNames(Material, ParameterNames, &UMaterialInterface::GetAllTextureParameterInfo);
}

void UMaterialEditingLibrary::GetStaticSwitchParameterNames(UMaterialInterface* Material, TArray<FName>& ParameterNames)
{
	MaterialEditingLibraryPrivate::ParameterNames(Material, ParameterNames, &UMaterialInterface::GetAllStaticSwitchParameterInfo);
}

// Lists direct children only: if B has parent A and C has parent B, asking for A gives B but not
// C.
void UMaterialEditingLibrary::GetChildInstances(UMaterialInterface* Parent, TArray<UMaterialInterface*>& ChildInstances)
{
	ChildInstances.Reset();
	if (!Parent) { return; }
	// Walks the objects in memory, so instances in assets that are not loaded are not found. The
	// order is that of the object iterator and should not be relied on.
	for (TObjectIterator<UMaterialInstance> It; It; ++It)
	{
		UMaterialInstance* Instance = *It;
		if (IsValid(Instance) && Instance->Parent == Parent) { ChildInstances.Add(Instance); }
	}
}

float UMaterialEditingLibrary::GetMaterialInstanceScalarParameterValue(UMaterialInterface* Instance, FName ParameterName, EMaterialParameterAssociation Association)
{
	// Returned when there is no instance, so a caller cannot tell a missing value from a real 0.
	float Value = 0.0f;
	if (Instance) { Instance->GetScalarParameterValue(FMaterialParameterInfo(ParameterName, Association), Value); }
	return Value;
}

FLinearColor UMaterialEditingLibrary::GetMaterialInstanceVectorParameterValue(UMaterialInterface* Instance, FName ParameterName,
	EMaterialParameterAssociation Association)
{
	// Black here has an alpha of 1, so the fallback is opaque and not all zeros.
	FLinearColor Value = FLinearColor::Black;
	if (Instance) { Instance->GetVectorParameterValue(FMaterialParameterInfo(ParameterName, Association), Value); }
	return Value;
}

UTexture* UMaterialEditingLibrary::GetMaterialInstanceTextureParameterValue(UMaterialInterface* Instance, FName ParameterName,
	EMaterialParameterAssociation Association)
{
	UTexture* Value = nullptr;
	if (Instance) { Instance->GetTextureParameterValue(FMaterialParameterInfo(ParameterName, Association), Value); }
	return Value;
}

bool UMaterialEditingLibrary::GetMaterialInstanceStaticSwitchParameterValue(UMaterialInterface* Instance, FName ParameterName,
	EMaterialParameterAssociation Association)
{
	bool bValue = false;
	// Required by the getter's signature; its value is not passed on.
	FGuid Guid;
	if (Instance) { Instance->GetStaticSwitchParameterValue(FMaterialParameterInfo(ParameterName, Association), bValue, Guid); }
	return bValue;
}

float UMaterialEditingLibrary::GetMaterialDefaultScalarParameterValue(UMaterial* Material, FName ParameterName)
{
	// A base material has no parent to inherit from, so the same lookup gives the material's own
	// default.
	return GetMaterialInstanceScalarParameterValue(Material, ParameterName);
}

namespace Tesku::Private::MaterialEditingLibrary
{
	// Builds the key under which the setters below store overrides. A global parameter belongs to
	// no layer and gets INDEX_NONE; any other association gets index 0.
	FMaterialParameterInfo MakeInfo(FName Name, EMaterialParameterAssociation Association)
	{
		// Layer and blend parameters address the first layer, as the library's callers mean.
		return FMaterialParameterInfo(Name, Association, Association == GlobalParameter ? INDEX_NONE : 0);
	}
}

// True means only that the value was handed to the instance; whether its parent has a parameter of
// this name is not checked here.
bool UMaterialEditingLibrary::SetMaterialInstanceScalarParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, float Value,
	EMaterialParameterAssociation Association)
{
	if (!Instance || ParameterName.IsNone()) { return false; }
	Instance->SetScalarParameterValueEditorOnly(MaterialEditingLibraryPrivate::MakeInfo(ParameterName, Association), Value);
	return true;
}

bool UMaterialEditingLibrary::SetMaterialInstanceVectorParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, FLinearColor Value,
	EMaterialParameterAssociation Association)
{
	if (!Instance || ParameterName.IsNone()) { return false; }
	Instance->SetVectorParameterValueEditorOnly(MaterialEditingLibraryPrivate::MakeInfo(ParameterName, Association), Value);
	return true;
}

bool UMaterialEditingLibrary::SetMaterialInstanceTextureParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, UTexture* Value,
	EMaterialParameterAssociation Association)
{
	if (!Instance || ParameterName.IsNone()) { return false; }
	// A null texture is passed on like any other value and not refused.
	Instance->SetTextureParameterValueEditorOnly(MaterialEditingLibraryPrivate::MakeInfo(ParameterName, Association), Value);
	return true;
}

bool UMaterialEditingLibrary::SetMaterialInstanceStaticSwitchParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, bool Value,
	EMaterialParameterAssociation Association, bool bUpdateMaterialInstance)
{
	if (!Instance || ParameterName.IsNone()) { return false; }
	Instance->SetStaticSwitchParameterValueEditorOnly(MaterialEditingLibraryPrivate::MakeInfo(ParameterName, Association), Value);
	// To change several switches, pass false for each and call UpdateMaterialInstance once at the
	// end, which saves a permutation update per switch.
	if (bUpdateMaterialInstance) { UpdateMaterialInstance(Instance); }
	return true;
}

void UMaterialEditingLibrary::SetMaterialInstanceParent(UMaterialInstanceConstant* Instance, UMaterialInterface* NewParent)
{
	// A null NewParent is passed on; only a null Instance is ignored.
	if (Instance) { Instance->SetParentEditorOnly(NewParent); }
}

void UMaterialEditingLibrary::ClearAllMaterialInstanceParameters(UMaterialInstanceConstant* Instance)
{
	// Does not call UpdateMaterialInstance; a caller that has cleared switch overrides calls it
	// afterwards.
	if (Instance) { Instance->ClearParameterValuesEditorOnly(); }
}

void UMaterialEditingLibrary::UpdateMaterialInstance(UMaterialInstanceConstant* Instance)
{
	if (!Instance) { return; }
	// Brings the compiled permutation in line with the static switches, which select shader code
	// and so cannot be applied as plain values.
	Instance->UpdateStaticPermutation();
	Instance->MarkPackageDirty();
}
