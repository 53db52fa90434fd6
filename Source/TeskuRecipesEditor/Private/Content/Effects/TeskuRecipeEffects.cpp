/*
 * Makes a Niagara system asset for one manifest effect by duplicating an engine template and
 * writing the effect's values on the copy. MakeEffectSystem runs ApplyStatelessSettings first as a
 * dry pass that only counts, then as a writing pass when the count is above zero. Change
 * notifications follow, for the stateless objects first and then for the system, before the
 * compile that the method waits for. A missing template or a failed copy ends the work with a
 * warning; a missing debris mesh only warns.
 */
#include "Content/Effects/TeskuRecipeEffects.h"

#include "Content/Effects/TeskuEffectSettings.h"
#include "Content/Effects/TeskuStatelessSettings.h"
#include "Content/TeskuRecipeBuild.h"
#include "NiagaraSystem.h"
#include "NiagaraTypes.h"
#include "ObjectTools.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"

namespace
{
	const TCHAR* const TemplateFolder = TEXT("/Niagara/DefaultAssets/Templates/Systems");

	/** A template is named by a plain object name, so the manifest cannot point the load elsewhere. */
	bool IsPlainName(const FString& Name)
	{
		// Sanitizing must change nothing: a name with a slash or a dot, such as ../Other, comes
		// back altered and fails the comparison.
		return !Name.IsEmpty() && ObjectTools::SanitizeObjectName(Name).Equals(Name, ESearchCase::CaseSensitive);
	}

	// The settings are written straight into property memory, which notifies nobody, so this tells
	// each stateless object afterwards that it has changed.
	void PostEditChangeStateless(UNiagaraSystem& System)
	{
		TArray<UObject*> Inside;
		GetObjectsWithOuter(&System, Inside, true);
		for (UObject* Object : Inside)
		{
			if (IsValid(Object) && Object->GetClass()->GetName().StartsWith(TEXT("NiagaraStateless"), ESearchCase::IgnoreCase)) { Object->PostEditChange(); }
		}
	}
}

namespace TeskuRecipeContent
{
	FLinearColor EffectColour(const FJsonObject& Effect)
	{
		return FTeskuEffectSettings::Read(Effect).Colour;
	}

	UNiagaraSystem* MakeEffectSystem(const FString& Name, const FJsonObject& Effect, FTeskuRecipeBuild& Build)
	{
		FString SafeName;
		if (!SafeManifestName(Build, Name, SafeName)) { return nullptr; }
		const FTeskuEffectSettings Settings = FTeskuEffectSettings::Read(Effect);

		// An object path repeats the name after the dot, so the default template ends in
		// DirectionalBurstLightweight.DirectionalBurstLightweight.
		const FString TemplatePath = FString::Printf(TEXT("%s/%s.%s"), TemplateFolder, *Settings.Template, *Settings.Template);
		UNiagaraSystem* Template =
			IsPlainName(Settings.Template) ? LoadObject<UNiagaraSystem>(nullptr, *TemplatePath, nullptr, LOAD_NoWarn | LOAD_Quiet) : nullptr;
		if (!Template)
		{
			Build.Warnings.Add(FString::Printf(TEXT("Niagara template %s not found; %s skipped."), *TemplatePath, *Name));
			return nullptr;
		}

		// Only the first letter is raised: a safe name of "sparks" gives NS_Tesku_Sparks.
		const FString AssetName = TEXT("NS_Tesku_") + SafeName.Left(1).ToUpper() + SafeName.Mid(1);
		UPackage* Package = PrepareRecipePackage(RecipeFolder(TEXT("VFX")), AssetName);
		UNiagaraSystem* System = Package ? DuplicateObject<UNiagaraSystem>(Template, Package, FName(*AssetName)) : nullptr;
		if (!System)
		{
			Build.Warnings.Add(FString::Printf(TEXT("Could not duplicate %s for %s."), *TemplatePath, *Name));
			return nullptr;
		}
		// Standalone keeps the copy alive while nothing refers to it, and public lets other
		// packages refer to it.
		System->SetFlags(RF_Public | RF_Standalone | RF_Transactional);
		System->ClearFlags(RF_Transient);

		UStaticMesh* Mesh = nullptr;
		if (!Settings.Mesh.IsEmpty())
		{
			UStaticMesh* const* Found = Build.DebrisMeshes.Find(Settings.Mesh);
			// An entry may be present but hold null; both cases end in the warning below and a
			// sprite effect.
			Mesh = Found ? *Found : nullptr;
			if (!Mesh) { Build.Warnings.Add(FString::Printf(TEXT("%s: debris mesh %s missing; it stays a sprite effect."), *Name, *Settings.Mesh)); }
		}

		// A template with nothing to set stays exactly as it is, as the warning says.
		if (ApplyStatelessSettings(*System, Settings, Mesh, false) == 0)
		{
			Build.Warnings.Add(FString::Printf(TEXT("%s: no stateless module settings found in %s; it plays as the template does."), *AssetName, *Settings.Template));
		}
		else
		{
			if (Settings.bSurfaceColour)
			{
				const FNiagaraVariable Parameter(FNiagaraTypeDefinition::GetColorDef(), FTeskuEffectSettings::SurfaceColourParameter);
				// The parameter is added before the writing pass, which binds the colour
				// distribution to this same name. Its value is the effect's own colour, which
				// shows until a spawner sets another.
				System->GetExposedParameters().AddParameter(Parameter, true);
				System->GetExposedParameters().SetParameterValue(Settings.Colour, Parameter);
			}
			ApplyStatelessSettings(*System, Settings, Mesh, true);
		}

		PostEditChangeStateless(*System);
		System->PostEditChange();
		System->RequestCompile(false);
		System->WaitForCompilationComplete(false, true);
		RegisterNewAsset(Build, System);
		return System;
	}
}
