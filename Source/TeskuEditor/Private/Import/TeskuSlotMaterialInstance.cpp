/*
 * Creates or updates one slot's material instance while keeping what was changed on it by hand
 * since the last import. The record stored with the instance is read as Old, and a scalar or
 * colour that has drifted from it is left alone with a warning. What this import sets goes into
 * New, which is stored at the end and becomes Old next time. Textures, static switches and
 * displacement settings are overwritten without that comparison. The parent is settled before the
 * parameters, because an instance without a record is cleared at that step.
 */
#include "TeskuMaterialBuilder.h"

#include "Templates/Casts.h"
#include "Factories/MaterialInstanceConstantFactoryNew.h"
#include "MaterialEditingLibrary.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuAssetPackages.h"
#include "UObject/Package.h"

namespace Tesku::Private::SlotMaterialInstance
{
	// A scalar moved by at most this much is the plug-in's own value; a colour channel moved by this much is a hand edit. The slack
	// absorbs float rounding, so a change of exactly the threshold in decimal counts as the threshold.
	constexpr double HandEditThreshold = 0.0001;
	constexpr double FloatSlack = 1e-7;

	// The state the setters below share during one call. It holds references, so it must not
	// outlive that call, and the instance has to be known non-null before it is made.
	struct FBuild
	{
		UMaterialInstanceConstant& Instance;
		const FString& Name;
		const FTeskuMaterialRecord& Old;
		FTeskuMaterialRecord& New;
		TArray<FString>& Warnings;
	};

	// Looks at the overrides stored on the instance itself, so null means the value is inherited
	// from the parent. The pointer goes into the array and must not be used once an entry has been
	// added or removed.
	const FScalarParameterValue* OwnScalar(const UMaterialInstanceConstant& Instance, FName Parameter)
	{
		return Instance.ScalarParameterValues.FindByPredicate([&](const FScalarParameterValue& Value) { return Value.ParameterInfo.Name == Parameter; });
	}

	const FVectorParameterValue* OwnVector(const UMaterialInstanceConstant& Instance, FName Parameter)
	{
		return Instance.VectorParameterValues.FindByPredicate([&](const FVectorParameterValue& Value) { return Value.ParameterInfo.Name == Parameter; });
	}

	// An override counts as changed by hand when a record exists and the value is missing from it
	// or too far from it. With 0.5 recorded, a current 0.5001 is overwritten and 0.5002 is kept.
	// An override that was removed has no current value, so it is set again.
	void SetScalar(FBuild& Build, FName Parameter, float Value)
	{
		if (Parameter.IsNone())
		{
			return;
		}
		const FString Key = Parameter.ToString();
		const FScalarParameterValue* Current = OwnScalar(Build.Instance, Parameter);
		const float* Recorded = Build.Old.Scalars.Find(Key);
		const bool bByHand = Build.Old.bFound && Current &&
			(!Recorded || FMath::Abs(double(*Recorded) - double(Current->ParameterValue)) > HandEditThreshold + FloatSlack);
		if (bByHand)
		{
			Build.Warnings.Add(FString::Printf(TEXT("%s keeps its %s (%g), changed by hand."), *Build.Name, *Key, double(Current->ParameterValue)));
			// The old baseline is recorded, not the edited value; otherwise the next import would
			// find no difference and overwrite the edit.
			Build.New.Scalars.Add(Key, Recorded ? *Recorded : Value);
			return;
		}
		Build.Instance.SetScalarParameterValueEditorOnly(FMaterialParameterInfo(Parameter), Value);
		Build.New.Scalars.Add(Key, Value);
	}

	// The slack is subtracted here but added in SetScalar, so a step of 0.0001 in one channel,
	// alpha included, is already a difference: 0.5 against 0.5001 gives true.
	bool ColoursDiffer(const FLinearColor& A, const FLinearColor& B)
	{
		const double Threshold = HandEditThreshold - FloatSlack;
		return FMath::Abs(double(A.R) - B.R) >= Threshold || FMath::Abs(double(A.G) - B.G) >= Threshold || FMath::Abs(double(A.B) - B.B) >= Threshold ||
			FMath::Abs(double(A.A) - B.A) >= Threshold;
	}

	void SetVector(FBuild& Build, FName Parameter, const FLinearColor& Value)
	{
		if (Parameter.IsNone())
		{
			return;
		}
		const FString Key = Parameter.ToString();
		const FVectorParameterValue* Current = OwnVector(Build.Instance, Parameter);
		const FLinearColor* Recorded = Build.Old.Vectors.Find(Key);
		const bool bByHand = Build.Old.bFound && Current && (!Recorded || ColoursDiffer(*Recorded, Current->ParameterValue));
		if (bByHand)
		{
			Build.Warnings.Add(FString::Printf(TEXT("%s keeps its %s, changed by hand."), *Build.Name, *Key));
			Build.New.Vectors.Add(Key, Recorded ? *Recorded : Value);
			return;
		}
		Build.Instance.SetVectorParameterValueEditorOnly(FMaterialParameterInfo(Parameter), Value);
		Build.New.Vectors.Add(Key, Value);
	}

	// A null texture writes nothing and leaves its name out of New, which is how the caller later
	// finds the overrides to remove.
	void SetTexture(FBuild& Build, FName Parameter, UTexture* Texture)
	{
		if (Parameter.IsNone() || !Texture)
		{
			return;
		}
		Build.Instance.SetTextureParameterValueEditorOnly(FMaterialParameterInfo(Parameter), Texture);
		Build.New.Textures.Add(Parameter.ToString());
	}
}

