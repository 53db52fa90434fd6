// UGeometryScriptLibrary_MeshPrimitiveFunctions: appends basic shapes to a dynamic mesh. Every shape
// faces out, carries one UV layer with each face's UVs in 0..1, normals, polygroups and material id 0.
#pragma once

#include "CoreMinimal.h"
#include "GeometryScript/GeometryScriptTypes.h"
#include "Kismet/BlueprintFunctionLibrary.h"

// A forward declaration is enough because only pointers are used here; code that calls into the
// mesh needs its full header.
class UDynamicMesh;

// The values follow position, 0 to 2, so inserting a mode renumbers those after it.
enum class EGeometryScriptPrimitivePolygroupMode : uint8
{
	SingleGroup,
	PerFace,
	PerQuad
};

// Chooses which point of the shape sits at the origin before the transform is applied: its middle,
// or the centre of its underside.
enum class EGeometryScriptPrimitiveOriginMode : uint8
{
	Center = 0,
	Base = 1
};

enum class EGeometryScriptPrimitiveUVMode : uint8
{
	Uniform,
	ScaleToFill
};

// Taken by value by every Append function, so one record can be reused for several shapes. The
// defaults give a group per face and outward orientation.
struct FGeometryScriptPrimitiveOptions
{
	EGeometryScriptPrimitivePolygroupMode PolygroupMode = EGeometryScriptPrimitivePolygroupMode::PerFace;
	bool bFlipOrientation = false;
	EGeometryScriptPrimitiveUVMode UVMode = EGeometryScriptPrimitiveUVMode::Uniform;
};

// Shared by AppendTorus and AppendRevolvePath. The defaults describe one full turn with smooth
// normals.
struct FGeometryScriptRevolveOptions
{
	float RevolveDegrees = 360.0f;
	float DegreeOffset = 0.0f;
	bool bReverseDirection = false;
	bool bHardNormals = false;
	// Setting the angle does not switch hard normals on; bHardNormals starts false and has to be
	// set as well.
	float HardNormalAngle = 30.0f;
	bool bProfileAtMidpoint = false;
	// Matters for a turn short of 360 degrees, since a full turn meets itself and leaves no open
	// ends.
	bool bFillPartialRevolveEndcaps = true;
};

// Holds no state: every function is static, takes the mesh to append to first and returns a mesh
// pointer. Debug comes last and may be left out, but passing it by position means spelling out
// every default before it, the origin included.
UCLASS()
class GEOMETRYSCRIPTINGCORE_API UGeometryScriptLibrary_MeshPrimitiveFunctions : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UGeometryScriptLibrary_MeshPrimitiveFunctions, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/GeometryScriptingCore"), GEOMETRYSCRIPTINGCORE_API)

