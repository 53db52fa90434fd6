/*
 * Registers the enums and structs of the asset metadata with the engine's reflection system under
 * the /Script/TeskuRuntime package, then implements the small queries on terms and slot materials.
 * Each struct block pairs a field's text name with its member, so a field renamed in the header
 * has to be renamed here too. The queries only read their own record: the texture-coordinate
 * lookup first asks whether the slot's mask is usable, then picks a cell and falls back to the
 * slot's single material index.
 */
#include "TeskuTypes.h"

#include "TeskuPropertyFlags.h"
#include "UObject/PropertyTable.h"

// The names are spelled out as text, apart from the enumerators themselves, so adding or renaming
// a level means editing this list as well as the header. The optional third text is the display
// name.
IMPLEMENT_ENUM(ETeskuSimReadyLevel, TEXT("/Script/TeskuRuntime"),
	{ETeskuSimReadyLevel::VisualOnly, TEXT("VisualOnly"), TEXT("Visual only")},
	{ETeskuSimReadyLevel::CollidersOnly, TEXT("CollidersOnly"), TEXT("Colliders only")},
	{ETeskuSimReadyLevel::SimReady, TEXT("SimReady"), TEXT("Sim ready")})

IMPLEMENT_ENUM(ETeskuColliderApproximation, TEXT("/Script/TeskuRuntime"),
	{ETeskuColliderApproximation::None, TEXT("None")},
	{ETeskuColliderApproximation::ConvexHull, TEXT("ConvexHull")},
	{ETeskuColliderApproximation::ConvexDecomposition, TEXT("ConvexDecomposition")},
	{ETeskuColliderApproximation::MeshSimplification, TEXT("MeshSimplification")},
	{ETeskuColliderApproximation::BoundingCube, TEXT("BoundingCube")},
	{ETeskuColliderApproximation::BoundingSphere, TEXT("BoundingSphere")},
	{ETeskuColliderApproximation::Sdf, TEXT("Sdf")},
	{ETeskuColliderApproximation::Unknown, TEXT("Unknown")})

IMPLEMENT_STRUCT(FTeskuTerm, TEXT("/Script/TeskuRuntime"),
	Struct.Meta(TEXT("ToolTip"), TEXT("A labelled term from the enrichment taxonomy: a human value, a machine token and a Wikidata Q-code."));
	TeskuField(Struct, TEXT("Value"), &ThisStruct::Value);
	TeskuField(Struct, TEXT("Token"), &ThisStruct::Token);
	TeskuField(Struct, TEXT("QCode"), &ThisStruct::QCode);
	TeskuField(Struct, TEXT("Source"), &ThisStruct::Source).Meta(TEXT("ToolTip"), TEXT("Who stated it: vlm (a vision model), derived or pipeline."));
)

IMPLEMENT_STRUCT(FTeskuMaterialInfo, TEXT("/Script/TeskuRuntime"),
	Struct.Meta(TEXT("ToolTip"), TEXT("One material class from enrichment `materials[]`."));
	TeskuField(Struct, TEXT("Substrate"), &ThisStruct::Substrate);
	TeskuField(Struct, TEXT("SubstrateDetail"), &ThisStruct::SubstrateDetail);
	TeskuField(Struct, TEXT("MaterialClass"), &ThisStruct::MaterialClass);
	TeskuField(Struct, TEXT("Finish"), &ThisStruct::Finish);
)

IMPLEMENT_STRUCT(FTeskuSlotMaterial, TEXT("/Script/TeskuRuntime"),
	TeskuField(Struct, TEXT("SlotName"), &ThisStruct::SlotName);
	TeskuField(Struct, TEXT("MaterialClass"), &ThisStruct::MaterialClass);
	TeskuField(Struct, TEXT("Substrate"), &ThisStruct::Substrate);
	TeskuField(Struct, TEXT("Finish"), &ThisStruct::Finish);
	TeskuField(Struct, TEXT("MaterialIndex"), &ThisStruct::MaterialIndex);
	TeskuField(Struct, TEXT("MatchedBy"), &ThisStruct::MatchedBy);
	// Editable in the details view, not visible to Blueprints.
	Struct.Property(TEXT("ClassMask"), &ThisStruct::ClassMask, CPF_Edit).Meta(TEXT("Category"), TEXT("Tesku"));
	TeskuField(Struct, TEXT("ClassMaskSize"), &ThisStruct::ClassMaskSize);
)

