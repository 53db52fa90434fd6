/*
 * Derives one physical material per asset from its enrichment data, the physics materials of its
 * package and the project's surface mapping. BuildAssetPhysicalMaterial leads: it gathers
 * friction, density and the surface match, stops when none of them says anything, then updates or
 * creates the asset and fills it. ResolveDensityKgM3 and ResolveSurfaceMapping each try their
 * sources in a fixed order of precedence. Package numbers pass through small helpers that replace
 * values that are not finite or out of range.
 */
#include "TeskuPhysicsBuilder.h"

#include "Import/TeskuUsdAssetInfo.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuAssetPackages.h"
#include "TeskuLog.h"
#include "TeskuPhysicalMaterial.h"
#include "TeskuSurfaceMappingAsset.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"

namespace Tesku::Private::PhysicalMaterials
{
	/** A package number that counts: finite and above 0. */
	bool IsPositive(double Value)
	{
		return FMath::IsFinite(Value) && Value > 0.0;
	}

	// A missing or unusable unit scale counts as 1, which also keeps the division in
	// ResolveDensityKgM3 away from zero.
	double UnitFactor(double Value)
	{
		return IsPositive(Value) ? Value : 1.0;
	}

	/** Friction from the package: not a number counts as none, below 0 as 0. */
	float CleanFriction(float Value)
	{
		return FMath::IsFinite(Value) ? FMath::Max(Value, 0.0f) : 0.0f;
	}

	// Restitution is held between 0 and 1; a value that is not finite counts as no bounce.
	float CleanRestitution(float Value)
	{
		return FMath::IsFinite(Value) ? FMath::Clamp(Value, 0.0f, 1.0f) : 0.0f;
	}

	// The token has precedence; the free value stands in when there is no token.
	FString TermWord(const FTeskuTerm& Term)
	{
		return Term.Token.IsEmpty() ? Term.Value : Term.Token;
	}

	// FString equality ignores case, so "Metal" is not added after "metal". Order is kept, and it
	// decides which word is tried first in the mapping.
	void AddOnce(TArray<FString>& Words, const FString& Word)
	{
		if (!Word.IsEmpty() && !Words.Contains(Word))
		{
			Words.Add(Word);
		}
	}

	// The class and substrate words of one material stay together, so a class is not paired with
	// the substrate of a different material.
	struct FCandidateGroup
	{
		TArray<FString> Classes;
		TArray<FString> Substrates;
	};

	TArray<FCandidateGroup> CandidateGroups(const FTeskuUsdAssetInfo& Info)
	{
		TArray<FCandidateGroup> Groups;
		for (const FTeskuMaterialInfo& Material : Info.Enrichment.Materials)
		{
			FCandidateGroup Group;
			AddOnce(Group.Classes, Material.MaterialClass.Token);
			AddOnce(Group.Classes, Material.MaterialClass.Value);
			// Rules are looked up by class, so a material without a class word is left out even if
			// it has a substrate.
			if (Group.Classes.IsEmpty())
			{
				continue;
			}
			AddOnce(Group.Substrates, Material.Substrate.Token);
			AddOnce(Group.Substrates, Material.Substrate.Value);
			AddOnce(Group.Substrates, Material.SubstrateDetail.Token);
			AddOnce(Group.Substrates, Material.SubstrateDetail.Value);
			Groups.Add(MoveTemp(Group));
		}
		// Plain labels come after the enriched materials and serve as class words without
		// substrates, so they can match in the class pass alone.
		for (const FString& Label : Info.MaterialLabels)
		{
			if (!Label.IsEmpty())
			{
				Groups.Add({{Label}, {}});
			}
		}
		return Groups;
	}
}

// The order is the enrichment's density, then the first physics material with a positive density,
// then the asset's own density; 0 means unknown. Enrichment is already in kg/m³, while the other
// two are in the package's units and need converting.
float FTeskuPhysicsBuilder::ResolveDensityKgM3(const FTeskuUsdAssetInfo& Info)
{
	using namespace Tesku::Private::PhysicalMaterials;
	if (IsPositive(Info.Enrichment.DensityKgM3))
	{
		return Info.Enrichment.DensityKgM3;
	}
	const double MetresPerUnit = UnitFactor(Info.MetersPerUnit);
	const double KilogramsPerUnit = UnitFactor(Info.KilogramsPerUnit);
	// Mass scales once and length three times. With 0.01 metres and 1 kilogram per unit, a density
	// of 0.001 becomes 0.001 * 1 / 0.000001 = 1000 kg/m³.
	auto InKgM3 = [&](double Density) { return float(Density * KilogramsPerUnit / (MetresPerUnit * MetresPerUnit * MetresPerUnit)); };
	for (const FTeskuUsdPhysicsMaterial& Material : Info.PhysicsMaterials)
	{
		if (IsPositive(Material.Density))
		{
			const float Density = InKgM3(Material.Density);
			// A positive double can overflow to infinity or shrink to 0 as a float; either is
			// reported as unknown.
			return IsPositive(Density) ? Density : 0.0f;
		}
	}
	if (IsPositive(Info.Density))
	{
		const float Density = InKgM3(Info.Density);
		return IsPositive(Density) ? Density : 0.0f;
	}
	return 0.0f;
}

