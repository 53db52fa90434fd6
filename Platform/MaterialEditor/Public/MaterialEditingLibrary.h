// UMaterialEditingLibrary: the editor's script functions on materials: making and linking
// expression nodes, recompiling, listing parameters and setting an instance's parameter values.
#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialEnums.h"
#include "MaterialTypes.h"
#include "Templates/SubclassOf.h"
#include "UObject/Object.h"

class UMaterial;
class UMaterialExpression;
class UMaterialInstanceConstant;
class UMaterialInterface;
class UTexture;

UCLASS()
class MATERIALEDITOR_API UMaterialEditingLibrary : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UMaterialEditingLibrary, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/MaterialEditor"), MATERIALEDITOR_API)

public:
	UMaterialEditingLibrary() = default;
	explicit UMaterialEditingLibrary(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** A new node of the class inside the material at the editor position; null for a missing material or an abstract class. */
	static UMaterialExpression* CreateMaterialExpression(UMaterial* Material, TSubclassOf<UMaterialExpression> ExpressionClass, int32 NodePosX = 0, int32 NodePosY = 0);
	/** Links the named output ("" for the first) of the node to the material's input; false when either is unknown. */
	static bool ConnectMaterialProperty(UMaterialExpression* FromExpression, FString FromOutputName, EMaterialProperty Property);
	/** Links the named output of one node to the named input ("" for the first) of another. */
	static bool ConnectMaterialExpressions(UMaterialExpression* FromExpression, FString FromOutputName, UMaterialExpression* ToExpression, FString ToInputName);
	static void DeleteMaterialExpression(UMaterial* Material, UMaterialExpression* Expression);
	static void DeleteAllMaterialExpressions(UMaterial* Material);
	static int32 GetNumMaterialExpressions(const UMaterial* Material);
	/** The node linked to the material's input, or null. */
	static UMaterialExpression* GetMaterialPropertyInputNode(UMaterial* Material, EMaterialProperty Property);
	/** Stand-in of the shader compile: checks the graph and marks the material dirty. */
	static void RecompileMaterial(UMaterial* Material);
	/** Marks the material as used with the usage (recompiling when it changed); bNeedsRecompile says so. */
	static bool SetMaterialUsage(UMaterial* Material, EMaterialUsage Usage, bool& bNeedsRecompile);
	static bool HasMaterialUsage(UMaterial* Material, EMaterialUsage Usage);

	/** The names of the material's (or its base material's) parameters of each kind, in the order of its graph. */
	static void GetScalarParameterNames(UMaterialInterface* Material, TArray<FName>& ParameterNames);
	static void GetVectorParameterNames(UMaterialInterface* Material, TArray<FName>& ParameterNames);
	static void GetTextureParameterNames(UMaterialInterface* Material, TArray<FName>& ParameterNames);
	static void GetStaticSwitchParameterNames(UMaterialInterface* Material, TArray<FName>& ParameterNames);
	static void GetChildInstances(UMaterialInterface* Parent, TArray<UMaterialInterface*>& ChildInstances);

	/** The value the instance has, through its parents down to the material's default; 0 / black / null when none. */
	static float GetMaterialInstanceScalarParameterValue(UMaterialInterface* Instance, FName ParameterName, EMaterialParameterAssociation Association = GlobalParameter);
	static FLinearColor GetMaterialInstanceVectorParameterValue(UMaterialInterface* Instance, FName ParameterName, EMaterialParameterAssociation Association = GlobalParameter);
	static UTexture* GetMaterialInstanceTextureParameterValue(UMaterialInterface* Instance, FName ParameterName, EMaterialParameterAssociation Association = GlobalParameter);
	static bool GetMaterialInstanceStaticSwitchParameterValue(UMaterialInterface* Instance, FName ParameterName, EMaterialParameterAssociation Association = GlobalParameter);
	static float GetMaterialDefaultScalarParameterValue(UMaterial* Material, FName ParameterName);

	/** Sets the override on the instance; false (nothing set) without an instance or a name. */
	static bool SetMaterialInstanceScalarParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, float Value,
		EMaterialParameterAssociation Association = GlobalParameter);
	static bool SetMaterialInstanceVectorParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, FLinearColor Value,
		EMaterialParameterAssociation Association = GlobalParameter);
	static bool SetMaterialInstanceTextureParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, UTexture* Value,
		EMaterialParameterAssociation Association = GlobalParameter);
	/** Sets the switch; with bUpdateMaterialInstance the instance's static permutation is updated at once. */
	static bool SetMaterialInstanceStaticSwitchParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, bool Value,
		EMaterialParameterAssociation Association = GlobalParameter, bool bUpdateMaterialInstance = true);
	static void SetMaterialInstanceParent(UMaterialInstanceConstant* Instance, UMaterialInterface* NewParent);
	static void ClearAllMaterialInstanceParameters(UMaterialInstanceConstant* Instance);
	/** Applies the instance's changes: its static permutation, and marks it dirty. */
	static void UpdateMaterialInstance(UMaterialInstanceConstant* Instance);
};
