#include "Texture/TeskuMaterialFingerprint.h"

#include "Engine/StaticMesh.h"
#include "Templates/Casts.h"
#include "Engine/Texture.h"
#include "Materials/MaterialInstance.h"
#include "Materials/MaterialInterface.h"

namespace Tesku::Private::TeskuMaterialFingerprint
{
	/** Each parameter's value as the nearest instance up the chain sets it, sorted by name. */
	FString DescribeParameters(const UMaterialInterface* Material)
	{
		TMap<FString, FString> Values;
		for (const UMaterialInstance* Instance = Cast<UMaterialInstance>(Material); Instance; Instance = Cast<UMaterialInstance>(Instance->GetParent()))
		{
			for (const FScalarParameterValue& Value : Instance->ScalarParameterValues)
			{
				const FString Key = TEXT("s:") + Value.ParameterInfo.Name.ToString();
				if (!Values.Contains(Key)) { Values.Add(Key, FString::Printf(TEXT("%g"), Value.ParameterValue)); }
			}
			for (const FVectorParameterValue& Value : Instance->VectorParameterValues)
			{
				const FString Key = TEXT("v:") + Value.ParameterInfo.Name.ToString();
				const FLinearColor& C = Value.ParameterValue;
				if (!Values.Contains(Key)) { Values.Add(Key, FString::Printf(TEXT("%g,%g,%g,%g"), C.R, C.G, C.B, C.A)); }
			}
			for (const FTextureParameterValue& Value : Instance->TextureParameterValues)
			{
				const FString Key = TEXT("t:") + Value.ParameterInfo.Name.ToString();
				if (!Values.Contains(Key)) { Values.Add(Key, Value.ParameterValue ? Value.ParameterValue->GetPathName() : FString()); }
			}
		}
		Values.KeySort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::CaseSensitive) < 0; });
		TArray<FString> Parts;
		for (const TPair<FString, FString>& Value : Values) { Parts.Add(Value.Key + TEXT("=") + Value.Value); }
		return FString::Join(Parts, TEXT(";"));
	}
}

FString TeskuTexture::MaterialFingerprintOf(const UStaticMesh* Mesh, const TArray<UMaterialInterface*>& Materials)
{
	TArray<FString> Slots;
	const int32 NumSlots = Mesh ? FMath::Max(Mesh->GetStaticMaterials().Num(), Materials.Num()) : Materials.Num();
	for (int32 Index = 0; Index < NumSlots; ++Index)
	{
		const FName SlotName = Mesh && Mesh->GetStaticMaterials().IsValidIndex(Index) ? Mesh->GetStaticMaterials()[Index].MaterialSlotName : NAME_None;
		const UMaterialInterface* Material = Materials.IsValidIndex(Index) ? Materials[Index] : nullptr;
		const UMaterialInstance* Instance = Cast<UMaterialInstance>(Material);
		Slots.Add(FString::Printf(TEXT("%s=%s|%s|%s"), *SlotName.ToString(), Material ? *Material->GetPathName() : TEXT(""),
			Instance && Instance->GetParent() ? *Instance->GetParent()->GetPathName() : TEXT(""), *Tesku::Private::TeskuMaterialFingerprint::DescribeParameters(Material)));
	}
	return FString::Join(Slots, TEXT("\n"));
}