float FTeskuPhysicsBuilder::ShellThicknessM(const FString& ClassWord)
{
	static const TMap<FString, float> Thickness = {
		{TEXT("metal"), 0.0012f}, {TEXT("glass"), 0.003f}, {TEXT("ceramic"), 0.005f}, {TEXT("plastic"), 0.002f}, {TEXT("wood"), 0.01f},
		{TEXT("rubber"), 0.0008f}, {TEXT("leather"), 0.002f}, {TEXT("textile"), 0.001f}, {TEXT("fabric"), 0.001f}, {TEXT("paper"), 0.001f},
		{TEXT("cardboard"), 0.003f}, {TEXT("stone"), 0.02f}, {TEXT("concrete"), 0.03f}, {TEXT("foodstuff"), 0.004f}, {TEXT("organic"), 0.004f},
	};
	const float* Found = Thickness.Find(ClassWord.ToLower());
	// A word that is not in the table, the empty one included, gets 3 mm.
	return Found ? *Found : 0.003f;
}

UTeskuSurfaceMappingAsset* FTeskuPhysicsBuilder::GetSurfaceMappingAsset()
{
	const TSoftObjectPtr<UTeskuSurfaceMappingAsset>& Setting = UTeskuProjectSettings::Get().SurfaceMapping;
	if (Setting.IsNull())
	{
		return nullptr;
	}
	UObject* Loaded = Setting.ToSoftObjectPath().TryLoad();
	UTeskuSurfaceMappingAsset* Mapping = Cast<UTeskuSurfaceMappingAsset>(Loaded);
	return Mapping && IsValid(Mapping) ? Mapping : nullptr;
}

// Makes two passes over the materials: class with substrate first, class alone second, so a
// specific rule beats a general one whatever the material order. With wood/oak before metal/steel,
// and rules for wood and for metal with steel, the metal rule wins. Passing null uses the
// project's mapping; without one the match stays at its defaults.
FTeskuSurfaceMatch FTeskuPhysicsBuilder::ResolveSurfaceMapping(const FTeskuUsdAssetInfo& Info, const UTeskuSurfaceMappingAsset* Mapping)
{
	using namespace Tesku::Private::PhysicalMaterials;
	FTeskuSurfaceMatch Match;
	if (!Mapping)
	{
		Mapping = GetSurfaceMappingAsset();
	}
	if (!Mapping)
	{
		return Match;
	}
	Match.MappingPath = Mapping->GetPathName();
	// The mapping's default is filled in first and stays when no rule wins.
	Match.SurfaceType = uint8(Mapping->DefaultSurfaceType.GetValue());
	Match.MatchedBy = TEXT("default");
	const TArray<FCandidateGroup> Groups = CandidateGroups(Info);
	const FTeskuSurfaceRule* Winner = nullptr;
	for (const FCandidateGroup& Group : Groups)
	{
		for (const FString& Class : Group.Classes)
		{
			for (const FString& Substrate : Group.Substrates)
			{
				const FTeskuSurfaceRule* Rule = Mapping->FindRule(Class, Substrate);
				// A class-only rule found as the fall-back waits for the second pass.
				if (Rule && !Rule->Substrate.IsNone())
				{
					Winner = Rule;
					Match.MatchedBy = TEXT("material_class+substrate");
					Match.MaterialClass = Class;
					Match.Substrate = Substrate;
					break;
				}
			}
			// A break leaves one loop only, so the outer loops test Winner again; otherwise a
			// later material could overwrite the first match.
			if (Winner) { break; }
		}
		if (Winner) { break; }
	}
	if (!Winner)
	{
		for (const FCandidateGroup& Group : Groups)
		{
			for (const FString& Class : Group.Classes)
			{
				const int32 Index = Mapping->FindClassRuleIndex(Class);
				// The index test also covers a class without a rule, provided the lookup gives an
				// index outside the array.
				if (Mapping->Rules.IsValidIndex(Index))
				{
					Winner = &Mapping->Rules[Index];
					Match.MatchedBy = TEXT("material_class");
					Match.MaterialClass = Class;
					break;
				}
			}
			if (Winner) { break; }
		}
	}
	if (Winner)
	{
		Match.SurfaceType = uint8(Winner->SurfaceType.GetValue());
		// The override is optional: if it does not load as a physical material, the match keeps
		// the rule's surface type and a null material.
		if (!Winner->PhysicalMaterialOverride.IsNull())
		{
			UPhysicalMaterial* Shared = Cast<UPhysicalMaterial>(Winner->PhysicalMaterialOverride.ToSoftObjectPath().TryLoad());
			Match.PhysicalMaterial = Shared && IsValid(Shared) ? Shared : nullptr;
		}
	}
	return Match;
}