IMPLEMENT_STRUCT(FTeskuPhysicsInfo, TEXT("/Script/TeskuRuntime"),
	Struct.Meta(TEXT("ToolTip"), TEXT("Physics facts read from the minted USD (enrichment `physics` plus the UsdPhysics APIs)."));
	TeskuField(Struct, TEXT("Preset"), &ThisStruct::Preset);
	TeskuField(Struct, TEXT("DensityKgM3"), &ThisStruct::DensityKgM3);
	TeskuField(Struct, TEXT("StaticFriction"), &ThisStruct::StaticFriction);
	TeskuField(Struct, TEXT("DynamicFriction"), &ThisStruct::DynamicFriction);
	TeskuField(Struct, TEXT("Restitution"), &ThisStruct::Restitution);
	TeskuField(Struct, TEXT("bHollow"), &ThisStruct::bHollow);
	TeskuField(Struct, TEXT("bRigidBody"), &ThisStruct::bRigidBody);
	TeskuField(Struct, TEXT("bKinematic"), &ThisStruct::bKinematic);
	TeskuField(Struct, TEXT("AuthoredMassKg"), &ThisStruct::AuthoredMassKg)
		.Meta(TEXT("ToolTip"), TEXT("`physics:mass` as authored. Known to be density x bounding box, so usually too heavy."));
	TeskuField(Struct, TEXT("EstimatedMassKg"), &ThisStruct::EstimatedMassKg);
	TeskuField(Struct, TEXT("LinearDamping"), &ThisStruct::LinearDamping);
	TeskuField(Struct, TEXT("AngularDamping"), &ThisStruct::AngularDamping);
	TeskuField(Struct, TEXT("bCcd"), &ThisStruct::bCcd);
	TeskuField(Struct, TEXT("Approximations"), &ThisStruct::Approximations);
)

IMPLEMENT_STRUCT(FTeskuLineage, TEXT("/Script/TeskuRuntime"),
	TeskuField(Struct, TEXT("ProjectId"), &ThisStruct::ProjectId);
	TeskuField(Struct, TEXT("GraphId"), &ThisStruct::GraphId);
	TeskuField(Struct, TEXT("NodeId"), &ThisStruct::NodeId);
	TeskuField(Struct, TEXT("NodeType"), &ThisStruct::NodeType);
	TeskuField(Struct, TEXT("MeshAssetId"), &ThisStruct::MeshAssetId);
	TeskuField(Struct, TEXT("PbrAssetId"), &ThisStruct::PbrAssetId);
	TeskuField(Struct, TEXT("LibraryAssetId"), &ThisStruct::LibraryAssetId);
	TeskuField(Struct, TEXT("GeometryKey"), &ThisStruct::GeometryKey);
	TeskuField(Struct, TEXT("GeometryAspect"), &ThisStruct::GeometryAspect);
	TeskuField(Struct, TEXT("Origin"), &ThisStruct::Origin);
	TeskuField(Struct, TEXT("UsdAssetIdentifier"), &ThisStruct::UsdAssetIdentifier);
	TeskuField(Struct, TEXT("SourceUsdzPath"), &ThisStruct::SourceUsdzPath);
	TeskuField(Struct, TEXT("SourceSha256"), &ThisStruct::SourceSha256);
	TeskuField(Struct, TEXT("EnrichedAt"), &ThisStruct::EnrichedAt);
	TeskuField(Struct, TEXT("Fingerprint"), &ThisStruct::Fingerprint);
	TeskuField(Struct, TEXT("ImportVersion"), &ThisStruct::ImportVersion);
)

bool FTeskuTerm::IsSet() const
{
	// Either string is enough: a term with only the token metal_brass counts as set. The test is
	// on length, so a string of blanks counts too.
	return !Value.IsEmpty() || !Token.IsEmpty();
}

// Guarantees that every row and column below ClassMaskSize has a byte, which the lookup relies on.
// A size of 4 needs exactly 16 bytes. The sign test matters because an empty mask of size 0, or 4
// bytes with size -2, would pass the comparison alone.
bool FTeskuSlotMaterial::HasClassMask() const
{
	// The square is taken in 64 bits: a side near the int32 limit must not wrap into a small size.
	return ClassMaskSize > 0 && (int64)ClassMask.Num() == (int64)ClassMaskSize * (int64)ClassMaskSize;
}

// Turns U and V into a column and a row of the mask and reads one byte. The result is not checked
// against any Materials array and can be INDEX_NONE, so callers must test it before indexing.
int32 FTeskuSlotMaterial::MaterialIndexAtUV(const FVector2D& UV) const
{
	// NaN and infinity have no cell, and converting them to an integer is undefined, so they are
	// turned away before the arithmetic.
	if (!HasClassMask() || !FMath::IsFinite(UV.X) || !FMath::IsFinite(UV.Y))
	{
		return MaterialIndex;
	}
	const int64 Side = ClassMaskSize;
	const auto Cell = [Side](double Coordinate) -> int64
	{
		// Subtracting the floor also wraps negatives upward: 2.25 gives 0.25 and -0.25 gives 0.75.
		// Exactly 1.0 gives 0, the first cell.
		const double Wrapped = Coordinate - FMath::FloorToDouble(Coordinate);
		const int64 Index = (int64)FMath::FloorToDouble(Wrapped * (double)Side);
		// A tiny negative coordinate such as -1e-20 rounds to 1.0 when wrapped, which would give
		// Side, one past the last cell.
		return FMath::Clamp<int64>(Index, 0, Side - 1);
	};
	// With a side of 4, UV (0.25, 0.5) is column 1 of row 2, byte 9. The narrowing cast loses
	// nothing, as the index is below the array's int32 count.
	const uint8 Byte = ClassMask[(int32)(Cell(UV.Y) * Side + Cell(UV.X))];
	return Byte == 255 ? MaterialIndex : (int32)Byte;
}