UMaterialInstanceConstant* FTeskuMaterialBuilder::BuildSlotMaterialInstance(const FString& Folder, const FString& Name, UMaterialInterface* Parent,
	UTexture* BaseColor, UTexture* Orm, UTexture* Metallic, UTexture* Roughness, UTexture* Normal, float Specular, const FLinearColor& Tint,
	TArray<FString>& Warnings, float MetallicScale, float RoughnessScale, bool bSpecularInOrmAlpha, UTexture* Height, float DisplacementMagnitude,
	float DisplacementCentre)
{
	using namespace Tesku::Private::SlotMaterialInstance;
	if (!Parent)
	{
		Warnings.Add(FString::Printf(TEXT("No parent material for %s."), *Name));
		return nullptr;
	}
	const FTeskuMaterialParameterNames Names = UTeskuProjectSettings::Get().ParameterNames;
	UMaterialInstanceConstant* Instance =
		Cast<UMaterialInstanceConstant>(FTeskuAssetPackages::FindExistingAsset(Folder, Name, UMaterialInstanceConstant::StaticClass()));
	const bool bNew = Instance == nullptr;
	FTeskuMaterialRecord Old;
	FTeskuMaterialRecord New;
	if (Instance)
	{
		Old = ReadMaterialRecord(Instance);
		Instance->PreEditChange(nullptr);
		Instance->Modify();
		const FString CurrentParent = Instance->Parent ? Instance->Parent->GetPathName() : FString();
		if (Old.bFound && !Old.Parent.Equals(CurrentParent, ESearchCase::IgnoreCase))
		{
			Warnings.Add(FString::Printf(TEXT("%s keeps the parent material it was given (%s)."), *Name, *CurrentParent));
			// Keeping the old path makes the mismatch show again at the next import, so the parent
			// chosen by hand survives that one too.
			New.Parent = Old.Parent;
		}
		else
		{
			Instance->SetParentEditorOnly(Parent, true);
			New.Parent = Parent->GetPathName();
		}
		if (!Old.bFound)
		{
			// No record: nothing on it is known to be the plug-in's, so it starts afresh.
			Instance->ClearParameterValuesEditorOnly();
		}
	}
	else
	{
		TValueOrError<UPackage*, FTeskuError> Package = FTeskuAssetPackages::PrepareAssetPackage(Folder, Name, UMaterialInstanceConstant::StaticClass());
		if (Package.HasError())
		{
			Warnings.Add(Package.GetError().Message);
			return nullptr;
		}
		UMaterialInstanceConstantFactoryNew* Factory = NewObject<UMaterialInstanceConstantFactoryNew>();
		Factory->InitialParent = Parent;
		Instance = Cast<UMaterialInstanceConstant>(
			Factory->FactoryCreateNew(UMaterialInstanceConstant::StaticClass(), Package.GetValue(), FName(*Name), RF_Public | RF_Standalone, nullptr, nullptr));
		if (!Instance)
		{
			Warnings.Add(FString::Printf(TEXT("Could not create material instance %s."), *Name));
			return nullptr;
		}
		New.Parent = Parent->GetPathName();
	}

	FBuild Build{*Instance, Name, Old, New, Warnings};
	SetTexture(Build, Names.BaseColor, BaseColor);
	SetTexture(Build, Names.Orm, Orm);
	SetTexture(Build, Names.Metallic, Metallic);
	SetTexture(Build, Names.Roughness, Roughness);
	SetTexture(Build, Names.Normal, Normal);
	if (Height)
	{
		SetTexture(Build, Names.Height, Height);
		Instance->BasePropertyOverrides.bOverride_DisplacementScaling = true;
		Instance->BasePropertyOverrides.DisplacementScaling.Magnitude = FMath::Max(DisplacementMagnitude, 0.0f);
		Instance->BasePropertyOverrides.DisplacementScaling.Center = FMath::Clamp(DisplacementCentre, 0.0f, 1.0f);
	}
	else if (!bNew)
	{
		// An earlier import may have had a height map, and its scaling would otherwise stay in
		// force.
		Instance->BasePropertyOverrides.bOverride_DisplacementScaling = false;
	}
	// Removes texture overrides that the last import set and this one did not, so the parent's
	// texture applies again. If Orm was given last time and is null now, its entry goes here.
	// Textures the old record does not name stay.
	for (const FString& Stale : Old.Textures)
	{
		if (!New.Textures.Contains(Stale))
		{
			const FName Parameter(*Stale);
			Instance->TextureParameterValues.RemoveAll([&](const FTextureParameterValue& Value) { return Value.ParameterInfo.Name == Parameter; });
		}
	}
	SetVector(Build, Names.BaseColorTint, Tint);
	SetScalar(Build, Names.Specular, Specular);
	SetScalar(Build, Names.MetallicScale, MetallicScale);
	SetScalar(Build, Names.RoughnessScale, RoughnessScale);
	if (!Names.UseOrm.IsNone())
	{
		// Written for a null Orm too, so an instance that used one before is switched back.
		UMaterialEditingLibrary::SetMaterialInstanceStaticSwitchParameterValue(Instance, Names.UseOrm, Orm != nullptr, GlobalParameter, true);
	}
	if (!Names.UseSpecularMap.IsNone())
	{
		UMaterialEditingLibrary::SetMaterialInstanceStaticSwitchParameterValue(Instance, Names.UseSpecularMap, Orm != nullptr && bSpecularInOrmAlpha,
			GlobalParameter, true);
	}
	FTeskuAssetPackages::FinishAssetEdit(Instance, bNew);
	WriteMaterialRecord(Instance, New);
	return Instance;
}