uint8 FTeskuPhysicsBuilder::SurfaceTypeFor(const FTeskuUsdAssetInfo& Info)
{
	return ResolveSurfaceMapping(Info).SurfaceType;
}

UClass* FTeskuPhysicsBuilder::ResolvePhysicalMaterialClass(TArray<FString>& Warnings)
{
	const FSoftClassPath& Setting = UTeskuProjectSettings::Get().PhysicalMaterialClass;
	if (Setting.IsNull())
	{
		return UTeskuPhysicalMaterial::StaticClass();
	}
	UClass* Class = Setting.TryLoadClass();
	// An abstract class cannot be instantiated, and a deprecated or superseded one should not get
	// new assets; these fall through to the warning and the built-in class.
	if (Class && Class->IsChildOf(UPhysicalMaterial::StaticClass()) && !Class->HasAnyClassFlags(EClassFlags(CLASS_Abstract | CLASS_Deprecated | CLASS_NewerVersionExists)))
	{
		if (!Class->IsChildOf(UTeskuPhysicalMaterial::StaticClass()))
		{
			UE_LOG(LogTesku, Verbose, TEXT("Physical materials are %s: the Tesku fields (material class, substrate, penetration, tags) are skipped."), *Class->GetName());
		}
		return Class;
	}
	Warnings.Add(FString::Printf(TEXT("Physical material class %s is not a usable Physical Material subclass; using Tesku Physical Material."), *Setting.ToString()));
	return UTeskuPhysicalMaterial::StaticClass();
}

