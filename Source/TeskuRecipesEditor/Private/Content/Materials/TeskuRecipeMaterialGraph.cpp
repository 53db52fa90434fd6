/*
 * Makes the parameter nodes of a material graph and closes the graph once they are in place. Each
 * Add function creates one node, names it, gives it a default and wires it to one material input,
 * so a material instance can override the value by that name. FinishMaterial comes last, because
 * it compiles whatever has been connected by then.
 */
#include "Content/Materials/TeskuRecipeMaterialGraph.h"

#include "Content/TeskuRecipeBuild.h"
#include "MaterialEditingLibrary.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionScalarParameter.h"
#include "Materials/MaterialExpressionVectorParameter.h"
#include "Templates/Casts.h"

namespace TeskuRecipeContent
{
	UMaterialExpression* AddScalarParameter(UMaterial* Material, const TCHAR* Name, float Value, int32 X, int32 Y, EMaterialProperty Property)
	{
		auto* Parameter = Cast<UMaterialExpressionScalarParameter>(
			UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionScalarParameter::StaticClass(), X, Y));
		if (!Parameter) { return nullptr; }
		Parameter->ParameterName = FName(Name);
		Parameter->DefaultValue = Value;
		UMaterialEditingLibrary::ConnectMaterialProperty(Parameter, TEXT(""), Property);
		return Parameter;
	}

	UMaterialExpression* AddVectorParameter(UMaterial* Material, const TCHAR* Name, const FLinearColor& Value, int32 X, int32 Y, EMaterialProperty Property)
	{
		auto* Parameter = Cast<UMaterialExpressionVectorParameter>(
			UMaterialEditingLibrary::CreateMaterialExpression(Material, UMaterialExpressionVectorParameter::StaticClass(), X, Y));
		if (!Parameter) { return nullptr; }
		Parameter->ParameterName = FName(Name);
		Parameter->DefaultValue = Value;
		UMaterialEditingLibrary::ConnectMaterialProperty(Parameter, TEXT(""), Property);
		return Parameter;
	}

	void FinishMaterial(UMaterial* Material, FTeskuRecipeBuild& Build)
	{
		// Nodes connected after this call would not be in the compiled shaders, and the asset is
		// registered only once the compile and the edit notification are done.
		UMaterialEditingLibrary::RecompileMaterial(Material);
		Material->PostEditChange();
		RegisterNewAsset(Build, Material);
	}
}