public:
	/** Steps subdivide each face; with none a box is 12 triangles. */
	static UDynamicMesh* AppendBox(UDynamicMesh* TargetMesh, FGeometryScriptPrimitiveOptions PrimitiveOptions, FTransform Transform,
		float DimensionX = 100, float DimensionY = 100, float DimensionZ = 100, int32 StepsX = 0, int32 StepsY = 0, int32 StepsZ = 0,
		EGeometryScriptPrimitiveOriginMode Origin = EGeometryScriptPrimitiveOriginMode::Base, UGeometryScriptDebug* Debug = nullptr);
	// The only shape here whose origin defaults to Center; the others that take an origin default
	// to Base. Swapping a sphere for a cylinder without naming the origin therefore also changes
	// where the shape sits.
	static UDynamicMesh* AppendSphereLatLong(UDynamicMesh* TargetMesh, FGeometryScriptPrimitiveOptions PrimitiveOptions, FTransform Transform,
		float Radius = 50, int32 StepsPhi = 10, int32 StepsTheta = 16,
		EGeometryScriptPrimitiveOriginMode Origin = EGeometryScriptPrimitiveOriginMode::Center, UGeometryScriptDebug* Debug = nullptr);
	// HeightSteps defaults to 0 here but to 4 in AppendCone, so leaving it out does not ask both
	// for the same side subdivision.
	static UDynamicMesh* AppendCylinder(UDynamicMesh* TargetMesh, FGeometryScriptPrimitiveOptions PrimitiveOptions, FTransform Transform,
		float Radius = 50, float Height = 200, int32 RadialSteps = 12, int32 HeightSteps = 0, bool bCapped = true,
		EGeometryScriptPrimitiveOriginMode Origin = EGeometryScriptPrimitiveOriginMode::Base, UGeometryScriptDebug* Debug = nullptr);
	// The default TopRadius of 5 gives a truncated cone; a pointed one has to ask for 0.
	static UDynamicMesh* AppendCone(UDynamicMesh* TargetMesh, FGeometryScriptPrimitiveOptions PrimitiveOptions, FTransform Transform,
		float BaseRadius = 50, float TopRadius = 5, float Height = 100, int32 RadialSteps = 12, int32 HeightSteps = 4, bool bCapped = true,
		EGeometryScriptPrimitiveOriginMode Origin = EGeometryScriptPrimitiveOriginMode::Base, UGeometryScriptDebug* Debug = nullptr);
	// LineLength is the straight part between the hemispheres, so the defaults make a capsule 75 +
	// 2 * 25 = 125 tall.
	static UDynamicMesh* AppendCapsule(UDynamicMesh* TargetMesh, FGeometryScriptPrimitiveOptions PrimitiveOptions, FTransform Transform,
		float Radius = 25, float LineLength = 75, int32 HemisphereSteps = 5, int32 CircleSteps = 8, int32 SegmentSteps = 0,
		EGeometryScriptPrimitiveOriginMode Origin = EGeometryScriptPrimitiveOriginMode::Base, UGeometryScriptDebug* Debug = nullptr);
	// MajorRadius runs from the axis to the middle of the tube and MinorRadius is the tube's own.
	// The defaults leave a hole of radius 50 - 25 = 25 and reach out to 75; a MinorRadius above
	// MajorRadius makes the tube cross the axis.
	static UDynamicMesh* AppendTorus(UDynamicMesh* TargetMesh, FGeometryScriptPrimitiveOptions PrimitiveOptions, FTransform Transform,
		FGeometryScriptRevolveOptions RevolveOptions, float MajorRadius = 50, float MinorRadius = 25, int32 MajorSteps = 16, int32 MinorSteps = 8,
		EGeometryScriptPrimitiveOriginMode Origin = EGeometryScriptPrimitiveOriginMode::Base, UGeometryScriptDebug* Debug = nullptr);
	/** Centred on the origin in the XY plane, facing +Z. */
	static UDynamicMesh* AppendRectangleXY(UDynamicMesh* TargetMesh, FGeometryScriptPrimitiveOptions PrimitiveOptions, FTransform Transform,
		float DimensionX = 100, float DimensionY = 100, int32 StepsWidth = 0, int32 StepsHeight = 0, UGeometryScriptDebug* Debug = nullptr);
	/** The path's points are (radius, height), turned about Z; with bCapped the ends are closed flat. */
	static UDynamicMesh* AppendRevolvePath(UDynamicMesh* TargetMesh, FGeometryScriptPrimitiveOptions PrimitiveOptions, FTransform Transform,
		const TArray<FVector2D>& PathVertices, FGeometryScriptRevolveOptions RevolveOptions, int32 Steps = 8, bool bCapped = true,
		UGeometryScriptDebug* Debug = nullptr);
	/** The polygon (u, v) run along the path, scaled from StartScale to EndScale; closed around when bLoop. */
	static UDynamicMesh* AppendSimpleSweptPolygon(UDynamicMesh* TargetMesh, FGeometryScriptPrimitiveOptions PrimitiveOptions, FTransform Transform,
		const TArray<FVector2D>& PolygonVertices, const TArray<FVector>& SweepPath, bool bLoop = false, bool bCapped = true,
		float StartScale = 1.0f, float EndScale = 1.0f, float RotationAngleDeg = 0.0f, float MiterLimit = 1.0f, UGeometryScriptDebug* Debug = nullptr);
};