UPhysicalMaterial* FTeskuPhysicsBuilder::BuildAssetPhysicalMaterial(const FString& Folder, const FString& Name, const FTeskuUsdAssetInfo& Info,
	float HollowDensityFactor, TArray<FString>& Warnings)
{
	using namespace Tesku::Private::PhysicalMaterials;
	const FTeskuEnrichment& Enrichment = Info.Enrichment;
	const float EnrichmentStatic = CleanFriction(Enrichment.StaticFriction);
	const float EnrichmentDynamic = CleanFriction(Enrichment.DynamicFriction);
	// Enrichment counts as a friction source when it is valid and at least one coefficient is
	// above 0, so two zeros leave the choice to the package material.
	const bool bEnrichmentFriction = Enrichment.bValid && (EnrichmentStatic > 0.0f || EnrichmentDynamic > 0.0f);
	const FTeskuUsdPhysicsMaterial* PackageMaterial = Info.PhysicsMaterials.IsEmpty() ? nullptr : &Info.PhysicsMaterials[0];
	const FTeskuSurfaceMatch Match = ResolveSurfaceMapping(Info);
	// Matches both "material_class" and "material_class+substrate", but not "default": a mapping's
	// default alone is no reason to make an asset.
	const bool bClassMapped = Match.MatchedBy.StartsWith(TEXT("material_class"), ESearchCase::IgnoreCase);
	const float Density = ResolveDensityKgM3(Info);
	if (!bEnrichmentFriction && !PackageMaterial && !(Density > 0.0f) && !bClassMapped)
	{
		return nullptr;
	}
	UClass* Class = ResolvePhysicalMaterialClass(Warnings);

	UPhysicalMaterial* Material = Cast<UPhysicalMaterial>(FTeskuAssetPackages::FindExistingAsset(Folder, Name, UPhysicalMaterial::StaticClass()));
	// The class must be exactly the chosen one; an instance of a subclass is replaced as well,
	// because an object cannot change its class in place.
	const bool bNew = !Material || Material->GetClass() != Class;
	if (!bNew)
	{
		Material->PreEditChange(nullptr);
		Material->Modify();
	}
	else
	{
		if (Material)
		{
			// A physical material of another class gives way to one of the chosen class.
			FTeskuAssetPackages::MoveAside(Material);
		}
		TValueOrError<UPackage*, FTeskuError> Package = FTeskuAssetPackages::PrepareAssetPackage(Folder, Name, UPhysicalMaterial::StaticClass());
		if (Package.HasError())
		{
			Warnings.Add(Package.GetError().Message);
			return nullptr;
		}
		Material = NewObject<UPhysicalMaterial>(Package.GetValue(), Class, FName(*Name), RF_Public | RF_Standalone | RF_Transactional);
		if (!Material)
		{
			return nullptr;
		}
	}

	// Friction and restitution come from one source as a set, not mixed. Without either source the
	// material keeps the values it has.
	if (bEnrichmentFriction)
	{
		Material->StaticFriction = EnrichmentStatic;
		// A missing dynamic coefficient takes the static one: static 0.6 and dynamic 0 give a
		// Friction of 0.6.
		Material->Friction = EnrichmentDynamic > 0.0f ? EnrichmentDynamic : EnrichmentStatic;
		Material->Restitution = CleanRestitution(Enrichment.Restitution);
	}
	else if (PackageMaterial)
	{
		Material->StaticFriction = CleanFriction(PackageMaterial->StaticFriction);
		Material->Friction = CleanFriction(PackageMaterial->DynamicFriction);
		Material->Restitution = CleanRestitution(PackageMaterial->Restitution);
	}
	Material->bOverrideFrictionCombineMode = false;
	if (Density > 0.0f)
	{
		// Hollow assets weigh less by the given factor, held between 0 and 1; a factor that is not
		// finite changes nothing.
		const float Factor = Enrichment.bHollow ? (FMath::IsFinite(HollowDensityFactor) ? FMath::Clamp(HollowDensityFactor, 0.0f, 1.0f) : 1.0f) : 1.0f;
		// Unreal takes g/cm³, hence the 0.001: 7800 kg/m³ with a hollow factor of 0.5 becomes 3.9.
		Material->Density = Density * 0.001f * Factor;
	}
	else
	{
		Warnings.Add(TEXT("No density authored; the physical material keeps Unreal's default density."));
	}
	// At a power of 1 the mass stays proportional to volume times density; a lower power would
	// bend the authored density.
	Material->RaiseMassToPower = 1.0f;
	Material->SurfaceType = EPhysicalSurface(Match.SurfaceType);

	// Strength and the descriptive fields follow the first material alone, while the surface
	// mapping looks through all of them.
	const FTeskuMaterialInfo* First = Enrichment.Materials.IsEmpty() ? nullptr : &Enrichment.Materials[0];
	const FString ClassWord = First ? TermWord(First->MaterialClass) : FString();
	const FString SubstrateWord = First ? TermWord(First->Substrate) : FString();
	TArray<FString> Conditions;
	for (const FTeskuTerm& Condition : Enrichment.Conditions)
	{
		Conditions.Add(TermWord(Condition));
	}
	// One factor for the asset's conditions scales the three strengths and the damage threshold
	// alike.
	const float Factor = FTeskuMaterialStrength::ConditionFactor(Conditions);
	const FTeskuMaterialStrength Figures = FTeskuMaterialStrength::For(ClassWord, SubstrateWord);
	Material->Strength.TensileStrength = Figures.TensileMPa * Factor;
	Material->Strength.CompressionStrength = Figures.CompressionMPa * Factor;
	Material->Strength.ShearStrength = Figures.ShearMPa * Factor;
	Material->DamageModifier.DamageThresholdMultiplier = Factor;
	if (UTeskuPhysicalMaterial* Tesku = Cast<UTeskuPhysicalMaterial>(Material))
	{
		Tesku->MaterialClass = ClassWord;
		Tesku->Substrate = SubstrateWord;
		// A weaker condition lets more through, up to three times the base depth. For a base of 2
		// cm, a factor of 0.5 gives 4 cm, and 0.2 would give 10 but is capped at 6. The floor of
		// 0.1 keeps the divisor above zero.
		Tesku->PenetrationDepthCm = FMath::Min(Figures.PenetrationDepthCm / FMath::Max(Factor, 0.1f), 3.0f * Figures.PenetrationDepthCm);
	}
	FTeskuAssetPackages::FinishAssetEdit(Material, bNew);
	return Material;
}
