/*
 * Registers the physical material's fields and supplies typical strength figures for a material.
 * FTeskuMaterialStrength::For goes from the specific to the general: the substrate table, then the
 * class table, then one fixed row, so a caller always gets figures. ConditionFactor separately
 * turns a list of conditions into one factor of at most 1; For does not apply it.
 */
#include "TeskuPhysicalMaterial.h"

#include "TeskuPropertyFlags.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_STRUCT(FTeskuMaterialStrength, TEXT("/Script/TeskuRuntime"),
	Struct.Meta(TEXT("ToolTip"), TEXT("Typical strength and ballistic figures for a material class or substrate (ultimate strengths, MPa)."));
	TeskuField(Struct, TEXT("TensileMPa"), &ThisStruct::TensileMPa);
	TeskuField(Struct, TEXT("CompressionMPa"), &ThisStruct::CompressionMPa);
	TeskuField(Struct, TEXT("ShearMPa"), &ThisStruct::ShearMPa);
	TeskuField(Struct, TEXT("PenetrationDepthCm"), &ThisStruct::PenetrationDepthCm)
		.Meta(TEXT("ToolTip"), TEXT("How far a typical rifle round goes through it (cm): gameplay penetration, scale it per weapon."));
)

IMPLEMENT_CLASS(UTeskuPhysicalMaterial,
	TeskuField(Class, TEXT("MaterialClass"), &ThisClass::MaterialClass)
		.Meta(TEXT("ToolTip"), TEXT("The asset's primary Tesku material class (metal, wood, glass...)."));
	TeskuField(Class, TEXT("Substrate"), &ThisClass::Substrate)
		.Meta(TEXT("ToolTip"), TEXT("Its substrate (metal_brass, wood_oak...), when Tesku gives one."));
	TeskuField(Class, TEXT("PenetrationDepthCm"), &ThisClass::PenetrationDepthCm)
		.Meta(TEXT("ToolTip"), TEXT("How far a typical rifle round goes through this material (cm), already lowered for the asset's condition."));
	TeskuField(Class, TEXT("Tags"), &ThisClass::Tags)
		.Meta(TEXT("ToolTip"), TEXT("Tesku.Material.*, Tesku.Condition.* style tags for gameplay queries on whatever was hit."));
)

namespace Tesku::Private::MaterialStrength
{
	using FTable = TMap<FString, FTeskuMaterialStrength>;

	// Mind the order of the arguments, as all four are plain floats: the three strengths in MPa
	// come first, then the penetration depth in cm.
	FTeskuMaterialStrength Row(float Tensile, float Compression, float Shear, float Penetration)
	{
		FTeskuMaterialStrength Strength;
		Strength.TensileMPa = Tensile;
		Strength.CompressionMPa = Compression;
		Strength.ShearMPa = Shear;
		Strength.PenetrationDepthCm = Penetration;
		return Strength;
	}

	// Built once on first use (thread-safe statics) and only read afterwards, so any thread may ask.
	const FTable& Substrates()
	{
		// Keys are full substrate tokens with their class prefix, such as "wood_oak"; a bare "oak"
		// is not found here and falls through to the class.
		static const FTable Table = {
			{TEXT("metal_steel"), Row(400, 250, 250, 1)},
			{TEXT("metal_iron"), Row(200, 600, 150, 1)},
			{TEXT("metal_aluminium"), Row(200, 200, 130, 3)},
			{TEXT("metal_brass"), Row(350, 300, 220, 1.5f)},
			{TEXT("metal_copper"), Row(220, 200, 150, 2)},
			{TEXT("glass_soda"), Row(35, 1000, 30, 4)},
			{TEXT("ceramic_porcelain"), Row(45, 500, 40, 3)},
			{TEXT("ceramic_earthenware"), Row(15, 200, 15, 4)},
			{TEXT("wood_oak"), Row(90, 50, 12, 18)},
			{TEXT("wood_pine"), Row(60, 35, 8, 25)},
			{TEXT("concrete"), Row(3, 30, 4, 4)},
		};
		return Table;
	}

	const FTable& Classes()
	{
		// Broader figures for when the substrate is missing or unknown. A class without a row here
		// gets the fixed row in For.
		static const FTable Table = {
			{TEXT("metal"), Row(300, 250, 180, 1.5f)},
			{TEXT("glass"), Row(35, 1000, 30, 4)},
			{TEXT("ceramic"), Row(30, 400, 30, 3)},
			{TEXT("wood"), Row(70, 40, 10, 20)},
			{TEXT("stone"), Row(7, 100, 10, 4)},
			{TEXT("concrete"), Row(3, 30, 4, 4)},
			{TEXT("plastic"), Row(40, 60, 30, 15)},
			{TEXT("rubber"), Row(15, 10, 10, 15)},
			{TEXT("leather"), Row(20, 10, 10, 25)},
			{TEXT("textile"), Row(30, 1, 5, 60)},
			{TEXT("fabric"), Row(30, 1, 5, 60)},
			{TEXT("paper"), Row(30, 1, 5, 60)},
			{TEXT("cardboard"), Row(10, 2, 3, 50)},
			{TEXT("foodstuff"), Row(0.5f, 0.5f, 0.3f, 50)},
			{TEXT("organic"), Row(0.5f, 0.5f, 0.3f, 50)},
		};
		return Table;
	}

	const TMap<FString, float>& Conditions()
	{
		// Factors lie between 0 and 1, and a smaller one means a weaker material. ConditionFactor
		// starts at 1, so an entry above 1 would have no effect.
		static const TMap<FString, float> Table = {
			{TEXT("cracked"), 0.4f}, {TEXT("chipped"), 0.5f}, {TEXT("broken"), 0.5f}, {TEXT("damaged"), 0.6f}, {TEXT("rusted"), 0.6f},
			{TEXT("burnt"), 0.6f}, {TEXT("warped"), 0.7f}, {TEXT("dented"), 0.8f}, {TEXT("scratched"), 0.95f}, {TEXT("worn"), 0.85f},
		};
		return Table;
	}
}

// For "wood" with "wood_oak" this gives 90, 50, 12 and 18 from the substrate row. With a substrate
// that has no row, "wood" gives 70, 40, 10 and 20. The figures come back as a copy, so changing
// them leaves the tables as they are.
FTeskuMaterialStrength FTeskuMaterialStrength::For(const FString& MaterialClass, const FString& Substrate)
{
	using namespace Tesku::Private::MaterialStrength;
	// The tables' keys ignore case (FString keys), which is the lower-casing lookup the figures want.
	if (const FTeskuMaterialStrength* Found = Substrate.IsEmpty() ? nullptr : Substrates().Find(Substrate)) { return *Found; }
	if (const FTeskuMaterialStrength* Found = MaterialClass.IsEmpty() ? nullptr : Classes().Find(MaterialClass)) { return *Found; }
	// Middling figures for a material that neither table knows, so there is no failure for callers
	// to handle.
	return Row(30, 50, 20, 15);
}

// The worst condition decides and factors are not multiplied: "worn" (0.85) with "cracked" (0.4)
// gives 0.4, not 0.34. Unknown conditions are ignored, and an empty list gives 1.
float FTeskuMaterialStrength::ConditionFactor(const TArray<FString>& InConditions)
{
	float Factor = 1.0f;
	for (const FString& Condition : InConditions)
	{
		if (const float* Known = Tesku::Private::MaterialStrength::Conditions().Find(Condition)) { Factor = FMath::Min(Factor, *Known); }
	}
	return Factor;
}
